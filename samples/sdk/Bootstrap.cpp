// The bootstrap subcommand: TesseraWrapper::Init with test app values over the module configuration, then,
// after a successful init, one request to each agent it built.
// Usage: lantern-sdk-sample bootstrap [--data-dir DIR] [--resources DIR] [--scenario FILE] [--journal FILE]
//   Prints "agents built in <ms> ms" and "init: <code> <message>"; after code 1 a silent login, a rewarded
//   ad, a purchase, a one-time product query, a survey, the push token and the customer-service chat (user
//   information first), each answer as "answer <method> <text form>" on one line, in the order of the
//   requests. Writes the stand-in's journal to FILE. Exit code 0 when the init succeeded and every request
//   was answered, 2 for a usage error, 1 otherwise. The engine log goes to stderr.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/Value.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/PackagedResources.h"
#include "kovasdk/core/Results.h"
#include "kovasdk/models/AppModel.h"
#include "kovasdk/models/BillingModel.h"
#include "kovasdk/tessera/TesseraWrapper.h"
#include "platform/analytics/AdjustClient.h"
#include "platform/analytics/AnalyticsClient.h"
#include "platform/analytics/GravityClient.h"
#include "platform/jni/StandIn.h"

namespace {

using KovaSDK::Tessera::TesseraWrapper;

int Usage() {
    std::cerr << "usage: lantern-sdk-sample bootstrap [--data-dir DIR] [--resources DIR] [--scenario FILE]"
                 " [--journal FILE]\n";
    return 2;
}

// Answers by method, from any thread, printed in the order of the requests.
class Answers {
public:
    template <class T>
    std::function<void(const T&)> For(const std::string& method) {
        methods_.push_back(method);
        return [this, method](const T& result) {
            std::string text = result.ToString();
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::lock_guard lock(mutex_);
            lines_.emplace_back(method, std::move(text));
        };
    }
    // The number of requests without an answer.
    int Print() {
        std::lock_guard lock(mutex_);
        int missing = 0;
        for (const auto& method : methods_) {
            int count = 0;
            for (const auto& [m, text] : lines_)
                if (m == method) {
                    std::cout << "answer " << m << " " << text << "\n";
                    ++count;
                }
            if (count == 0) {
                std::cerr << "no answer to " << method << "\n";
                ++missing;
            }
        }
        std::cout.flush();
        return missing;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> methods_;
    std::vector<std::pair<std::string, std::string>> lines_;  // method, text form
};

// One request to each agent; the number of agents missing or requests unanswered.
int UseAgents() {
    using namespace KovaSDK::Bean::Result;
    using KovaSDK::Core::Runtime::Bean::Result::GetPushTokenResult;
    Answers answers;
    int missing = 0;
    auto present = [&](const auto& agent, const char* what) {
        if (!agent) {
            std::cerr << "no " << what << " agent\n";
            ++missing;
        }
        return agent != nullptr;
    };
    if (auto account = TesseraWrapper::AccountManager(); present(account, "account"))
        account->Login(answers.For<LoginResult>("login"), true);
    if (auto ads = TesseraWrapper::Mediation(); present(ads, "mediation"))
        ads->ShowRewardedAd("sample_reward", answers.For<ShowAdResult>("showRewardAd"));
    auto billing = TesseraWrapper::BaseBillingAgent();
    if (present(billing, "billing")) {
        KovaSDK::Models::BillingModel order;
        order.SetProductId("lantern.gems.100");
        order.SetPrice(99);
        order.SetServerId("1");
        order.SetRoleId("sample-role");
        billing->Billing(order, answers.For<BasicResult>("pay"));
    }
    auto products = std::dynamic_pointer_cast<KovaSDK::Interfaces::IProductDetails>(billing);
    if (present(products, "product details"))
        products->GetProductDetails({"lantern.gems.100", "lantern.gems.500"},
                                    answers.For<GetProductDetailsResult>("getInAPPSkuDetail"), false);
    if (auto survey = TesseraWrapper::Questionnaire(); present(survey, "questionnaire"))
        survey->StartSurvey("sample-survey", answers.For<QuestionnaireResult>("questionnaire"));
    if (auto push = TesseraWrapper::Notification(); present(push, "notification"))
        push->GetPushToken(answers.For<GetPushTokenResult>("getPushToken"));
    if (auto service = TesseraWrapper::CustomerService(); present(service, "customer service")) {
        common::Dictionary info{{"cf_username", "Sample Role"}, {"cf_server_id", "1"}, {"cf_user_id", "200000001"}};
        service->SetCustomerServiceUserInfo(info);
        service->Chat();
        std::cout << "customer service: user information set, chat shown\n";
    }
    if (!platform::jni::standin::AwaitIdle(std::chrono::seconds(30))) {
        std::cerr << "the stand-in did not finish answering within 30 s\n";
        return missing + 1;
    }
    return missing + answers.Print();
}

int Run(const std::string& scenario, const std::string& journal) {
    engine::FrameLoop::BindMainThread();
    if (!scenario.empty()) platform::jni::standin::LoadScenarioFile(scenario);
    KovaSDK::Models::AppModel app;
    app.SetAppId("lantern-sample-app");
    app.SetAppKey("lantern-sample-key");
    app.SetAppRequestURL("http://127.0.0.1:8787/kova");
    app.SetUserProtocolURL("http://127.0.0.1:8787/terms");
    app.SetPrivacyProtocolURL("http://127.0.0.1:8787/privacy");

    std::mutex mutex;
    std::condition_variable answered;
    std::optional<InitResult> result;
    const auto start = std::chrono::steady_clock::now();
    TesseraWrapper::Init(app, [&](const InitResult& r) {
        std::lock_guard lock(mutex);
        result = r;
        answered.notify_all();
    });
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::cout << "agents built in " << std::fixed << std::setprecision(1) << took.count() << " ms" << std::endl;
    {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::seconds(30), [&] { return result.has_value(); })) {
            std::cerr << "no answer to init within 30 s\n";
            return 1;
        }
    }
    std::cout << "init: " << result->Status()->Code() << " " << result->Status()->Message() << std::endl;
    int rc = result->IsSucceeded() && UseAgents() == 0 ? 0 : 1;
    platform::jni::standin::AwaitIdle(std::chrono::seconds(10));
    if (!journal.empty()) {
        std::ofstream out(journal, std::ios::binary | std::ios::trunc);
        out << platform::jni::standin::Journal().dump(2) << "\n";
        if (!out) {
            std::cerr << "could not write the journal to " << journal << "\n";
            rc = 1;
        }
    }
    // What the receivers have not taken stays in the data folder for a later run.
    platform::analytics::AnalyticsClient::FlushAndWait(std::chrono::seconds(2));
    platform::analytics::AnalyticsClient::Shutdown(std::chrono::milliseconds(0));
    platform::analytics::AdjustClient::Shutdown(std::chrono::milliseconds(0));
    platform::analytics::GravityClient::Shutdown(std::chrono::milliseconds(0));
    return rc;
}

}  // namespace

int RunBootstrapSample(int argc, char** argv) {
    std::string scenario, journal;
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return Usage();
        const std::string value = argv[++i];
        if (option == "--data-dir") engine::App::SetPersistentDataPath(value);
        else if (option == "--resources") engine::PackagedResources::SetResourcesPath(value);
        else if (option == "--scenario") scenario = value;
        else if (option == "--journal") journal = value;
        else return Usage();
    }
    try {
        return Run(scenario, journal);
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
        std::cerr << "lantern-sdk-sample: " << e.what() << "\n";
        return 1;
    }
}
