#pragma once
// The questionnaire module's agent: a new object of the first entry of the configuration's "Questionnaire" list,
// or null (with a warning) when the list is empty. Errors as BaseFactory's.
#include <memory>

#include "kovasdk/modules/BaseFactory.h"
#include "kovasdk/modules/questionnaire/BaseQuestionnaireAgent.h"

namespace KovaSDK::Modules::Questionnaire {

class QuestionnaireFactory : public BaseFactory {
public:
    static std::shared_ptr<KovaSDK::Modules::Questionnaire::BaseQuestionnaireAgent> GetInstance();
};

}  // namespace KovaSDK::Modules::Questionnaire
