#include "InitialSettings.h"

#include <atomic>

#include "StatusBoard.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "gantry/SdkManager.h"

namespace Lantern {
namespace {
std::atomic<int> g_Calls{0};
}

void InitialSettings::SetInitials() {
    int call = ++g_Calls;
    engine::App::SetRunInBackground(true);
    Frame::StatusBoard::Note(call == 1 ? "SetInitials called" : "SetInitials called again");
    Frame::StatusBoard::Note("keeps running in the background");
    Frame::StatusBoard::Note(SdkManager::Instance() ? "facade ready" : "no facade installed yet");
    engine::Log::Info("Lantern.InitialSettings: SetInitials done");
}

int InitialSettings::CallCount() { return g_Calls.load(); }

}  // namespace Lantern
