#pragma once
// Questionnaires through the native SDK: StartSurvey fetches the SDK singleton anew (replacing the stored
// handle) and asks for the survey; the answer runs the callback once, on the native SDK's thread.
// The stored handle is shared by every object of the class and guarded, so surveys may start on any thread.
// Errors of the bridge and an empty callback pass to the caller.
#include <string>

#include "kovasdk/modules/questionnaire/BaseQuestionnaireAgent.h"
#include "platform/jni/Java.h"

namespace KovaSDK::Modules::Questionnaire {

class SurveyMonkeyAgent : public BaseQuestionnaireAgent {
public:
    void StartSurvey(const std::string& code, Callback callback) override;
    std::string ToString() const override { return "KovaSDK.Modules.Questionnaire.SurveyMonkeyAgent"; }

private:
    // Fetches the singleton into the stored handle and returns it.
    static platform::jni::JavaObject AndroidSetup();
};

}  // namespace KovaSDK::Modules::Questionnaire
