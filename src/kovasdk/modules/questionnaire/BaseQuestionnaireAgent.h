/*
 * Defines the survey contract, a code and a callback for the result, and joins it to the type
 * registry's base class.
 */
#pragma once
// Questionnaires: StartSurvey is answered once, on the native SDK's thread.
#include <functional>
#include <string>

#include "kovasdk/core/Results.h"
#include "platform/hotupdate/TypeRegistry.h"

namespace KovaSDK::Interfaces {

class IQuestionnaire {
public:
    using Callback = std::function<void(const KovaSDK::Bean::Result::QuestionnaireResult&)>;

    // Virtual, so deleting through the interface runs the agent's own destructor.
    virtual ~IQuestionnaire() = default;
    virtual void StartSurvey(const std::string& code, Callback callback) = 0;
};

}  // namespace KovaSDK::Interfaces

namespace KovaSDK::Modules::Questionnaire {

class BaseQuestionnaireAgent : public platform::hotupdate::Reflectable, public KovaSDK::Interfaces::IQuestionnaire {
public:
    // Declared pure again, so a concrete agent must still supply it.
    void StartSurvey(const std::string& code, Callback callback) override = 0;
};

}  // namespace KovaSDK::Modules::Questionnaire
