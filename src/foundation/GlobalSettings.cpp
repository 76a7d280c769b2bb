/*
 * Builds the default server-list address from a base address the build can define, dropping
 * trailing slashes first.
 */
#include "foundation/GlobalSettings.h"

#ifndef LANTERN_DEV_SERVER_ADDRESS
#define LANTERN_DEV_SERVER_ADDRESS "http://127.0.0.1:8080"
#endif

std::string DebugSettings::DefaultDevServerListUrl() {
    std::string base = LANTERN_DEV_SERVER_ADDRESS;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/global/server/list";
}
