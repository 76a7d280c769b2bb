/*
 * Resolves the questionnaire agent by giving FirstAgent the list's name, the configuration member
 * that holds it and the required base type.
 */
#include "kovasdk/modules/questionnaire/QuestionnaireFactory.h"

namespace KovaSDK::Modules::Questionnaire {

std::shared_ptr<KovaSDK::Modules::Questionnaire::BaseQuestionnaireAgent> QuestionnaireFactory::GetInstance() {
    return FirstAgent<KovaSDK::Modules::Questionnaire::BaseQuestionnaireAgent>(
        "Questionnaire", &Module::Questionnaire, "questionnaire", Creation::NewObject,
        "KovaSDK.Modules.Questionnaire.BaseQuestionnaireAgent");
}

}  // namespace KovaSDK::Modules::Questionnaire
