#include "engine/Log.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/event/SDKEvent.h"
#include "platform/analytics/AnalyticsClient.h"

namespace KovaSDK::Core::Runtime::Event {

using platform::analytics::AnalyticsClient;

void KovaTracker::init() {
    AnalyticsClient::Init(Config::SDKConfig::THINKING_APPID(), Config::SDKConfig::THINKING_URL());
}

void KovaTracker::track(const SDKEvent& event) {
    if (!event.eventName || event.eventName->empty()) {
        engine::Log::Warning("KovaTracker.track: an event without a name is not sent");
        return;
    }
    AnalyticsClient::Track(*event.eventName, common::Dictionary::FromJson(event.GetJson()), "");
}

}  // namespace KovaSDK::Core::Runtime::Event
