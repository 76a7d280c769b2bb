#include "InitialSettings.h"

#include <atomic>
#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "StatusBoard.h"
#include "engine/App.h"
#include "foundation/FDataSaver.h"
#include "foundation/FDebug.h"

namespace Lantern {
namespace {
std::atomic<int> g_Calls{0};
constexpr const char* kLaunchFile = "GameLaunches";

// Counts the game's launches in its own data file.
void CountLaunch() {
    if (FDataSaver::RootFolder().empty()) {
        Frame::StatusBoard::Note("no data folder yet: launch not counted");
        return;
    }
    try {
        auto data = FDataSaver::loadData<nlohmann::ordered_json>(kLaunchFile);
        int launches = data.is_object() && data.value("launches", 0) > 0 ? data.value("launches", 0) : 0;
        ++launches;
        FDataSaver::saveData(nlohmann::ordered_json{{"launches", launches}}, kLaunchFile);
        Frame::StatusBoard::Note(fmt::format("launch {} saved with FDataSaver", launches));
    } catch (const std::exception& e) {
        FDebug::LogWarning(std::string("Lantern.InitialSettings: launch count not saved: ") + e.what());
        Frame::StatusBoard::Note("launch count not saved");
    }
}
}  // namespace

void InitialSettings::SetInitials() {
    int call = ++g_Calls;
    engine::App::SetRunInBackground(true);
    Frame::StatusBoard::Note(call == 1 ? "SetInitials called" : "SetInitials called again");
    Frame::StatusBoard::Note("keeps running in the background");
    CountLaunch();
    FDebug::Log("Lantern.InitialSettings: SetInitials done");
}

int InitialSettings::CallCount() { return g_Calls.load(); }

}  // namespace Lantern
