#pragma once
// An analytics agent for tests, registered as "RecordingAgent" of module "Analytics": it records each
// SetSuperProperties call in one event list shared with the test, and nothing else.
#include <memory>
#include <optional>
#include <string>

#include "KovaTestSupport.h"
#include "common/Value.h"
#include "kovasdk/modules/analytics/BaseAnalyticsAgent.h"

namespace agenttest {

// One thing that happened, in order: a callback or a super-property set.
struct Event {
    std::string what;
    common::Dictionary properties;
};

inline kovatest::Record<Event>& Events() {
    static auto* events = new kovatest::Record<Event>();
    return *events;
}

class RecordingAnalytics : public KovaSDK::Modules::Analytics::BaseAnalyticsAgent {
public:
    static constexpr const char* kName = "KovaSDK.Modules.Analytics.RecordingAgent";
    void UserSet(const common::Dictionary*) override {}
    void UserSetOnce(const common::Dictionary*) override {}
    void Login(const std::string&) override {}
    std::string GetDistinctID() override { return "recording-distinct-id"; }
    void SetSuperProperties(const common::Dictionary* properties) override {
        Events().Add({"SetSuperProperties", properties ? *properties : common::Dictionary()});
    }
    std::optional<common::Dictionary> GetSuperProperties() override { return std::nullopt; }
    std::optional<common::Dictionary> GetPresetProperties() override { return std::nullopt; }
    void Track(const std::string&, const common::Dictionary*) override {}
    void Track(const std::string&, const std::optional<std::string>&, const common::Dictionary*) override {}
    void TrackRevenue(const std::string&, double, const std::string&, common::Dictionary*) override {}
    void TrackRevenue(const std::string&, const std::optional<std::string>&, double, const std::string&,
                      common::Dictionary*) override {}
    void TrackError(const std::string&, const common::Dictionary*) override {}
};

}  // namespace agenttest
