#pragma once
// Control of the native SDK stand-in in the JVM: its scenario, its journal of calls, its pending answers.
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

namespace platform::jni::standin {

// Replaces the scenario (a JSON object with "methods"); throws JavaException for a malformed one.
void LoadScenario(const nlohmann::ordered_json& scenario);
void LoadScenarioFile(const std::string& path);
// Back to the built-in default, in which every call succeeds.
void ResetScenario();
std::string ScenarioSource();

// Every call so far: [{"seq", "class", "object"?, "method", "args", "thread"}, ...].
nlohmann::ordered_json Journal();
// The journal's entries of one method ("uploadRole", or "QDOrderInfoBean.setPrice" for another class).
nlohmann::ordered_json Calls(const std::string& method);
void ClearJournal();
// Exceptions that callbacks threw back at the stand-in: [{"method", "error", "thread"}, ...].
nlohmann::ordered_json DeliveryErrors();

// Waits until every scheduled answer has been delivered; false on time-out.
bool AwaitIdle(std::chrono::milliseconds timeout);
int PendingAnswers();
int HeldCallbacks();

// Replaces the player's current activity with one whose locale is the language tag ("de-DE").
void SetCurrentActivityLocale(const std::string& languageTag);

}  // namespace platform::jni::standin
