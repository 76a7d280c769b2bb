// The SDK's native result bridge as a game uses it: requests to the native SDK (the stand-in in the JVM)
// whose answers come back as typed results.
// Usage: lantern-sdk-sample bridge [--data-dir DIR] [--resources DIR] [--scenario FILE]
//        lantern-sdk-sample analytics ... (Analytics.cpp)
//        lantern-sdk-sample bootstrap ... (Bootstrap.cpp)
//   bridge: a login, a rewarded ad through ADMOB and a push token, each through Register<T>; once the
//   stand-in is idle, prints every answer as "answer <method> <text form>" on one line. Exit code 0 when
//   every request was answered. The engine log goes to stderr.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/PackagedResources.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/core/Results.h"
#include "platform/jni/StandIn.h"

using KovaSDK::NativeSdk;
using KovaSDK::Bean::Result::CallbackConverter;

namespace {

struct Answers {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> lines;  // method, text form
    template <class T>
    auto For(const std::string& method) {
        return CallbackConverter::Register<T>([this, method](const T& result) {
            std::string text = result.ToString();
            std::replace(text.begin(), text.end(), '\n', ' ');
            std::lock_guard lock(mutex);
            lines.emplace_back(method, std::move(text));
        });
    }
};

int Usage() {
    std::cerr << "usage: lantern-sdk-sample bridge [--data-dir DIR] [--resources DIR] [--scenario FILE]\n";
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

}  // namespace

// Analytics.cpp
int RunAnalyticsSample(int argc, char** argv);
// Bootstrap.cpp
int RunBootstrapSample(int argc, char** argv);

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "analytics") == 0) return RunAnalyticsSample(argc, argv);
    if (argc >= 2 && std::strcmp(argv[1], "bootstrap") == 0) return RunBootstrapSample(argc, argv);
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
