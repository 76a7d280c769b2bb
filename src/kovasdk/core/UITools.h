#pragma once
// A shake of a scene object along its local x axis for 0.6 s of game time, run once per frame by a host.
//
//   UITools::ShakeTransform(host, target);     // starts at once, ends by itself
//   auto routine = UITools::DoShake(target);   // not started: engine::tasks::StartHosted(host, routine)
//
// Each frame the target sits at its rest position moved by a random number between -6 and 7 times the time
// left; at the end it is put back at rest. The routine holds Refs: a destroyed host ends it (the target
// stays where the last frame put it), and a destroyed target ends it quietly. Main thread.
#include <functional>

#include "engine/Camera.h"
#include "engine/Component.h"
#include "engine/Transform.h"
#include "engine/tasks/Tasks.h"

namespace KovaSDK::utils {

class UITools {
public:
    using Routine = std::function<engine::tasks::Task<>(engine::tasks::CancellationToken)>;
    static constexpr double kDuration = 0.6;

    static void ShakeTransform(engine::Component& host, engine::Transform& target);
    // The object that carries component; throws foundation::NullReferenceError when it has no Transform.
    static void ShakeGameObject(engine::Component& host, engine::Component& component);
    static void ShakeCamera(engine::Component& host, engine::Camera& camera);
    static Routine DoShake(engine::Transform& target);
};

}  // namespace KovaSDK::utils
