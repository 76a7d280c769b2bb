#pragma once
// Records every answer (onResult code, msg, data) the stand-in SDK gives through one callback proxy, from whichever
// thread it answers on, and waits for them. The record is shared with the proxy, which Java may still call after the
// test has let go of the recorder.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/FrameLoop.h"
#include "platform/jni/Java.h"

namespace testsupport {

struct Answer {
    std::int32_t code;
    std::string msg;
    std::string text;
    std::thread::id thread;
    bool onMain;
    nlohmann::ordered_json Json() const { return nlohmann::ordered_json::parse(text); }
};

class AnswerRecorder {
public:
    static constexpr const char* kCallback = "com.vaskel.kovasdk.callback.QDCommonCallback";

    // onAnswer(n) runs on the answering thread after the n-th answer is recorded.
    explicit AnswerRecorder(std::function<void(int)> onAnswer = {}) : state_(std::make_shared<State>()) {
        using platform::jni::JavaValue;
        proxy_ = platform::jni::MakeJavaProxy(
            kCallback, [state = state_, onAnswer](const std::string& method, const std::vector<JavaValue>& a) {
                EXPECT_EQ(method, "onResult");
                int index;
                {
                    std::lock_guard lock(state->mutex);
                    state->got.push_back({a.at(0).AsInt(), a.at(1).AsString(), a.at(2).AsString(),
                                          std::this_thread::get_id(), engine::IsMainThread()});
                    index = static_cast<int>(state->got.size());
                }
                state->cv.notify_all();
                if (onAnswer) onAnswer(index);
                return JavaValue();
            });
    }
    const std::shared_ptr<platform::jni::FunctionProxy>& Proxy() const { return proxy_; }

    // The answers once n have arrived, or those there are when the time-out passes.
    std::vector<Answer> WaitFor(std::size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        std::unique_lock lock(state_->mutex);
        state_->cv.wait_for(lock, timeout, [&] { return state_->got.size() >= n; });
        return state_->got;
    }
    std::vector<Answer> Now() {
        std::lock_guard lock(state_->mutex);
        return state_->got;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        std::vector<Answer> got;
    };
    std::shared_ptr<State> state_;
    std::shared_ptr<platform::jni::FunctionProxy> proxy_;
};

}  // namespace testsupport
