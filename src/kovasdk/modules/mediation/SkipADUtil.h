#pragma once
// Ad-free play: every show operation answers success at once, on the caller's thread, before it returns,
// with a new GUID as the ad's id and "Skip" as its platform. An empty callback is skipped.
// The last request's id and type stay in the object; they are guarded, so calls may come from any thread.
#include <memory>
#include <mutex>
#include <string>

#include "kovasdk/modules/mediation/BaseMediationAgent.h"

namespace KovaSDK::Modules::Mediation::Skip {

class SkipADUtil : public BaseMediationAgent {
public:
    SkipADUtil() = default;
    static std::shared_ptr<SkipADUtil> Instance();

    void ShowRewardedAd(const std::string& placement, Callback callback) override;
    void ShowInterstitialAd(Callback callback) override;
    void ShowRewardedInterstitialAd(Callback callback) override;
    std::string ToString() const override { return "KovaSDK.Modules.Mediation.Skip.SkipADUtil"; }

private:
    // Takes a new id and the type, builds the answer from them under the lock, then answers.
    void Answer(const char* type, const Callback& callback);

    std::mutex mutex_;
    std::string _uuid;
    std::string _type;
    const std::string _platform = "Skip";
};

}  // namespace KovaSDK::Modules::Mediation::Skip
