#include "platform/jni/StandIn.h"

#include "common/JsonText.h"
#include "platform/jni/Java.h"

namespace platform::jni::standin {
namespace {
JavaClass& Control() {
    static JavaClass* cls = new JavaClass("engine.standin.StandIn");
    return *cls;
}
}  // namespace

void LoadScenario(const nlohmann::ordered_json& scenario) {
    Control().CallStatic<void>("loadScenario", scenario.dump());
}

void LoadScenarioFile(const std::string& path) { Control().CallStatic<void>("loadScenarioFile", path); }

void ResetScenario() { Control().CallStatic<void>("resetScenario"); }

std::string ScenarioSource() { return Control().CallStatic<std::string>("scenarioSource"); }

nlohmann::ordered_json Journal() {
    return common::ParseJson<nlohmann::ordered_json>(Control().CallStatic<std::string>("journal"));
}

nlohmann::ordered_json Calls(const std::string& method) {
    auto out = nlohmann::ordered_json::array();
    auto dot = method.find('.');
    for (auto& e : Journal()) {
        if (dot == std::string::npos ? e["method"] == method
                                     : e["class"] == method.substr(0, dot) && e["method"] == method.substr(dot + 1))
            out.push_back(e);
    }
    return out;
}

void ClearJournal() { Control().CallStatic<void>("clearJournal"); }

nlohmann::ordered_json DeliveryErrors() {
    return common::ParseJson<nlohmann::ordered_json>(Control().CallStatic<std::string>("deliveryErrors"));
}

bool AwaitIdle(std::chrono::milliseconds timeout) {
    return Control().CallStatic<bool>("awaitIdle", static_cast<std::int64_t>(timeout.count()));
}

int PendingAnswers() { return Control().CallStatic<std::int32_t>("pendingAnswers"); }

int HeldCallbacks() { return Control().CallStatic<std::int32_t>("heldCallbacks"); }

void SetCurrentActivityLocale(const std::string& languageTag) {
    JavaClass("engine.bridge.Player").SetStatic("currentActivity", JavaObject("android.app.Activity", languageTag));
}

}  // namespace platform::jni::standin
