#pragma once
// The SDK's bootstrap: builds one agent per service module from the module configuration, makes the
// account manager, and starts the native SDK.
//
//   TesseraWrapper::Init(appModel, [](const InitResult& r) { ... });
//   if (auto ads = TesseraWrapper::Mediation()) ads->ShowRewardedAd("level_end", cb);
//
// Order: Analytics, Attribution, Mediation (""), BaseBillingAgent, AccountManager, CustomerService,
// Questionnaire, Share, Notification, RelationalChainAgent; each field is set as soon as its agent exists.
// Failure of the build-up: the rest is skipped, the fields already set keep their agents, the native SDK is
// not touched, and the callback runs once before Init returns with code 9: a CreationError gives
// "SDK initialization failed: " + the innermost message in the log and that message alone in the result;
// any other error gives "Unexpected error during SDK initialization: " + its message in both.
// Success: the account manager gets both page addresses, then exactly one native init (activity, id, key,
// address, true, proxy); its answer runs the callback on the native SDK's thread. Errors of the native
// lookup and of the init call reach the caller of Init, and the callback never runs then.
// Threads: Init runs on the main thread; the fields may be read from any thread (each read takes a lock
// and gives a shared pointer, so a second Init cannot free an agent that a reader holds).
// A second Init builds everything again: shared-instance agents are the same, new-object agents new.
#include <functional>
#include <memory>
#include <optional>
#include <string>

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
#include "kovasdk/modules/relationalchain/BaseRelationalChainAgent.h"
#include "kovasdk/modules/share/BaseShareAgent.h"

namespace KovaSDK::Tessera {

namespace Agents {
using Analytics = KovaSDK::Modules::Analytics::BaseAnalyticsAgent;
using Attribution = KovaSDK::Modules::Attribution::BaseAttributionAgent;
using Mediation = KovaSDK::Modules::Mediation::BaseMediationAgent;
using Billing = KovaSDK::Modules::Billing::BaseBillingAgent;
using Account = KovaSDK::Managers::AccountManager;
using CustomerService = KovaSDK::Modules::CustomerService::BaseCustomerServiceAgent;
using Questionnaire = KovaSDK::Modules::Questionnaire::BaseQuestionnaireAgent;
using Share = KovaSDK::Modules::Share::BaseShareAgent;
using Notification = KovaSDK::Modules::Notification::BaseNotificationAgent;
using RelationalChain = KovaSDK::Modules::RelationalChain::BaseRelationalChainAgent;
}  // namespace Agents

class TesseraWrapper {
public:
    using InitCallback = std::function<void(const InitResult&)>;

    TesseraWrapper() = delete;

    // Throws foundation::ArgumentMissingError for an empty callback, before anything is built.
    static void Init(const KovaSDK::Models::AppModel& appModel, InitCallback callback);
    // The version of this SDK layer, "3.0.18".
    static std::string GetVersion();

    // The fields, empty until Init sets them. The setters let a caller put its own agent in place.
#define KOVA_TESSERA_FIELD(Type, Name)          \
    static std::shared_ptr<Agents::Type> Name(); \
    static void Set##Name(std::shared_ptr<Agents::Type> agent);
    KOVA_TESSERA_FIELD(Analytics, Analytics)
    KOVA_TESSERA_FIELD(Attribution, Attribution)
    KOVA_TESSERA_FIELD(Mediation, Mediation)
    KOVA_TESSERA_FIELD(Billing, BaseBillingAgent)
    KOVA_TESSERA_FIELD(Account, AccountManager)
    KOVA_TESSERA_FIELD(CustomerService, CustomerService)
    KOVA_TESSERA_FIELD(Questionnaire, Questionnaire)
    KOVA_TESSERA_FIELD(Share, Share)
    KOVA_TESSERA_FIELD(Notification, Notification)
    KOVA_TESSERA_FIELD(RelationalChain, RelationalChainAgent)
#undef KOVA_TESSERA_FIELD

private:
    // None on success, else the failure's result.
    static std::optional<InitResult> InitComponents();
    static std::string GetFullExceptionMessage(std::exception_ptr error);
    static void AndroidSetup();
};

}  // namespace KovaSDK::Tessera
