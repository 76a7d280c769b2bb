#include "StatusBoard.h"

#include <mutex>

#include "engine/Log.h"
#include "platform/hotupdate/ModuleApi.h"

namespace Lantern::Frame {
namespace {
std::mutex g_Mutex;
std::vector<std::string> g_Lines;
}  // namespace

void StatusBoard::Note(std::string line) {
    engine::Log::Info("GameFrame: " + line);
    std::lock_guard lock(g_Mutex);
    g_Lines.push_back(std::move(line));
}

std::vector<std::string> StatusBoard::Lines() {
    std::lock_guard lock(g_Mutex);
    return g_Lines;
}

std::size_t StatusBoard::Count() {
    std::lock_guard lock(g_Mutex);
    return g_Lines.size();
}

void StatusBoard::Clear() {
    std::lock_guard lock(g_Mutex);
    g_Lines.clear();
}

}  // namespace Lantern::Frame

LANTERN_CODE_MODULE("GameFrame")

void LanternRegisterModule(platform::hotupdate::ModuleRegistrar& module) {
    module.Type("Lantern.Frame.StatusBoard").Method("Clear", &Lantern::Frame::StatusBoard::Clear);
}
