// The external debug settings file: read as the game reads it (keys in any case) or refused with a named
// error; settings that read write a form that reads back equal.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "common/Error.h"
#include "common/JsonText.h"
#include "engine/Settings.h"
#include "foundation/GlobalSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto json = common::ParseJson<nlohmann::ordered_json>(fuzzcheck::Text(data, size), false);
    if (json.is_discarded()) return 0;
    DebugSettings settings;
    try {
        engine::FillSettingsFromJson(settings, json, "DebugSettings.json", engine::SettingsOptions{.ignoreKeyCase = true});
    } catch (const common::Error&) {
        return 0;
    }
    const auto form = engine::SettingsToJson(settings);
    DebugSettings back;
    try {
        back = engine::SettingsFromJson<DebugSettings>(form, "written");
    } catch (const common::Error& e) {
        fuzzcheck::Broken("written settings are refused", std::string(e.what()) + "\n" + form.dump());
    }
    if (engine::SettingsToJson(back) != form) fuzzcheck::Broken("settings do not read back equal", form.dump());
    return 0;
}
