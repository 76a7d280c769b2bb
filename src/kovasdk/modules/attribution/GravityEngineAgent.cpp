/*
 * Starts the GravityEngine client in the constructor, then relies on a user initialisation whose
 * answer arrives later through a callback. SetIdentifier begins that initialisation, and onSuccess
 * sets the static IsReady flag. Track and TrackRevenue read the flag and drop their event with a
 * warning while it is false. The needed order is therefore construction, SetIdentifier, a
 * successful answer, then tracking.
 */
#include "kovasdk/modules/attribution/GravityEngineAgent.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <fmt/format.h>

#include "common/Error.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "kovasdk/config/ModuleConfig.h"
#include "kovasdk/modules/TesseraTypes.h"
#include "platform/analytics/AnalyticsClient.h"

namespace KovaSDK::Modules::Attribution {
namespace {

using namespace platform::analytics;

const TesseraType kType(SharedAgentType<GravityEngineAgent>(GravityEngineAgent::kFullName));

constexpr const char* kNotReady = "GravityEngine doesn't setup properly, please double check the code.";

// Gives "" both for an absent key and for an empty text, which is why TrackRevenue tests order_id
// with Contains before reading it.
std::string TextOf(const common::Dictionary& properties, const char* key) {
    const common::Value* value = properties.Find(key);
    return value ? value->ToString() : std::string();
}

}  // namespace

// Static because the callback object holds no pointer to the agent, and atomic because it is
// written and read on different threads.
std::atomic<bool> GravityEngineAgent::IsReady{false};

std::shared_ptr<GravityEngineAgent> GravityEngineAgent::Instance() {
    return platform::hotupdate::SharedInstance<GravityEngineAgent>();
}

GravityEngineAgent::GravityEngineAgent() {
    // Read first, so a configuration error throws before a scene object has been created.
    const auto config =
        KovaSDK::Config::ModuleConfig::ReadParams<Config>(KovaSDK::Config::ModuleConfig::GetAgent("GravityEngine"));
    engine::Scenes::CreateObject("GravityEngine").Add<GravityHost>();

    auto mode = GravityClient::RunMode::Normal;
    if (config.IsDebug) {
        engine::Log::Warning(
            "GravityEngine is running in Debug Mode, please change it to normal before go production!!!");
        mode = GravityClient::RunMode::Debug;
    }
    // Only ArgumentMissingError is reworded, with the current exception passed along as its cause;
    // other exceptions leave the constructor unchanged.
    try {
        GravityClient::Start(config.AccessToken.value_or(""), AnalyticsClient::GetDistinctId(""), mode, "base_channel");
    } catch (const foundation::ArgumentMissingError&) {
        throw foundation::ArgumentMissingError(
            "ThinkingData GetDistinctId failed. This might indicate ThinkingData initialization failure. Please ensure "
            "ThinkingData is properly initialized before starting GravityEngine.",
            std::current_exception());
    }
    engine::Log::Info("GravityEngineAgent 初始化完成");
}

void GravityEngineAgent::InitializeCallbackImpl::onFailed(const std::string& errorMsg) {
    engine::Log::Info("initialize failed  with message " + errorMsg);
}

void GravityEngineAgent::InitializeCallbackImpl::onSuccess(const common::Dictionary&) {
    // Flush runs before the flag is set, so Track and TrackRevenue stay closed until it returns.
    // If it throws, the flag keeps its earlier value.
    GravityClient::Flush();
    IsReady.store(true);
}

void GravityEngineAgent::SetIdentifier(const std::string& accountId, const common::Dictionary* properties) {
    if (!properties) throw foundation::ArgumentMissingError("properties");
    const std::string nickname = TextOf(*properties, "user_name");
    std::int32_t version = 0;
    if (const common::Value* value = properties->Find("app_version")) {
        // The value must already hold a 32-bit integer and is not parsed: 12 passes, the text "12"
        // throws. The throw comes before both client calls below, so a wrong kind starts no
        // initialisation.
        const auto* number = value->TryGet<std::int32_t>();
        if (!number)
            throw foundation::InvalidCastError(std::string("app_version of kind ") +
                                               common::Value::KindName(value->GetKind()) + " is not a 32-bit integer");
        version = *number;
    }
    GravityClient::Initialize(accountId, nickname, version, accountId, false,
                              std::make_shared<InitializeCallbackImpl>());
    // Issued straight after Initialize without waiting for its callback, so the binding does not
    // depend on IsReady.
    GravityClient::BindTaAccount(accountId, AnalyticsClient::GetDistinctId(""));
}

// Not gated by IsReady, so registration goes to the client even before user initialisation has
// succeeded.
void GravityEngineAgent::TrackRegister() { GravityClient::TrackAppRegister(); }

void GravityEngineAgent::Track(const std::string& eventName, const std::optional<std::string>&,
                               const common::Dictionary* properties) {
    // An event tracked too early is dropped, not queued, and is not sent once the agent becomes
    // ready.
    if (!IsReady.load()) {
        engine::Log::Warning(kNotReady);
        return;
    }
    // A null pointer counts as no properties here, whereas TrackRevenue throws on it.
    GravityClient::Track(eventName, properties ? *properties : common::Dictionary());
}

void GravityEngineAgent::TrackRevenue(const std::string&, const std::optional<std::string>&, double price,
                                      const std::string& currency, common::Dictionary* properties) {
    // Arguments are checked before readiness, so a caller's mistake shows up even while payments
    // are still being dropped.
    if (!properties) throw foundation::ArgumentMissingError("properties");
    if (!properties->Contains("order_id"))
        throw foundation::ArgumentError("order_id is missing, order_id is used to deduplicate revenue event");
    const std::string orderId = TextOf(*properties, "order_id");
    const std::string payReason = TextOf(*properties, "pay_reason");
    const std::string payMethod = TextOf(*properties, "pay_method");
    if (!IsReady.load()) {
        engine::Log::Warning(kNotReady);
        return;
    }
    // Half-way products go to the even neighbour (the default rounding mode).
    const double amount = std::nearbyint(price * 100);
    // The checks must precede the cast below, since converting an out-of-range double to an
    // integer is undefined. NaN needs isfinite because both comparisons are false for it. For
    // example, 4.99 gives 499 and 0.125 gives 12.5, then 12; 21474836.47 gives 2147483647 and just
    // fits, while 21474836.48 throws.
    if (!std::isfinite(amount) || amount < std::numeric_limits<std::int32_t>::min() ||
        amount > std::numeric_limits<std::int32_t>::max())
        throw foundation::ArgumentError(fmt::format("price {} does not give an amount in hundredths within 32 bits",
                                                    common::Value::ToString(price)));
    GravityClient::TrackPay(static_cast<std::int32_t>(amount), currency, orderId, payReason, payMethod);
}

// Not declared in the base class, so it can be called only through the concrete type.
void GravityEngineAgent::TrackWechatAdShowEvent(const std::string&, const std::string&, const common::Dictionary*) {}

}  // namespace KovaSDK::Modules::Attribution
