#pragma once
// Fixture of the account-server tests: a fresh preference store, the dev server's account side on an ephemeral
// loopback port (app id "app01", key "k3y-test") and the SDK configured for it; frames on a manual clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "devserver/AccountServer.h"
#include "devserver/DevServer.h"
#include "engine/App.h"
#include "engine/Preferences.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/net/NetBean.h"
#include "kovasdk/core/net/NetUtil.h"
#include "support/FrameTest.h"
#include "support/TempDir.h"

namespace accounttest {

using Json = nlohmann::ordered_json;
using KovaSDK::Core::Runtime::Config::SDKConfig;

// One report of an operation: "ok" with its object, or "fail" with the code and the object.
struct Report {
    std::string kind;
    int code = 0;
    Json json;
};

class AccountTest : public testsupport::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        engine::App::SetPersistentDataPath(dir_.Str());
        engine::Preferences::Reload();
        account_ = &server_.Emplace<devserver::AccountServer>("app01", "k3y-test");
        server_.Start();
        SDKConfig::appId = "app01";
        SDKConfig::secretKey = "k3y-test";
        SDKConfig::baseUrl = server_.Url("/account/");
        KovaSDK::Core::Runtime::Net::NetUtil::SetRequestTimeout(20);
    }
    void TearDown() override {
        server_.Stop();
        engine::Preferences::Reload();
        FrameTest::TearDown();
    }

    KovaSDK::Core::Runtime::Net::SuccessCallback Ok() {
        return [this](Json j) { reports_.push_back({"ok", 0, std::move(j)}); };
    }
    KovaSDK::Core::Runtime::Net::FailCallback Fail() {
        return [this](int code, Json j) { reports_.push_back({"fail", code, std::move(j)}); };
    }
    // Runs frames until n reports have come (false after 20 s).
    bool WaitReports(std::size_t n = 1) {
        return TickUntil([&] { return reports_.size() >= n; });
    }
    // Runs frames for a while so that a report that should not come would.
    void Settle(int frames = 30) {
        for (int i = 0; i < frames; ++i) TickUntil([] { return false; }, 0.005);
    }
    // Paths of the requests the server saw, in order.
    std::vector<std::string> Paths() const {
        std::vector<std::string> out;
        for (const auto& r : account_->Requests()) out.push_back(r.path);
        return out;
    }
    void Fault(const std::string& path, const Json& fault) {
        account_->SetFault(path, devserver::AccountFault::FromJson(fault));
    }

    testsupport::TempDir dir_;
    devserver::DevServer server_;
    devserver::AccountServer* account_ = nullptr;
    std::vector<Report> reports_;
};

}  // namespace accounttest
