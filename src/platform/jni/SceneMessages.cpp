/*
 * Carries text messages from any thread to the update stage and looks the target up by name only
 * on delivery, so an object created after queuing can still receive one.
 */
#include "platform/jni/SceneMessages.h"

#include <fmt/format.h>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"

namespace platform::jni {

void SceneMessages::Queue(std::string objectName, std::string method, std::string text) {
    engine::FrameLoop::Instance().Post(
        engine::Stage::Update, [name = std::move(objectName), method = std::move(method), text = std::move(text)] {
            Deliver(name, method, text);
        });
}

void SceneMessages::Deliver(const std::string& objectName, const std::string& method, const std::string& text) {
    engine::SceneObject* target = engine::Scenes::FindObject(objectName);
    if (!target) {
        engine::Log::Warning(
            fmt::format("Native message {} dropped: no scene object is named \"{}\"", method, objectName));
        return;
    }
    if (!target->SendMessage(method, text))
        engine::Log::Warning(
            fmt::format("Native message {} dropped: no component of \"{}\" handles it", method, objectName));
}

}  // namespace platform::jni
