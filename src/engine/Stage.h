#pragma once
// The stages of one frame, in the order they run.

namespace engine {

enum class Stage {
    FrameStart,      // time advances
    Update,          // components' OnUpdate, then continuations waiting for it
    LateUpdate,      // components' OnLateUpdate, then continuations
    PostLateUpdate,  // after every late update of the frame
    FrameEnd,        // last stage; deferred destruction follows it
};

inline constexpr int kStageCount = 5;

const char* ToString(Stage stage);

}  // namespace engine
