#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AgentTestSupport.h"
#include "KovaTestSupport.h"
#include "common/Error.h"
#include "kovasdk/modules/billing/AliBillingAgent.h"
#include "kovasdk/modules/billing/GoogleBillingAgent.h"
#include "kovasdk/modules/billing/WeChatBillingAgent.h"
#include "platform/hotupdate/TypeRegistry.h"
#include "platform/jni/Errors.h"

using namespace KovaSDK::Modules::Billing;
using KovaSDK::Bean::Result::BasicResult;
using KovaSDK::Bean::Result::GetProductDetailsResult;
using KovaSDK::Models::BillingModel;
using agenttest::json;
using agenttest::kCallback;
using agenttest::SdkCalls;
namespace standin = platform::jni::standin;

namespace {

class BillingAgentsTest : public agenttest::StandInTest {};

// The order bean's setter calls, in order, as [method, argument].
json SetterCalls() {
    json out = json::array();
    for (const auto& e : standin::Journal())
        if (e["class"] == "QDOrderInfoBean" && e["method"] != "<init>") out.push_back({e["method"], e["args"][0]});
    return out;
}

BillingModel FullModel() {
    BillingModel m;
    m.SetProductId("gem_100");
    m.SetOldPurchaseId("old-7");
    m.SetPrice(499);
    m.SetPriceStr("4.99");
    m.SetAmount(4.99);
    m.SetCurrency("USD");
    m.SetExtendInfo("{\"k\":1}");
    m.SetServerId("s1");
    m.SetServerName("Server One");
    m.SetRoleId("r9");
    m.SetRoleName("Röle");
    m.SetRoleVIP("3");
    m.SetRoleLevel("42");
    m.SetIsSubscription("1");
    m.SetPayNotifyUrl("https://127.0.0.1/notify");
    m.SetProductName("100 Gems");
    return m;
}

const json kFullSetters = json::array({
    {"setProductID", "gem_100"}, {"setOldPurchaseID", "old-7"}, {"setPrice", 499}, {"setExtendInfo", "{\"k\":1}"},
    {"setServerId", "s1"}, {"setServerName", "Server One"}, {"setRoleId", "r9"}, {"setRoleName", "Röle"},
    {"setRoleVIP", "3"}, {"setRoleLevel", "42"}, {"setIsSubscription", "1"},
    {"setPayNotifyUrl", "https://127.0.0.1/notify"}});

struct PayCase {
    const char* name;
    std::function<std::shared_ptr<BaseBillingAgent>()> make;
    const char* method;
    bool sendsProductName;
};

const std::vector<PayCase> kPayCases = {
    {"GoogleBilling", [] { return std::make_shared<GoogleBillingAgent>(); }, "pay", false},
    {"AliBilling", [] { return std::make_shared<AliBillingAgent>(); }, "alipay", true},
    {"WeChatBilling", [] { return std::make_shared<WeChatBillingAgent>(); }, "wxpay", true},
};

}  // namespace

// Setters in order (setProductName last, for Alipay and WeChat Pay only), then the pay method with the
// filled bean and a proxy; the answer reaches the callback.
TEST_F(BillingAgentsTest, BillingFillsTheOrderBeanThenPays) {
    for (const auto& c : kPayCases) {
        SCOPED_TRACE(c.name);
        auto agent = c.make();
        standin::ClearJournal();
        kovatest::Record<BasicResult> got;
        agent->Billing(FullModel(), [&](const BasicResult& r) { got.Add(r); });
        auto expected = kFullSetters;
        if (c.sendsProductName) expected.push_back({"setProductName", "100 Gems"});
        EXPECT_EQ(SetterCalls(), expected);
        auto calls = SdkCalls();
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0][0], c.method);
        ASSERT_EQ(calls[0][1].size(), 2u);
        EXPECT_EQ(calls[0][1][0]["productID"], "gem_100");
        EXPECT_EQ(calls[0][1][0]["price"], 499);
        EXPECT_EQ(calls[0][1][0]["productName"], c.sendsProductName ? json("100 Gems") : json(nullptr));
        EXPECT_EQ(calls[0][1][1], kCallback);
        auto results = got.WaitFor(1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_TRUE(results[0].IsSucceeded());
    }
}

TEST_F(BillingAgentsTest, DefaultModelSendsNullOldPurchaseIdAndEmptyTexts) {
    BillingModel m;
    m.SetProductId("p1");
    m.SetPrice(100);
    GoogleBillingAgent agent;
    standin::ClearJournal();
    agent.Billing(m, [](const BasicResult&) {});
    EXPECT_EQ(SetterCalls(), json::array({{"setProductID", "p1"}, {"setOldPurchaseID", nullptr}, {"setPrice", 100},
                                          {"setExtendInfo", ""}, {"setServerId", ""}, {"setServerName", ""},
                                          {"setRoleId", ""}, {"setRoleName", ""}, {"setRoleVIP", ""},
                                          {"setRoleLevel", ""}, {"setIsSubscription", "0"}, {"setPayNotifyUrl", ""}}));
}

// A setter that throws stops the purchase: the error reaches the caller, no pay call, no callback.
TEST_F(BillingAgentsTest, SetterErrorReachesTheCaller) {
    standin::LoadScenario(json::parse(R"({"methods": {"QDOrderInfoBean.setPrice": {"throws": "bad price"}}})"));
    for (const auto& c : kPayCases) {
        SCOPED_TRACE(c.name);
        auto agent = c.make();
        standin::ClearJournal();
        int calls = 0;
        EXPECT_THROW(agent->Billing(FullModel(), [&](const BasicResult&) { ++calls; }), platform::jni::JavaException);
        EXPECT_EQ(SdkCalls(), json::array());
        EXPECT_EQ(calls, 0);
    }
}

TEST_F(BillingAgentsTest, GoogleProductDetailsChooseTheQueryAndSendOneArray) {
    GoogleBillingAgent agent;
    const std::vector<std::string> ids = {"gem_100", "gem_500", "vip_month"};
    for (bool subscription : {false, true}) {
        SCOPED_TRACE(subscription);
        standin::ClearJournal();
        kovatest::Record<GetProductDetailsResult> got;
        agent.GetProductDetails(ids, [&](const GetProductDetailsResult& r) { got.Add(r); }, subscription);
        EXPECT_EQ(SdkCalls(), json::array({{subscription ? "getSUBSSkuDetail" : "getInAPPSkuDetail",
                                            {json(ids), kCallback}}}));
        auto results = got.WaitFor(1);
        ASSERT_EQ(results.size(), 1u);
        ASSERT_TRUE(results[0].ProductDetails());
        EXPECT_EQ(results[0].ProductDetails()->size(), ids.size());
    }
}

TEST_F(BillingAgentsTest, RecoverOnlyForGooglePlay) {
    GoogleBillingAgent google;
    AliBillingAgent ali;
    WeChatBillingAgent wechat;
    standin::ClearJournal();
    google.Recover();
    EXPECT_EQ(SdkCalls(), json::array({{"recover", json::array()}}));
    standin::ClearJournal();
    try {
        ali.Recover();
        FAIL() << "no error";
    } catch (const foundation::NotImplementedError& e) {
        EXPECT_STREQ(e.what(), "AliBillingAgent.Recover is not implemented");
    }
    wechat.Recover();
    EXPECT_EQ(standin::Journal(), json::array());
}

// The factory makes them by name: a new object each time, taking the SDK singleton.
TEST_F(BillingAgentsTest, RegisteredWithNoArgumentFactories) {
    for (const char* name : {"GoogleBilling", "AliBilling", "WeChatBilling"}) {
        SCOPED_TRACE(name);
        std::string full = std::string("KovaSDK.Modules.Billing.") + name + "Agent";
        auto type = platform::hotupdate::TypeRegistry::Instance().Find(full + ", Tessera");
        ASSERT_TRUE(type);
        standin::ClearJournal();
        auto a = type->CreateInstance();
        auto b = type->CreateInstance();
        ASSERT_TRUE(a && b);
        EXPECT_NE(a, b);
        EXPECT_EQ(a->ToString(), full);
        EXPECT_TRUE(std::dynamic_pointer_cast<BaseBillingAgent>(a));
        EXPECT_EQ(standin::Calls("getInstance").size(), 2u);
    }
}
