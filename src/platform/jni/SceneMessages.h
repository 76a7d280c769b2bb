#pragma once
// Text messages from native code to a method of a named scene object, delivered on the main thread.
#include <string>

namespace platform::jni {

class SceneMessages {
public:
    // Queues the message for the main thread's next update stage. Any thread.
    static void Queue(std::string objectName, std::string method, std::string text);
    // Delivers at once to every component of the object (main thread). A missing object or a message that no
    // component handles is dropped with an engine warning.
    static void Deliver(const std::string& objectName, const std::string& method, const std::string& text);
};

}  // namespace platform::jni
