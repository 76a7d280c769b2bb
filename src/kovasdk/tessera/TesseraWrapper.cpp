/*
 * Keeps the SDK's agents and Java handles in one mutex-guarded state for the process, and starts
 * the SDK. Init builds the agents, registers the callback, sets the account URLs, refreshes the
 * Java handles and then makes the native init call. A failure while building agents is answered
 * through the callback; errors from later steps pass to the caller. Each accessor locks for a
 * single pointer, so the fields are not replaced as a group.
 */
#include "kovasdk/tessera/TesseraWrapper.h"

#include <mutex>
#include <typeinfo>

#include <nlohmann/json.hpp>

#include "common/Error.h"
#include "engine/Log.h"
#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/NativeSdk.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/StatusCodes.h"
#include "kovasdk/modules/analytics/AnalyticsAgentFactory.h"
#include "kovasdk/modules/attribution/AttributionAgentFactory.h"
#include "kovasdk/modules/billing/BillingAgentFactory.h"
#include "kovasdk/modules/customerservice/CustomerServiceFactory.h"
#include "kovasdk/modules/mediation/MediationAgentFactory.h"
#include "kovasdk/modules/notification/NotificationFactory.h"
#include "kovasdk/modules/questionnaire/QuestionnaireFactory.h"
#include "kovasdk/modules/relationalchain/RelationalChainFactory.h"
#include "kovasdk/modules/share/ShareFactory.h"

namespace KovaSDK::Tessera {
namespace {

// Each pointer is null until first written, and an agent pointer may be null afterwards too, when
// its factory finds an empty list.
struct Fields {
    std::mutex mutex;
    std::shared_ptr<Agents::Analytics> Analytics;
    std::shared_ptr<Agents::Attribution> Attribution;
    std::shared_ptr<Agents::Mediation> Mediation;
    std::shared_ptr<Agents::Billing> BaseBillingAgent;
    std::shared_ptr<Agents::Account> AccountManager;
    std::shared_ptr<Agents::CustomerService> CustomerService;
    std::shared_ptr<Agents::Questionnaire> Questionnaire;
    std::shared_ptr<Agents::Share> Share;
    std::shared_ptr<Agents::Notification> Notification;
    std::shared_ptr<Agents::RelationalChain> RelationalChainAgent;
    std::shared_ptr<platform::jni::JavaObject> _context;
    std::shared_ptr<platform::jni::JavaObject> _kovaSDK;
};

// Never freed: agents hold Java references that must not be released after the JVM's threads have gone.
Fields& State() {
    static Fields* fields = new Fields();
    return *fields;
}

// The member pointer picks the field. The copy is made under the lock and shares ownership, so the
// agent outlives a later Write by another thread.
template <class T>
std::shared_ptr<T> Read(std::shared_ptr<T> Fields::*field) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    return state.*field;
}

template <class T>
void Write(std::shared_ptr<T> Fields::*field, std::shared_ptr<T> value) {
    auto& state = State();
    std::lock_guard lock(state.mutex);
    // If this field was the old agent's last owner, that agent is destroyed while the lock is
    // held, so its destructor must not use these accessors.
    state.*field = std::move(value);
}

InitResult FailureResult(const std::string& message) {
    // Each inner pair starts with a string, so the JSON library builds an object with two keys and
    // not an array.
    nlohmann::ordered_json json = {{"code", KovaSDK::Core::Event::BaseCode::SDKNotInit().Code()}, {"msg", message}};
    InitResult result;
    result.Parse(json);
    return result;
}

}  // namespace

// Makes a getter and setter per field. (Billing, BaseBillingAgent) gives BaseBillingAgent() and
// SetBaseBillingAgent() for an Agents::Billing, so Name must also be a member of Fields.
#define KOVA_TESSERA_FIELD(Type, Name)                                                                        \
    std::shared_ptr<Agents::Type> TesseraWrapper::Name() { return Read(&Fields::Name); }                     \
    void TesseraWrapper::Set##Name(std::shared_ptr<Agents::Type> agent) { Write(&Fields::Name, std::move(agent)); }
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

std::string TesseraWrapper::GetVersion() { return KovaSDK::Core::Runtime::Utils::KovaSDKVersion::SDKVersion; }

// Returns nothing on success and a result on failure. Agents are stored one by one: if the
// questionnaire factory throws, analytics to customer service are already replaced and the rest
// keep their former values.
std::optional<InitResult> TesseraWrapper::InitComponents() {
    using namespace KovaSDK::Modules;
    try {
        SetAnalytics(Analytics::AnalyticsAgentFactory::GetInstance());
        SetAttribution(Attribution::AttributionAgentFactory::GetInstance());
        SetMediation(Mediation::MediationAgentFactory::GetInstance(""));
        SetBaseBillingAgent(Billing::BillingAgentFactory::GetInstance());
        // Made directly and not from the configuration, so it cannot be null; Init uses it without
        // a check.
        SetAccountManager(std::make_shared<Agents::Account>());
        SetCustomerService(CustomerService::CustomerServiceFactory::GetInstance());
        SetQuestionnaire(Questionnaire::QuestionnaireFactory::GetInstance());
        SetShare(Share::ShareFactory::GetInstance());
        SetNotification(Notification::NotificationFactory::GetInstance());
        SetRelationalChainAgent(RelationalChain::RelationalChainFactory::GetInstance());
        return std::nullopt;
    } catch (const foundation::CreationError&) {
        // Only creation errors have their wrappers peeled here. The handler below adds its own
        // prefix to the text of anything else.
        auto message = GetFullExceptionMessage(std::current_exception());
        engine::Log::Error("SDK initialization failed: " + message);
        return FailureResult(message);
    } catch (...) {
        auto message = "Unexpected error during SDK initialization: " + common::ExceptionText(std::current_exception());
        engine::Log::Error(message);
        return FailureResult(message);
    }
}

// Peels wrappers from the outside in: a CreationError around an InitializationError around a plain
// error gives the plain error's text.
std::string TesseraWrapper::GetFullExceptionMessage(std::exception_ptr error) {
    if (!error) return "";
    for (;;) {
        try {
            std::rethrow_exception(error);
        } catch (const foundation::WrappingError& wrapper) {
            const auto& kind = typeid(wrapper);
            // Compares exact types, so a class derived from either one is not unwrapped and gives
            // its own text.
            bool unwraps = kind == typeid(foundation::CreationError) || kind == typeid(foundation::InitializationError);
            if (!unwraps || !wrapper.Inner()) return wrapper.what();
            // The handler keeps the current exception alive, so wrapper stays valid while error is
            // replaced; the loop then examines the inner one.
            error = wrapper.Inner();
        } catch (...) {
            return common::ExceptionText(error);
        }
    }
}

// Both objects are fetched before either is stored, so a failed fetch leaves the former pair in
// place.
void TesseraWrapper::AndroidSetup() {
    auto context = std::make_shared<platform::jni::JavaObject>(NativeSdk::CurrentActivity());
    auto sdk = std::make_shared<platform::jni::JavaObject>(NativeSdk::Instance());
    Write(&Fields::_context, std::move(context));
    Write(&Fields::_kovaSDK, std::move(sdk));
}

void TesseraWrapper::Init(const KovaSDK::Models::AppModel& appModel, InitCallback callback) {
    // Checked before any agent is built, because a build failure is reported through this
    // callback.
    if (!callback) throw foundation::ArgumentMissingError("TesseraWrapper.Init: a callback is required");
    if (auto failure = InitComponents()) {
        // Runs on the caller's thread before Init returns, and no native init call follows.
        callback(*failure);
        return;
    }
    engine::Log::Info("android init: " + appModel.ToString());
    // The callback is moved away here, so the failure path that needs it has to come earlier.
    auto proxy = KovaSDK::Bean::Result::CallbackConverter::Register<InitResult>(std::move(callback));
    auto account = AccountManager();
    account->SetTermsOfUse(appModel.UserProtocolURL());
    account->SetPrivacyPolicy(appModel.PrivacyProtocolURL());
    // Must precede the two reads below: both handles are null until this has run once.
    AndroidSetup();
    auto context = Read(&Fields::_context);
    auto sdk = Read(&Fields::_kovaSDK);
    // The local pointers share ownership, so another thread's AndroidSetup cannot release these
    // objects during the call.
    sdk->Call(NativeSdk::kInit, *context, appModel.AppId(), appModel.AppKey(), appModel.AppRequestURL(), true, proxy);
}

}  // namespace KovaSDK::Tessera
