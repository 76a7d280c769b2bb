#include "LauncherScene.h"

#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "InitialSettings.h"
#include "StatusBoard.h"
#include "engine/ui/Canvas.h"
#include "foundation/FDebug.h"
#include "foundation/Global.h"
#include "common/Error.h"
#include "common/Utf.h"
#include "engine/App.h"
#include "engine/Time.h"
#include "gantry/SdkManager.h"

namespace Lantern {

// The facade tour: answers may come on the facade's threads, so its record is shared and locked.
struct FacadeTour {
    enum Step { Login, DeviceInfo, RewardAd, Products, Purchase, AnalyticsEvent, PushToken, StepCount };
    static constexpr double kSeconds = 10;

    void Answer(Step step, const std::string& note, bool done = true) {
        {
            std::lock_guard lock(mutex);
            ++answers;
            if (done) answered[step] = true;
        }
        Frame::StatusBoard::Note(note);
        FDebug::Log("GameMain: " + note);
    }
    bool AllIn() const {
        std::lock_guard lock(mutex);
        for (bool in : answered)
            if (!in) return false;
        return true;
    }
    std::pair<int, int> Counts() const {
        std::lock_guard lock(mutex);
        int missing = 0;
        for (bool in : answered) missing += in ? 0 : 1;
        return {answers, missing};
    }

    mutable std::mutex mutex;
    int answers = 0;
    bool answered[StepCount] = {};
};

namespace {
// An ad request ends with the hidden event (7004) or any code that is not a success event.
bool EndsAd(std::int32_t code) {
    switch (code) {
        case 1: case 7001: case 7003: case 7005: case 7007: case 7008: return false;
        default: return true;
    }
}

void StartTour(SdkManager& sdk, const std::shared_ptr<FacadeTour>& tour) {
    using Step = FacadeTour::Step;
    sdk.Login([tour](const UserInfo& user) { tour->Answer(Step::Login, "login: " + user.ToString()); },
              [tour](const std::string& message) { tour->Answer(Step::Login, "login failed: " + message); });

    foundation::Dictionary info = sdk.GetDeviceInfo();
    const foundation::Value* model = info.Find("#device_model");
    tour->Answer(Step::DeviceInfo, fmt::format("device info: {} entries, model {}", info.Size(),
                                                 model ? model->ToString() : std::string("(none)")));

    sdk.ShowRewardAd("tour", [tour](std::int32_t code, const std::string& message) {
        tour->Answer(Step::RewardAd, fmt::format("reward ad: {} {}", code, message), EndsAd(code));
    });

    sdk.GetProductDetails(
        {"lantern.gems.small", "lantern.gems.large"},
        [tour](const std::vector<ProductDetail>& details) {
            std::string list;
            for (const auto& d : details) list += (list.empty() ? "" : ", ") + d.ProductId() + " " + d.Price();
            tour->Answer(Step::Products, fmt::format("products: {} ({})", details.size(), list));
        },
        [tour](const std::string& message) { tour->Answer(Step::Products, "products failed: " + message); });

    OrderInfo order;
    order.SetProductId("lantern.gems.small");
    order.SetPrice(99);
    order.SetProductName("Small gem pouch");
    order.SetRoleId("tour-role");
    order.SetRoleName("Tourist");
    order.SetServerId("1");
    order.SetServerName("1");
    sdk.BuyProduct(
        order, [tour](const std::string& message) { tour->Answer(Step::Purchase, "purchase: " + message); },
        [tour](const std::string& message) { tour->Answer(Step::Purchase, "purchase failed: " + message); });

    foundation::Dictionary properties;
    properties.Set("Step", "tour");
    sdk.TDAnalyticsTrack("GameTour", &properties);
    tour->Answer(Step::AnalyticsEvent, fmt::format("analytics event: GameTour with {} properties", properties.Size()));

    sdk.GetPushToken([tour](const std::string& token, const std::string& userId) {
        tour->Answer(Step::PushToken,
                     token.empty() ? std::string("push token: none") : "push token: " + common::text::MaskAllButLast4(token) + " user " + userId);
    });
}



void NoteSettings() {
    try {
        const auto& settings = *Global::Instance().GlobalSettings;
        Frame::StatusBoard::Note(fmt::format("build {}: {}", settings.BuildVersion.value_or("(no version)"),
                                             settings.GameDescription));
    } catch (const foundation::NullReferenceError&) {
        Frame::StatusBoard::Note("no Global settings object in the scenes");
    }
}

}  // namespace

void LauncherView::OnStart() {
    Frame::StatusBoard::Note("launcher scene started");
    NoteSettings();
    if (SdkManager* sdk = SdkManager::Instance()) {
        tour_ = std::make_shared<FacadeTour>();
        StartTour(*sdk, tour_);
    } else {
        Frame::StatusBoard::Note("no facade installed: playing offline");
    }
    Refresh();
    FDebug::Log("GameMain: the game is running");
}

void LauncherView::OnUpdate() {
    ++frames_;
    FinishTourWhenDone();
    Refresh();
}

void LauncherView::FinishTourWhenDone() {
    if (!tour_ || tourFinished_) return;
    tourSeconds_ += engine::Time::DeltaTime();
    if (!tour_->AllIn() && tourSeconds_ < FacadeTour::kSeconds) return;
    tourFinished_ = true;
    auto [answers, missing] = tour_->Counts();
    std::string note = fmt::format("facade tour finished: {} answers, {} missing", answers, missing);
    Frame::StatusBoard::Note(note);
    FDebug::Log("GameMain: " + note);
    if (engine::App::ExitAfterGame()) engine::App::Quit(0);
}

void LauncherView::Refresh() {
    if (auto* frame = frame_.Get())
        frame->SetText(fmt::format("frame {} - SetInitials ran {} time(s)", frames_, InitialSettings::CallCount()));
    if (auto* status = status_.Get()) {
        std::string text;
        for (const auto& line : Frame::StatusBoard::Lines()) text += (text.empty() ? "" : "\n") + line;
        status->SetText(std::move(text));
    }
}

void BuildLauncherScene(engine::Scene& scene) {
    auto& root = scene.CreateObject("GameLauncher");
    root.Add<engine::ui::Canvas>().SetSize(800, 600);
    root.CreateChild("Title").Add<engine::ui::Text>("The game is running");
    auto& frame = root.CreateChild("Frame").Add<engine::ui::Text>();
    auto& status = root.CreateChild("Status").Add<engine::ui::Text>();
    root.Add<LauncherView>().Bind(frame, status);
}

}  // namespace Lantern
