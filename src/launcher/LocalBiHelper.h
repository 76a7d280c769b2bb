#pragma once
// The launcher's link to analytics: relays step events to the facade (between Init and Dispose), and finds
// the analytics-platform value: the stored preference "LocalBiPlatform", else "PLATFORM" of the version file,
// else "DefaultBiPlatformValue"; a value found in the file (or the default) is stored.
//
// Threads: main thread. Init with a stored value calls onComplete inside Init; otherwise within about 2 s of
// game time (the file lookup is bounded by WithTimeout; a late answer is dropped).
// Logging: the file lookup's lines (request, answer, failures) go to the engine log, the rest to FDebug.
#include <any>
#include <functional>
#include <optional>
#include <string>

#include "engine/tasks/Task.h"
#include "launcher/LocalBiEvent.h"

class LocalBiHelper {
public:
    static constexpr const char* LocalBiPlaytformKey = "LocalBiPlatform";
    static constexpr const char* LocalBiPlatformDefaultValue = "DefaultBiPlatformValue";
    static constexpr const char* TAG = "[LocalBiHelper]";
    // Bound of the version-file lookup, in milliseconds of game time.
    static constexpr int kLookupTimeoutMs = 2000;

    using Handler = std::function<void(LocalBiEvent, const std::any&)>;

    static void Init(std::function<void(const std::string&)> onComplete);
    static void TrackEvent(LocalBiEvent biEvent, const std::any& data = {});
    static void Dispose();

private:
    static void OnLocalBiEventInvoke(LocalBiEvent biEvent, const std::any& data);
    static engine::tasks::Task<> InitBiPlatform(std::function<void(const std::string&)> onComplete);
    static engine::tasks::Task<std::optional<std::string>> GetLocalBiPlatformValue();
};
