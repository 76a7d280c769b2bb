#pragma once
// The two settings objects shared by the launcher and the game: service addresses and versions, and the
// game's debug switches.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/Settings.h"

class GlobalSettings {
public:
    static constexpr const char* LanguageSettingKey = "__Setting.Language";
    // Language of the build, as the engine names system languages ("English", "Chinese", ...).
    std::string Language = "English";
    std::optional<std::string> GlobalUrl;
    std::optional<std::string> BuildVersion;
    std::optional<std::string> VMSVersion;
    std::optional<std::string> CDN;
    std::string GameDescription = "This is a basic Lantern Client GameFramework.";
};
LANTERN_SETTINGS(GlobalSettings, Language, GlobalUrl, BuildVersion, VMSVersion, CDN, GameDescription)

enum class LoginModeEnum : std::int32_t { Dev = 1, Online = 2 };
LANTERN_SETTINGS_ENUM(LoginModeEnum, Dev, Online)

enum class ReleaseTypeEnum : std::int32_t { Production = 1, PreRelease = 2 };
LANTERN_SETTINGS_ENUM(ReleaseTypeEnum, Production, PreRelease)

class DebugSettings {
public:
    // Server-list address of the development server; its base address is a build setting.
    static std::string DefaultDevServerListUrl();

    bool EnableDebugMode = true;
    bool EnableDebugConsole = true;
    bool EnableGMConsole = true;
    LoginModeEnum LoginMode = LoginModeEnum::Dev;
    ReleaseTypeEnum ReleaseType = ReleaseTypeEnum::PreRelease;
    std::string DevServerListUrl = DefaultDevServerListUrl();
    std::string ServerAccountCacheUri = "Settings/ServerAccountCache.json";
};
LANTERN_SETTINGS(DebugSettings, EnableDebugMode, EnableDebugConsole, EnableGMConsole, LoginMode, ReleaseType,
                 DevServerListUrl, ServerAccountCacheUri)
