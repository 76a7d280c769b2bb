/*
 * Answers ad requests locally: the three operations pass their ad type to Answer, which builds a
 * success JSON, parses it into a ShowAdResult and runs the callback.
 */
#include "kovasdk/modules/mediation/SkipADUtil.h"

#include <nlohmann/json.hpp>

#include "foundation/Guid.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/StatusCodes.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Modules::Mediation::Skip {

using KovaSDK::Core::Runtime::Config::Constants;

std::shared_ptr<SkipADUtil> SkipADUtil::Instance() { return platform::hotupdate::SharedInstance<SkipADUtil>(); }

void SkipADUtil::ShowRewardedAd(const std::string& /*placement*/, Callback callback) {
    Answer(Constants::ADTypeReward, callback);
}

void SkipADUtil::ShowInterstitialAd(Callback callback) { Answer(Constants::ADTypeInterstitial, callback); }

void SkipADUtil::ShowRewardedInterstitialAd(Callback callback) {
    Answer(Constants::ADTypeRewardinterstitial, callback);
}

void SkipADUtil::Answer(const char* type, const Callback& callback) {
    nlohmann::ordered_json json = KovaSDK::Core::Event::BaseCode::Success().JsonWithMsg("");
    {
        // Id and type are set and copied into the JSON under one lock, so parallel requests cannot
        // mix their values.
        std::lock_guard lock(mutex_);
        _uuid = foundation::NewGuid();
        _type = type;
        json["uuid"] = _uuid;
        json["type"] = _type;
        json["platform"] = _platform;
    }
    KovaSDK::Bean::Result::ShowAdResult result;
    result.Parse(json);
    // Runs after the lock is released, so the callback may request another ad; the mutex is not
    // recursive.
    if (callback) callback(result);
}

}  // namespace KovaSDK::Modules::Mediation::Skip
