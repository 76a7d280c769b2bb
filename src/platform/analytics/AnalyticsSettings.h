#pragma once
// Settings of the analytics and attribution clients: the packaged asset "AnalyticsSettings", then the
// environment (LANTERN_ + the key in capitals: LANTERN_ADJUST_URL, LANTERN_GRAVITY_URL, LANTERN_NTP_SERVER,
// LANTERN_NTP_TIMEOUT_MS), which wins. LANTERN_ANALYTICS_RECEIVER, when set and not empty, replaces the
// server_url of every analytics instance.
//
// The defaults are empty: a client whose receiver address is empty keeps its records (memory and file) and
// sends nothing, with one warning. Any thread.
#include <optional>
#include <string>

#include "engine/Settings.h"

namespace platform::analytics {

struct AnalyticsSettings {
    // Base address of the Adjust-style receiver; records go to <adjust_url>/attribution/adjust.
    std::string adjust_url;
    // Base address of the GravityEngine-style receiver: <gravity_url>/attribution/gravity(/user).
    std::string gravity_url;
    // NTP server the analytics agent calibrates against: "host" or "host:port" ("[v6]:port"), port 123 by default.
    std::string ntp_server;
    // Longest wait for the one SNTP answer.
    int ntp_timeout_ms = 1000;

    static constexpr const char* kAssetName = "AnalyticsSettings";

    // The settings in force: loaded once (asset, then environment) and kept until Reload or Set.
    static AnalyticsSettings Current();
    // Loads them again on the next Current().
    static void Reload();
    // Replaces the settings in force (tests, tools); the environment is not applied to them.
    static void Set(AnalyticsSettings settings);

    // Reads the asset (absent: defaults) and applies the environment. A value of the wrong type in the asset
    // or an environment number that is not one is a common::InvalidDataError naming the key.
    static AnalyticsSettings Load();
};
LANTERN_SETTINGS(AnalyticsSettings, adjust_url, gravity_url, ntp_server, ntp_timeout_ms)

// LANTERN_ANALYTICS_RECEIVER when it is set and not empty.
std::optional<std::string> AnalyticsReceiverOverride();

}  // namespace platform::analytics
