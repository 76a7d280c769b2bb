#include <gtest/gtest.h>

#include <vector>

#include "common/Error.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/Scenes.h"
#include "engine/Transform.h"
#include "kovasdk/core/UITools.h"
#include "support/FrameTest.h"
#include "support/LogCapture.h"

using namespace KovaSDK::utils;

namespace {

class UIToolsTest : public testsupport::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        Tick();  // frame deltas are 0.1 s from here on
        host_ = &engine::Scenes::CreateObject("host").Add<engine::Transform>();
        auto& object = engine::Scenes::CreateObject("target");
        target_ = &object.Add<engine::Transform>();
        target_->SetLocalPosition(kRest);
    }
    // Bound of the offset in the k-th step (0-based): -6..7 times the time left.
    static void ExpectInBounds(const engine::Vector3& p, int step) {
        double remaining = 0.6 - 0.1 * step + 1e-6;
        EXPECT_GE(p.x - kRest.x, -6 * remaining) << "step " << step;
        EXPECT_LE(p.x - kRest.x, 7 * remaining) << "step " << step;
        EXPECT_EQ(p.y, kRest.y);
        EXPECT_EQ(p.z, kRest.z);
    }

    static constexpr engine::Vector3 kRest{1, 2, 3};
    engine::Transform* host_ = nullptr;
    engine::Transform* target_ = nullptr;
};

}  // namespace

TEST_F(UIToolsTest, ShakeFrameByFrameEndsAtRest) {
    testsupport::LogCapture log;
    auto routine = UITools::DoShake(*target_);
    EXPECT_EQ(target_->LocalPosition(), kRest) << "DoShake does not start the routine";
    engine::tasks::StartHosted(*host_, routine);
    std::vector<engine::Vector3> steps{target_->LocalPosition()};
    for (int frame = 0; frame < 12; ++frame) {
        Tick();
        steps.push_back(target_->LocalPosition());
    }
    int moved = 0;
    for (int step = 0; step < 6; ++step) {
        ExpectInBounds(steps[step], step);
        moved += steps[step] == kRest ? 0 : 1;
    }
    EXPECT_GE(moved, 5) << "a random offset is almost never exactly 0";
    for (std::size_t i = 7; i < steps.size(); ++i) EXPECT_EQ(steps[i], kRest) << "frame " << i;
    EXPECT_TRUE(log.Texts(engine::LogType::Error).empty());
}

TEST_F(UIToolsTest, DestroyedHostLeavesTheTargetWhereTheLastFramePutIt) {
    testsupport::LogCapture log;
    UITools::ShakeTransform(*host_, *target_);
    Tick();
    Tick();
    engine::Vector3 last = target_->LocalPosition();
    ASSERT_NE(last, kRest);
    engine::DestroyNow(&host_->Owner());
    Tick(10);
    EXPECT_EQ(target_->LocalPosition(), last);
    EXPECT_TRUE(log.Texts(engine::LogType::Error).empty()) << log.Texts().front();
}

TEST_F(UIToolsTest, DestroyedTargetEndsTheShakeQuietly) {
    testsupport::LogCapture log;
    UITools::ShakeTransform(*host_, *target_);
    Tick();
    engine::DestroyNow(&target_->Owner());
    Tick(10);
    EXPECT_TRUE(log.Texts(engine::LogType::Error).empty());
    EXPECT_TRUE(log.Texts(engine::LogType::Exception).empty());
}

TEST_F(UIToolsTest, ShakeCameraAndGameObjectMoveTheirObjectsTransform) {
    auto& camObject = engine::Scenes::CreateObject("camera");
    auto& camTransform = camObject.Add<engine::Transform>();
    auto& camera = camObject.Add<engine::Camera>();
    UITools::ShakeCamera(*host_, camera);
    EXPECT_NE(camTransform.LocalPosition(), engine::Vector3{});
    UITools::ShakeGameObject(*host_, *target_);
    EXPECT_NE(target_->LocalPosition(), kRest);
    Tick(10);
    EXPECT_EQ(camTransform.LocalPosition(), engine::Vector3{});
    EXPECT_EQ(target_->LocalPosition(), kRest);

    auto& bare = engine::Scenes::CreateObject("bare").Add<engine::Camera>();
    EXPECT_THROW(UITools::ShakeCamera(*host_, bare), foundation::NullReferenceError);
}
