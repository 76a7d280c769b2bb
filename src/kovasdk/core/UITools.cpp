/*
 * Shakes a Transform sideways with a coroutine that sets one random offset per frame. The Shake...
 * methods find the Transform and hand the routine from DoShake to the host, which runs it.
 */
#include "kovasdk/core/UITools.h"

#include <random>

#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "common/Error.h"

namespace KovaSDK::utils {
namespace {

double Uniform(double lo, double hi) {
    // One generator per thread, seeded on that thread's first call, so no lock is needed.
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_real_distribution<double>(lo, hi)(engine);
}

engine::Transform& TransformOf(engine::Component& component) {
    auto* transform = component.Owner().Get<engine::Transform>();
    if (!transform)
        throw foundation::NullReferenceError("UITools: \"" + component.Owner().Name() + "\" has no Transform");
    return *transform;
}

engine::tasks::Task<> Shake(engine::Ref<engine::Transform> target, engine::tasks::CancellationToken token) {
    if (!target) co_return;
    const engine::Vector3 rest = target->LocalPosition();
    double elapsed = 0;
    while (elapsed < UITools::kDuration) {
        double remaining = UITools::kDuration - elapsed;
        // The range shrinks with the time left: -3.6 to 4.2 at the start, -1.8 to 2.1 after 0.3 s.
        // The offset is added to the rest position, not the current one, so the moves do not add
        // up.
        float offset = static_cast<float>(Uniform(-6 * remaining, 7 * remaining));
        target->SetLocalPosition(rest + engine::Vector3{offset, 0, 0});
        elapsed += engine::Time::DeltaTime();
        bool cancelled = co_await engine::tasks::NextFrame(engine::Stage::Update, token).OrCancelled();
        // The target may have been destroyed during the wait, so the Ref is tested again before
        // its next use.
        if (cancelled || !target) co_return;
    }
    target->SetLocalPosition(rest);
}

}  // namespace

UITools::Routine UITools::DoShake(engine::Transform& target) {
    engine::Ref<engine::Transform> ref(target);
    return [ref](engine::tasks::CancellationToken token) { return Shake(ref, std::move(token)); };
}

void UITools::ShakeTransform(engine::Component& host, engine::Transform& target) {
    engine::tasks::StartHosted(host, DoShake(target));
}

void UITools::ShakeGameObject(engine::Component& host, engine::Component& component) {
    ShakeTransform(host, TransformOf(component));
}

void UITools::ShakeCamera(engine::Component& host, engine::Camera& camera) { ShakeTransform(host, TransformOf(camera)); }

}  // namespace KovaSDK::utils
