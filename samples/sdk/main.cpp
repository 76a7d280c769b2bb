// The SDK's native result bridge as a game uses it: requests to the native SDK (the stand-in in the JVM)
// whose answers come back as typed results.
// Usage: lantern-sdk-sample bridge [--data-dir DIR] [--resources DIR] [--scenario FILE]
//        lantern-sdk-sample bootstrap [--data-dir DIR] [--resources DIR] [--scenario FILE] [--journal FILE]
//   bootstrap: TesseraWrapper::Init with test app values from the module configuration in the resources
//   folder; prints "agents built in <ms> ms" and "init: <code> <message>"; after a successful init, a silent
//   login, a rewarded ad, a purchase, a one-time product query, a survey, the push token and the
//   customer-service chat, each answer printed as bridge does. Writes the stand-in's journal to FILE.
//   Exit code 0 when the init succeeded and every request was answered.
//   bridge: a login, a rewarded ad through ADMOB and a push token, each through Register<T>; once the
//   stand-in is idle, prints every answer as "answer <method> <text form>" on one line. Exit code 0 when
//   every request was answered. The engine log goes to stderr.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include <condition_variable>
#include <fstream>
#include <optional>

#include "common/Value.h"
#include "engine/App.h"
#include "engine/Log.h"
#include "engine/PackagedResources.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/core/Results.h"
#include "kovasdk/models/BillingModel.h"
#include "kovasdk/tessera/TesseraWrapper.h"
#include "platform/jni/StandIn.h"

using KovaSDK::NativeSdk;
using KovaSDK::Bean::Result::CallbackConverter;

namespace {

struct Answers {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> lines;  // method, text form
    template <class T>
    std::function<void(const T&)> Callback(const std::string& method) {
        return [this, method](const T& result) {
            std::string text = result.ToString();
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::lock_guard lock(mutex);
            lines.emplace_back(method, std::move(text));
        };
    }
    template <class T>
    auto For(const std::string& method) {
        return CallbackConverter::Register<T>(Callback<T>(method));
    }
    // Prints the answers in the order of the methods, those of one method in the order they came; the
    // number of methods without an answer.
    int Print(const std::vector<std::string>& methods) {
        std::lock_guard lock(mutex);
        int missing = 0;
        for (const auto& method : methods) {
            int count = 0;
            for (const auto& [m, text] : lines)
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
};

int Usage() {
    std::cerr << "usage: lantern-sdk-sample bridge [--data-dir DIR] [--resources DIR] [--scenario FILE]\n"
                 "       lantern-sdk-sample bootstrap [--data-dir DIR] [--resources DIR] [--scenario FILE]"
                 " [--journal FILE]\n";
    return 2;
}

int Bridge(const std::string& scenario) {
    if (!scenario.empty()) platform::jni::standin::LoadScenarioFile(scenario);
    Answers answers;
    const std::vector<std::string> methods = {NativeSdk::kLogin, NativeSdk::kShowRewardAd, NativeSdk::kGetPushToken};

    NativeSdk::Instance().Call(NativeSdk::kLogin, answers.For<KovaSDK::Bean::Result::LoginResult>(NativeSdk::kLogin));
    platform::jni::JavaClass(NativeSdk::kKovaADClass)
        .CallStatic(NativeSdk::kShowRewardAd, "sample_reward", NativeSdk::AdPlatform(NativeSdk::kADMOB),
                    answers.For<KovaSDK::Bean::Result::ShowAdResult>(NativeSdk::kShowRewardAd));
    NativeSdk::Instance().Call(NativeSdk::kGetPushToken,
                               answers.For<KovaSDK::Core::Runtime::Bean::Result::GetPushTokenResult>(
                                   NativeSdk::kGetPushToken));

    if (!platform::jni::standin::AwaitIdle(std::chrono::seconds(30))) {
        std::cerr << "the stand-in did not finish answering within 30 s\n";
        return 1;
    }
    std::lock_guard lock(answers.mutex);
    int missing = 0;
    // In the order of the requests; the answers of one request in the order they came.
    for (const auto& method : methods) {
        int count = 0;
        for (const auto& [m, text] : answers.lines)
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
    return missing == 0 ? 0 : 1;
}

// After a successful init: one request to each agent of the bootstrap.
int UseAgents() {
    using namespace KovaSDK::Bean::Result;
    using KovaSDK::Core::Runtime::Bean::Result::GetPushTokenResult;
    using KovaSDK::Tessera::TesseraWrapper;
    Answers answers;
    std::vector<std::string> methods;
    int missingAgents = 0;
    auto request = [&](const std::string& method, bool present) {
        if (present) {
            methods.push_back(method);
        } else {
            std::cerr << "no agent for " << method << "\n";
            ++missingAgents;
        }
        return present;
    };
    if (auto account = TesseraWrapper::AccountManager(); request("login", account != nullptr))
        account->Login(answers.Callback<LoginResult>("login"), true);
    if (auto ads = TesseraWrapper::Mediation(); request("showRewardAd", ads != nullptr))
        ads->ShowRewardedAd("sample_reward", answers.Callback<ShowAdResult>("showRewardAd"));
    auto billing = TesseraWrapper::BaseBillingAgent();
    if (request("pay", billing != nullptr)) {
        KovaSDK::Models::BillingModel order;
        order.SetProductId("lantern.gems.100");
        order.SetPrice(99);
        order.SetServerId("1");
        order.SetRoleId("sample-role");
        billing->Billing(order, answers.Callback<BasicResult>("pay"));
    }
    auto products = std::dynamic_pointer_cast<KovaSDK::Interfaces::IProductDetails>(billing);
    if (request("getInAPPSkuDetail", products != nullptr))
        products->GetProductDetails({"lantern.gems.100", "lantern.gems.500"},
                                    answers.Callback<GetProductDetailsResult>("getInAPPSkuDetail"), false);
    if (auto survey = TesseraWrapper::Questionnaire(); request("questionnaire", survey != nullptr))
        survey->StartSurvey("sample-survey", answers.Callback<QuestionnaireResult>("questionnaire"));
    if (auto push = TesseraWrapper::Notification(); request("getPushToken", push != nullptr))
        push->GetPushToken(answers.Callback<GetPushTokenResult>("getPushToken"));
    if (auto service = TesseraWrapper::CustomerService()) {
        common::Dictionary info;
        info.Set("cf_username", "Sample Role");
        info.Set("cf_server_id", "1");
        info.Set("cf_user_id", "200000001");
        service->SetCustomerServiceUserInfo(info);
        service->Chat();
        std::cout << "customer service: user information set, chat shown\n";
    } else {
        std::cerr << "no agent for setCustomerServiceUserInfo\n";
        ++missingAgents;
    }
    if (!platform::jni::standin::AwaitIdle(std::chrono::seconds(30))) {
        std::cerr << "the stand-in did not finish answering within 30 s\n";
        return 1;
    }
    return answers.Print(methods) == 0 && missingAgents == 0 ? 0 : 1;
}

int Bootstrap(const std::string& scenario, const std::string& journal) {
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
    auto start = std::chrono::steady_clock::now();
    KovaSDK::Tessera::TesseraWrapper::Init(app, [&](const InitResult& r) {
        std::lock_guard lock(mutex);
        result = r;
        answered.notify_all();
    });
    std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    std::cout << "agents built in " << std::fixed << std::setprecision(1) << took.count() << " ms\n";
    {
        std::unique_lock lock(mutex);
        if (!answered.wait_for(lock, std::chrono::seconds(30), [&] { return result.has_value(); })) {
            std::cerr << "no answer to init within 30 s\n";
            return 1;
        }
    }
    std::cout << "init: " << result->Status()->Code() << " " << result->Status()->Message() << "\n";
    std::cout.flush();
    int rc = result->IsSucceeded() ? UseAgents() : 1;
    platform::jni::standin::AwaitIdle(std::chrono::seconds(10));
    if (!journal.empty()) {
        std::ofstream out(journal, std::ios::binary | std::ios::trunc);
        out << platform::jni::standin::Journal().dump(2) << "\n";
        if (!out) {
            std::cerr << "could not write the journal to " << journal << "\n";
            rc = 1;
        }
    }
    return rc;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "bootstrap") == 0) {
        std::string scenario, journal;
        for (int i = 2; i < argc; ++i) {
            std::string a = argv[i];
            if (i + 1 >= argc) return Usage();
            std::string value = argv[++i];
            if (a == "--data-dir") engine::App::SetPersistentDataPath(value);
            else if (a == "--resources") engine::PackagedResources::SetResourcesPath(value);
            else if (a == "--scenario") scenario = value;
            else if (a == "--journal") journal = value;
            else return Usage();
        }
        try {
            int rc = Bootstrap(scenario, journal);
            engine::App::NotifyExit();
            return rc;
        } catch (const std::exception& e) {
            engine::Log::Exception(e);
            std::cerr << "lantern-sdk-sample: " << e.what() << "\n";
            return 1;
        }
    }
    if (argc < 2 || std::strcmp(argv[1], "bridge") != 0) return Usage();
    std::string scenario;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (i + 1 >= argc) return Usage();
        std::string value = argv[++i];
        if (a == "--data-dir") engine::App::SetPersistentDataPath(value);
        else if (a == "--resources") engine::PackagedResources::SetResourcesPath(value);
        else if (a == "--scenario") scenario = value;
        else return Usage();
    }
    try {
        return Bridge(scenario);
    } catch (const std::exception& e) {
        engine::Log::Exception(e);
        std::cerr << "lantern-sdk-sample: " << e.what() << "\n";
        return 1;
    }
}
