#pragma once
// Fixture for the content runtime: a content set built with the real builder, packaged into an app folder,
// its CDN folder served by the in-process dev server, and the frame loop driven with a manual clock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "TestContent.h"
#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/RemoteUrl.h"
#include "platform/http/WebRequest.h"
#include "support/FrameTest.h"

namespace content_test {

class ContentRuntimeTest : public testsupport::FrameTest {
protected:
    ContentRuntimeTest() : FrameTest(1.0 / 60) {}

    void SetUp() override {
        FrameTest::SetUp();
        engine::App::SetPersistentDataPath(dir / "data");
        platform::content::ContentSystem::ResetForTesting();
        platform::content::ContentSystem::SetRuntimePath(dir / "app/content");
        platform::content::ContentSystem::SetRequestTimeouts(5, 5);
    }
    void TearDown() override {
        platform::content::ContentSystem::ResetForTesting();
        server.reset();
        FrameTest::TearDown();
    }

    // Builds the sample set and installs its runtime path as the app's packaged content.
    platform::content::BuildResult Package(const std::string& version, const std::string& variant = "v1") {
        auto r = BuildSample(dir.Path(), version, variant);
        Install(r);
        return r;
    }
    void Install(const platform::content::BuildResult& r) {
        std::filesystem::remove_all(dir / "app/content");
        std::filesystem::create_directories(dir / "app");
        std::filesystem::copy(r.runtimeDir, dir / "app/content", std::filesystem::copy_options::recursive);
    }

    // Serves <out>/cdn at the server root, so bundles are at /Android/<name>.
    void Serve() {
        server = std::make_unique<devserver::DevServer>();
        cdn = &server->Emplace<devserver::Cdn>(dir / "out/cdn");
        server->Start();
    }

    // The redirection the launcher installs: placeholder prefix -> server/Android, catalog names versioned.
    void Redirect(const std::string& version) {
        std::string base = server ? server->BaseUrl() + "/Android" : "http://127.0.0.1:1/Android";
        platform::content::ContentSystem::SetRequestHook([this, base, version](platform::http::WebRequest& r) {
            requested.push_back(r.Url());
            if (auto url = platform::content::MapRemoteUrl(r.Url(), kPrefix, base, version)) r.SetUrl(*url);
        });
    }

    template <class Pred>
    bool Pump(Pred done, double seconds = 20) {
        return TickUntil(done, seconds);
    }
    template <class H>
    H& Wait(H& handle, double seconds = 20) {
        EXPECT_TRUE(Pump([&] { return handle.IsDone(); }, seconds)) << handle.ToString() << " did not finish";
        return handle;
    }
    void InitOrFail() {
        auto init = platform::content::ContentSystem::Initialize();
        Wait(init);
        ASSERT_EQ(init.Status(), platform::content::OperationStatus::Succeeded) << init.ErrorMessage();
        init.Release();
    }

    std::string BundleOf(const std::string& assetKey) const {
        for (auto* c : platform::content::ContentSystem::Catalogs())
            if (auto* a = c->FindAsset(assetKey)) return a->bundle;
        return "";
    }

    ScratchDir dir{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    std::unique_ptr<devserver::DevServer> server;
    devserver::Cdn* cdn = nullptr;
    std::vector<std::string> requested;
};

}  // namespace content_test
