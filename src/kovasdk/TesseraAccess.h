#pragma once
// What the facade reads from the SDK bootstrap: TesseraWrapper's agents and account manager (each read at the
// time of the call, null when the module configuration built none), and its Init.
#include <functional>
#include <memory>

#include "kovasdk/core/Results.h"
#include "kovasdk/managers/AccountManager.h"
#include "kovasdk/models/AppModel.h"
#include "kovasdk/modules/analytics/BaseAnalyticsAgent.h"
#include "kovasdk/modules/attribution/BaseAttributionAgent.h"
#include "kovasdk/modules/billing/BaseBillingAgent.h"
#include "kovasdk/modules/customerservice/BaseCustomerServiceAgent.h"
#include "kovasdk/modules/mediation/BaseMediationAgent.h"
#include "kovasdk/modules/notification/BaseNotificationAgent.h"
#include "kovasdk/modules/questionnaire/BaseQuestionnaireAgent.h"
#include "kovasdk/tessera/TesseraWrapper.h"

namespace KovaSDK::TesseraAccess {

using AppModel = KovaSDK::Models::AppModel;
using Wrapper = KovaSDK::Tessera::TesseraWrapper;

inline void Init(const AppModel& model, std::function<void(const InitResult&)> callback) {
    Wrapper::Init(model, std::move(callback));
}
inline auto Analytics() { return Wrapper::Analytics(); }
inline auto Attribution() { return Wrapper::Attribution(); }
inline auto Mediation() { return Wrapper::Mediation(); }
inline auto BaseBillingAgent() { return Wrapper::BaseBillingAgent(); }
inline auto AccountManager() { return Wrapper::AccountManager(); }
inline auto CustomerService() { return Wrapper::CustomerService(); }
inline auto Questionnaire() { return Wrapper::Questionnaire(); }
inline auto Notification() { return Wrapper::Notification(); }

}  // namespace KovaSDK::TesseraAccess
