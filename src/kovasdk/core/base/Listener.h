#pragma once
// The base flow's callback slots (the latest callback given to each entry point) and its three ways of answering.
// Main thread.
#include <functional>
#include <nlohmann/json.hpp>

namespace KovaSDK::Core::Runtime::Event {
class SDKEvent;
}

namespace KovaSDK::Core::Runtime::Base {

using Json = nlohmann::ordered_json;
// Receives one result object; "code" 1 success, 2 cancel, otherwise a failure code.
using Callback = std::function<void(Json)>;

class Listener {
public:
    static Listener& GetInstance();

    const Callback& GetInitListener() const { return _initListener; }
    void SetInitListener(Callback c) { _initListener = std::move(c); }
    const Callback& GetLoginListener() const { return _loginListener; }
    void SetLoginListener(Callback c) { _loginListener = std::move(c); }
    const Callback& GetLogoutListener() const { return _logoutListener; }
    void SetLogoutListener(Callback c) { _logoutListener = std::move(c); }
    const Callback& GetPayListener() const { return _payListener; }
    void SetPayListener(Callback c) { _payListener = std::move(c); }
    const Callback& GetRealNameListener() const { return _realnameListener; }
    void SetRealNameListener(Callback c) { _realnameListener = std::move(c); }
    const Callback& GetTimeLimitListener() const { return _timelimitListener; }
    void SetTimeLimitListener(Callback c) { _timelimitListener = std::move(c); }
    const Callback& GetPayLimitListener() const { return _paylimitListener; }
    void SetPayLimitListener(Callback c) { _paylimitListener = std::move(c); }

    // Nothing for an empty action; otherwise the result (a new object for null) with "code" 1 / 2.
    static void Success(const Callback& action, Json result);
    static void Cancel(const Callback& action, Json result);
    // Nothing for an empty action; otherwise the result unchanged (a new object for null).
    static void Fail(const Callback& action, Json result);
    // The same; the event record is not used.
    static void Success(const Callback& action, Json result, const Event::SDKEvent& event);
    static void Cancel(const Callback& action, Json result, const Event::SDKEvent& event);
    static void Fail(const Callback& action, Json result, const Event::SDKEvent& event);

private:
    Callback _initListener;
    Callback _loginListener;
    Callback _logoutListener;
    Callback _payListener;
    Callback _realnameListener;
    Callback _timelimitListener;
    Callback _paylimitListener;
};

}  // namespace KovaSDK::Core::Runtime::Base
