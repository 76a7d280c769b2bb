// An account server answer, judged as every operation judges it, then read as the base flow reads a login
// answer and turned into the SDK event the caller tracks. Exactly one report per answer; a failure is the
// parse failure (6) or a server error carrying its code; every report masks and tracks without error.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "common/Error.h"
#include "engine/App.h"
#include "engine/Preferences.h"
#include "kovasdk/core/SDKConfig.h"
#include "kovasdk/core/base/KovaBaseSDK.h"
#include "kovasdk/core/event/SDKEvent.h"
#include "kovasdk/core/net/KovaServer.h"

using KovaSDK::Core::Runtime::Base::LoginModule;
using KovaSDK::Core::Runtime::Config::Constants;
using KovaSDK::Core::Runtime::Event::EventCode;
using KovaSDK::Core::Runtime::Event::SDKEvent;
using KovaSDK::Core::Runtime::Net::Json;
using KovaSDK::Core::Runtime::Net::KovaServer;

namespace {

void CheckReport(const Json& report, bool fromServer) {
    const std::string masked = KovaServer::MaskedText(report);
    if (Json::parse(masked, nullptr, false).is_discarded()) fuzzcheck::Broken("masked text is no JSON", masked);
    try {
        (void)SDKEvent(EventCode::LOGIN, report).GetJson();
    } catch (const foundation::InvalidDataError& e) {
        // A server's own "code" may be anything; the SDK's failure objects always carry an integer one.
        if (!fromServer) fuzzcheck::Broken("failure report cannot be tracked", e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        engine::App::SetPersistentDataPath(fuzzcheck::FreshScratch().string());
        return true;
    }();
    (void)ready;
    const std::string text(reinterpret_cast<const char*>(data), size);
    int reports = 0;
    KovaServer::handleResult(
        text, "http://127.0.0.1:1/user/login",
        [&](Json answer) {
            ++reports;
            if (!answer.is_object()) fuzzcheck::Broken("success with no object", text);
            CheckReport(answer, true);
            LoginModule::loginSuccess(answer);
            const Json result = answer.value("result", Json());
            if (result.is_object() && result.contains("id") && result["id"].is_string() &&
                engine::Preferences::GetString(Constants::key_id, "") != result["id"].get<std::string>())
                fuzzcheck::Broken("login id not kept", text);
        },
        [&](int code, Json failure) {
            ++reports;
            if (!failure.is_object() || !failure.contains("code") || !failure["code"].is_number_integer())
                fuzzcheck::Broken("failure without an integer code",
                                  failure.dump(-1, ' ', false, Json::error_handler_t::replace));
            const auto kind = failure["code"].get<std::int64_t>();
            if (code == 6 && kind == 6) {
                if (!failure.contains("msg")) fuzzcheck::Broken("parse failure without msg", text);
            } else if (kind != 10 || failure.value("backend_code", Json()) != Json(code) || !failure.contains("net")) {
                fuzzcheck::Broken("server error not marked", text);
            }
            CheckReport(failure, false);
        });
    if (reports != 1) fuzzcheck::Broken("not exactly one report", text);
    return 0;
}
