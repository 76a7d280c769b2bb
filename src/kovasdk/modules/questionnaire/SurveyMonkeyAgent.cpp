/*
 * Starts surveys on a freshly fetched SDK object, while a process-wide handle, replaced under a
 * mutex, keeps the latest one.
 */
#include "kovasdk/modules/questionnaire/SurveyMonkeyAgent.h"

#include <mutex>

#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/modules/TesseraTypes.h"

namespace KovaSDK::Modules::Questionnaire {
namespace {

// Allocated and never deleted, so it can still be locked while static destructors run.
std::mutex& HandleMutex() {
    static std::mutex* mutex = new std::mutex();
    return *mutex;
}

// Never freed: a static JavaObject would release its reference after the JVM's threads have gone.
platform::jni::JavaObject& _kovaSDK() {
    static auto* handle = new platform::jni::JavaObject();
    return *handle;
}

}  // namespace

platform::jni::JavaObject SurveyMonkeyAgent::AndroidSetup() {
    auto fresh = NativeSdk::Instance();
    // Locked after the fetch, so a failed fetch leaves the stored handle as it was and the lock
    // covers only the assignment.
    std::lock_guard lock(HandleMutex());
    _kovaSDK() = fresh;
    return fresh;
}

void SurveyMonkeyAgent::StartSurvey(const std::string& code, Callback callback) {
    // Calls go through this returned copy, since another thread may replace the stored handle. A
    // failed fetch also ends here, before the callback is registered.
    auto sdk = AndroidSetup();
    auto proxy = KovaSDK::Bean::Result::CallbackConverter::Register<KovaSDK::Bean::Result::QuestionnaireResult>(
        std::move(callback));
    sdk.Call(NativeSdk::kQuestionnaire, code, proxy);
}

namespace {

const KovaSDK::Modules::TesseraType kType(
    KovaSDK::Modules::NewAgentType<SurveyMonkeyAgent>("KovaSDK.Modules.Questionnaire.SurveyMonkeyAgent"));

}  // namespace

}  // namespace KovaSDK::Modules::Questionnaire
