#include "kovasdk/modules/BaseFactory.h"

#include <atomic>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "common/Error.h"
#include "kovasdk/modules/TesseraTypes.h"
#include "kovasdk/modules/analytics/AnalyticsAgentFactory.h"
#include "kovasdk/modules/attribution/AttributionAgentFactory.h"
#include "kovasdk/modules/authentication/AuthenticationAgentFactory.h"
#include "kovasdk/modules/billing/BillingAgentFactory.h"
#include "kovasdk/modules/customerservice/CustomerServiceFactory.h"
#include "kovasdk/modules/mediation/MediationAgentFactory.h"
#include "kovasdk/modules/notification/NotificationFactory.h"
#include "kovasdk/modules/questionnaire/QuestionnaireFactory.h"
#include "kovasdk/modules/relationalchain/RelationalChainFactory.h"
#include "kovasdk/modules/share/ShareFactory.h"
#include "support/LogCapture.h"
#include "ModuleFixture.h"

namespace {

using platform::hotupdate::TypeDefinition;
using namespace KovaSDK::Modules;

// How many objects of each test agent were made.
std::map<std::string, int>& Made() {
    static std::map<std::string, int> made;
    return made;
}

template <const char* kName>
struct Counted {
    Counted() { ++Made()[kName]; }
};

constexpr char kFirstBilling[] = "FirstBilling";
constexpr char kSecondBilling[] = "SecondBilling";
constexpr char kFirstAd[] = "FirstAd";
constexpr char kSecondAd[] = "SecondAd";
constexpr char kAnalytics[] = "Analytics";
constexpr char kAttribution[] = "Attribution";

template <const char* kName>
struct BillingAgent : Billing::BaseBillingAgent, Counted<kName> {
    void Billing(const KovaSDK::Models::BillingModel&, Callback) override {}
    void Recover() override {}
};

struct ThrowingBillingAgent : Billing::BaseBillingAgent {
    ThrowingBillingAgent() { throw foundation::InvalidDataError("no store"); }
    void Billing(const KovaSDK::Models::BillingModel&, Callback) override {}
    void Recover() override {}
};

struct NotABillingAgent : platform::hotupdate::Reflectable {};

template <const char* kName>
struct AdAgent : Mediation::BaseMediationAgent {
    void ShowRewardedAd(const std::string&, Callback) override {}
    void ShowInterstitialAd(Callback) override {}
    void ShowRewardedInterstitialAd(Callback) override {}
};

struct AnalyticsAgent : Analytics::BaseAnalyticsAgent {
    void UserSet(const common::Dictionary*) override {}
    void UserSetOnce(const common::Dictionary*) override {}
    void Login(const std::string&) override {}
    std::string GetDistinctID() override { return {}; }
    void SetSuperProperties(const common::Dictionary*) override {}
    std::optional<common::Dictionary> GetSuperProperties() override { return {}; }
    std::optional<common::Dictionary> GetPresetProperties() override { return {}; }
    void Track(const std::string&, const common::Dictionary*) override {}
    void Track(const std::string&, const std::optional<std::string>&, const common::Dictionary*) override {}
    void TrackRevenue(const std::string&, double, const std::string&, common::Dictionary*) override {}
    void TrackRevenue(const std::string&, const std::optional<std::string>&, double, const std::string&,
                      common::Dictionary*) override {}
    void TrackError(const std::string&, const common::Dictionary*) override {}
};

struct ThrowingAnalyticsAgent : AnalyticsAgent {
    ThrowingAnalyticsAgent() { throw foundation::InvalidDataError("no instances"); }
};

struct AttributionAgent : Attribution::BaseAttributionAgent {
    void SetIdentifier(const std::string&, const common::Dictionary*) override {}
    void TrackRegister() override {}
    void Track(const std::string&, const std::optional<std::string>&, const common::Dictionary*) override {}
    void TrackRevenue(const std::string&, const std::optional<std::string>&, double, const std::string&,
                      common::Dictionary*) override {}
};

struct AuthAgent : Authentication::BaseAuthenticationAgent {
    void Authenticate(Callback) override {}
};

struct ShareAgent : Share::BaseShareAgent {
    void Share(const KovaSDK::Bean::ShareOption&, Callback) override {}
};

// A shared instance whose "Instance" reads are counted (the instance itself is made once per process).
template <class T, const char* kName>
TypeDefinition CountedShared(std::string fullName) {
    return std::move(TypeDefinition(std::move(fullName)).Property("Instance", [] {
        ++Made()[kName];
        return std::static_pointer_cast<platform::hotupdate::Reflectable>(platform::hotupdate::SharedInstance<T>());
    }));
}

const TesseraType kTypes[] = {
    TesseraType(NewAgentType<BillingAgent<kFirstBilling>>("KovaSDK.Modules.Billing.FirstBillingAgent")),
    TesseraType(NewAgentType<BillingAgent<kSecondBilling>>("KovaSDK.Modules.Billing.SecondBillingAgent")),
    TesseraType(NewAgentType<ThrowingBillingAgent>("KovaSDK.Modules.Billing.ThrowingBillingAgent")),
    TesseraType(NewAgentType<NotABillingAgent>("KovaSDK.Modules.Billing.WrongBillingAgent")),
    TesseraType(TypeDefinition("KovaSDK.Modules.Billing.NoConstructorBillingAgent")),
    TesseraType(CountedShared<AdAgent<kFirstAd>, kFirstAd>("KovaSDK.Modules.Mediation.FirstAgent")),
    TesseraType(CountedShared<AdAgent<kSecondAd>, kSecondAd>("KovaSDK.Modules.Mediation.SecondAgent")),
    TesseraType(NewAgentType<AdAgent<kFirstAd>>("KovaSDK.Modules.Mediation.NoInstanceAgent")),
    TesseraType(CountedShared<AnalyticsAgent, kAnalytics>("KovaSDK.Modules.Analytics.TestAgent")),
    TesseraType(SharedAgentType<ThrowingAnalyticsAgent>("KovaSDK.Modules.Analytics.ThrowingAgent")),
    TesseraType(CountedShared<AttributionAgent, kAttribution>("KovaSDK.Modules.Attribution.TestAgent")),
    TesseraType(CountedShared<AnalyticsAgent, kAnalytics>("KovaSDK.Modules.Attribution.WrongAgent")),
    TesseraType(NewAgentType<AuthAgent>("KovaSDK.Modules.Authentication.TestAgent")),
    TesseraType(NewAgentType<ShareAgent>("KovaSDK.Modules.Share.TestAgent")),
};

// "Kind > Kind: innermost message".
std::string Chain(const std::exception& error) {
    std::string text =
        dynamic_cast<const common::Error*>(&error) ? static_cast<const common::Error&>(error).Kind() : "?";
    std::string message = error.what();
    const auto* wrapping = dynamic_cast<const common::WrappingError*>(&error);
    while (wrapping && wrapping->Inner()) {
        try {
            std::rethrow_exception(wrapping->Inner());
        } catch (const common::Error& inner) {
            text += std::string(" > ") + inner.Kind();
            message = inner.what();
            wrapping = dynamic_cast<const common::WrappingError*>(&inner);
        }
    }
    return text + ": " + message;
}

template <class T>
std::string Describe(const std::shared_ptr<T>& agent) {
    if (!agent) return "null";
    const auto& reflectable = dynamic_cast<const platform::hotupdate::Reflectable&>(*agent);
    return reflectable.TypeName().empty() ? std::string("shared ") + typeid(*agent).name() : reflectable.TypeName();
}

class BaseFactoryTest : public modules_test::ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        Made().clear();
    }
};

TEST_F(BaseFactoryTest, FactoriesFollowTheConfiguration) {
    using Call = std::function<std::string()>;
    struct Case {
        const char* name;
        std::optional<std::string> config;
        Call call;
        std::string result;               // the agent's type name, "null", "same" or "Kind > Kind: message"
        std::map<std::string, int> made;  // new objects made, shared instances asked for
        std::vector<std::string> warnings;
    };
    const Call billing = [] { return Describe(Billing::BillingAgentFactory::GetInstance()); };
    const Call mediation = [] {
        return Describe(Mediation::MediationAgentFactory::GetInstance(Mediation::MediationAgentFactory::Def));
    };
    const Call second = [] { return Describe(Mediation::MediationAgentFactory::GetInstance("Second")); };
    const Call meta = [] {
        return Describe(Mediation::MediationAgentFactory::GetInstance(Mediation::MediationAgentFactory::Meta));
    };
    const Call analyticsTwice = [] {
        auto a = Analytics::AnalyticsAgentFactory::GetInstance();
        auto b = Analytics::AnalyticsAgentFactory::GetInstance();
        return a && a == b ? "same" : "different";
    };
    const std::string ad = "KovaSDK.Modules.Mediation.";
    const std::string bill = "KovaSDK.Modules.Billing.";
    const std::vector<Case> cases = {
        {"two billing entries: only the first",
         R"({"Billing": [{"name": "FirstBilling"}, {"name": "SecondBilling"}]})",
         billing,
         bill + "FirstBillingAgent",
         {{kFirstBilling, 1}},
         {}},
        {"NAME read as name",
         R"({"Billing": [{"NAME": "SecondBilling"}]})",
         billing,
         bill + "SecondBillingAgent",
         {{kSecondBilling, 1}},
         {}},
        {"no Share key",
         R"({"Billing": []})",
         [] { return Describe(Share::ShareFactory::GetInstance()); },
         "null",
         {},
         {"could not init share agent, probably no agent is enabled."}},
        {"share agent",
         R"({"Share": [{"name": "Test"}]})",
         [] { return Describe(Share::ShareFactory::GetInstance()); },
         "KovaSDK.Modules.Share.TestAgent",
         {},
         {}},
        {"mediation \"\": the first, only it made",
         R"({"Mediation": [{"name": "First"}, {"name": "Second"}]})",
         mediation,
         "shared",
         {{kFirstAd, 1}},
         {}},
        {"mediation by name: those before it made too",
         R"({"Mediation": [{"name": "First"}, {"name": "Second"}]})",
         second,
         "shared",
         {{kFirstAd, 1}, {kSecondAd, 1}},
         {}},
        {"mediation Meta: all made, none taken",
         R"({"Mediation": [{"name": "First"}, {"name": "Second"}]})",
         meta,
         "null",
         {{kFirstAd, 1}, {kSecondAd, 1}},
         {"could not init mediation agent, probably no agent is enabled."}},
        {"empty mediation",
         R"({})",
         mediation,
         "null",
         {},
         {"could not init mediation agent, probably no agent is enabled."}},
        {"analytics: one shared instance",
         R"({"Analytics": [{"name": "Test"}]})",
         analyticsTwice,
         "same",
         {{kAnalytics, 2}},
         {}},
        {"authentication through its interface",
         R"({"Authentication": [{"name": "Test"}]})",
         [] { return Describe(Authentication::AuthenticationAgentFactory::GetInstance()); },
         "KovaSDK.Modules.Authentication.TestAgent",
         {},
         {}},
        {"unknown class",
         R"({"Billing": [{"name": "Nope"}]})",
         billing,
         "InvalidOperationError: could not find proper agent by name KovaSDK.Modules.Billing.NopeAgent, Tessera",
         {},
         {}},
        {"no name",
         R"({"Billing": [{"params": {}}]})",
         billing,
         "ArgumentMissingError: could not find proper agent for current plaform",
         {},
         {}},
        {"wrong AssemblyDefinition",
         R"({"Billing": [{"name": "FirstBilling", "AssemblyDefinition": "GameMain"}]})",
         billing,
         "InvalidOperationError: could not find proper agent by name KovaSDK.Modules.Billing.FirstBillingAgent, "
         "GameMain",
         {},
         {}},
        {"no constructor",
         R"({"Billing": [{"name": "NoConstructorBilling"}]})",
         billing,
         "InvalidOperationError: could not find proper construction method for "
         "KovaSDK.Modules.Billing.NoConstructorBillingAgent, Tessera",
         {},
         {}},
        {"no Instance",
         R"({"Mediation": [{"name": "NoInstance"}]})",
         mediation,
         "InvalidOperationError: could not find proper method for KovaSDK.Modules.Mediation.NoInstanceAgent, Tessera",
         {},
         {}},
        {"throwing constructor",
         R"({"Billing": [{"name": "ThrowingBilling"}]})",
         billing,
         "CreationError > InvalidDataError: no store",
         {},
         {}},
        {"throwing shared instance",
         R"({"Analytics": [{"name": "Throwing"}]})",
         [] { return Describe(Analytics::AnalyticsAgentFactory::GetInstance()); },
         "CreationError > InitializationError > InvalidDataError: no instances",
         {},
         {}},
        {"wrong base (new object)",
         R"({"Billing": [{"name": "WrongBilling"}]})",
         billing,
         "InvalidCastError: KovaSDK.Modules.Billing.WrongBillingAgent is not a "
         "KovaSDK.Modules.Billing.BaseBillingAgent",
         {},
         {}},
        {"wrong base (shared instance)",
         R"({"Attribution": [{"name": "Wrong"}]})",
         [] { return Describe(Attribution::AttributionAgentFactory::GetInstance()); },
         "InvalidCastError: KovaSDK.Modules.Attribution.WrongAgent is not a "
         "KovaSDK.Modules.Attribution.BaseAttributionAgent",
         {{kAnalytics, 1}},
         {}},
        {"null list", R"({"Billing": null})", billing, "NullReferenceError: Billing list is null", {}, {}},
        {"null entry",
         R"({"Billing": [null, {"name": "FirstBilling"}]})",
         billing,
         "NullReferenceError: Billing entry 1 is null",
         {},
         {}},
        {"null entry in mediation after a taken one",
         R"({"Mediation": [{"name": "First"}, null]})",
         mediation,
         "shared",
         {{kFirstAd, 1}},
         {}},
        {"no resource", std::nullopt, billing, "NullReferenceError: ModuleConfigOverseasAndroid not loaded", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Configure(c.config);
        Made().clear();
        testsupport::LogCapture log;
        std::string result;
        try {
            result = c.call();
        } catch (const std::exception& error) {
            result = Chain(error);
        }
        if (c.result == "shared")
            EXPECT_TRUE(result.starts_with("shared")) << result;
        else
            EXPECT_EQ(result, c.result);
        EXPECT_EQ(Made(), c.made);
        EXPECT_EQ(log.Texts(engine::LogType::Warning), c.warnings);
    }
}

TEST_F(BaseFactoryTest, LogsEachStepAtInfo) {
    Configure(R"({"Billing": [{"name": "FirstBilling"}], "Mediation": [{"name": "First"}, {"name": "Second"}]})");
    testsupport::LogCapture log;
    Billing::BillingAgentFactory::GetInstance();
    Mediation::MediationAgentFactory::GetInstance("Second");
    EXPECT_EQ(log.Texts(engine::LogType::Log), (std::vector<std::string>{
                                                   "found the first billing agent: FirstBilling, init it now.",
                                                   "GetModuleAgentName:KovaSDK.Modules.Billing.FirstBillingAgent",
                                                   "GetInstanceByName:KovaSDK.Modules.Billing.FirstBillingAgent",
                                                   "found the first mediation agent: First, init it now.",
                                                   "GetModuleAgentName:KovaSDK.Modules.Mediation.FirstAgent",
                                                   "GetSingletonInstanceByName:KovaSDK.Modules.Mediation.FirstAgent",
                                                   "found the first mediation agent: Second, init it now.",
                                                   "GetModuleAgentName:KovaSDK.Modules.Mediation.SecondAgent",
                                                   "GetSingletonInstanceByName:KovaSDK.Modules.Mediation.SecondAgent",
                                               }));
    EXPECT_TRUE(log.Texts(engine::LogType::Warning).empty());
}

TEST_F(BaseFactoryTest, EveryModuleWarnsWithItsOwnTextWhenEmpty) {
    Configure("{}");
    testsupport::LogCapture log;
    EXPECT_FALSE(Analytics::AnalyticsAgentFactory::GetInstance());
    EXPECT_FALSE(Attribution::AttributionAgentFactory::GetInstance());
    EXPECT_TRUE(Attribution::AttributionAgentFactory::GetInstances().empty());
    EXPECT_FALSE(Billing::BillingAgentFactory::GetInstance());
    EXPECT_FALSE(Questionnaire::QuestionnaireFactory::GetInstance());
    EXPECT_FALSE(Notification::NotificationFactory::GetInstance());
    EXPECT_FALSE(CustomerService::CustomerServiceFactory::GetInstance());
    EXPECT_FALSE(Share::ShareFactory::GetInstance());
    EXPECT_FALSE(RelationalChain::RelationalChainFactory::GetInstance());
    EXPECT_FALSE(Authentication::AuthenticationAgentFactory::GetInstance());
    EXPECT_FALSE(Mediation::MediationAgentFactory::GetInstance(""));
    EXPECT_EQ(log.Texts(engine::LogType::Warning),
              (std::vector<std::string>{
                  "could not init analytics agent, probably no agent is enabled.",
                  "could not init attribution agent, probably no agent is enabled.",
                  "could not init billing agent, probably no agent is enabled.",
                  "could not init questionnaire agent, probably no agent is enabled.",
                  "could not init notification agent, probably no agent is enabled.",
                  "could not init customer service agent, probably no agent is enabled.",
                  "could not init share agent, probably no agent is enabled.",
                  "could not init RelationalChain agent, probably no agent is enabled.",
                  "could not init authentication agent, probably no agent is enabled.",
                  "could not init mediation agent, probably no agent is enabled.",
              }));
}

TEST_F(BaseFactoryTest, GetInstancesTakesEveryAttributionEntry) {
    Configure(R"({"Attribution": [{"name": "Test"}, {"name": "Test"}]})");
    testsupport::LogCapture log;
    auto agents = Attribution::AttributionAgentFactory::GetInstances();
    ASSERT_EQ(agents.size(), 2u);
    EXPECT_EQ(agents[0], agents[1]);
    EXPECT_EQ(Made(), (std::map<std::string, int>{{kAttribution, 2}}));
    EXPECT_TRUE(log.Has(engine::LogType::Log, "found attribution agent: Test, init it now."));
}

}  // namespace
