/*
 * Defines the one shared slot that holds the installed facade.
 */
#include "gantry/SdkManager.h"

std::atomic<SdkManager*> SdkManager::s_Instance{nullptr};
