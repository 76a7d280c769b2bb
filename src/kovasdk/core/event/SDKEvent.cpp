#include "kovasdk/core/event/SDKEvent.h"

#include <limits>

#include "common/Error.h"

namespace KovaSDK::Core::Runtime::Event {
namespace {

// A text as it is, a number in decimal, anything else its JSON text; none when the key is absent.
std::optional<std::string> TextOf(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end()) return std::nullopt;
    if (it->is_string()) return it->get<std::string>();
    return it->dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

SDKEvent::SDKEvent(const EventCode& event, const Json& result) {
    if (!result.is_object()) return;
    eventName = event.description();
    eventCode = std::to_string(event.code());
    kovaMsg = TextOf(result, msg);
    if (auto it = result.find(code); it != result.end()) {
        if (!it->is_number_integer())
            throw foundation::InvalidDataError("SDKEvent: \"code\" is not an integer: " + it->dump());
        const bool fits =
            it->is_number_unsigned()
                ? it->get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
                : it->get<std::int64_t>() >= std::numeric_limits<std::int32_t>::min() &&
                      it->get<std::int64_t>() <= std::numeric_limits<std::int32_t>::max();
        if (!fits) throw foundation::InvalidDataError("SDKEvent: \"code\" is out of range: " + it->dump());
        kovaCode = static_cast<std::int32_t>(it->get<std::int64_t>());
    }
    kovaResult = result.dump(2, ' ', false, Json::error_handler_t::replace);
    nativeCode = TextOf(result, native_code);
    backendCode = TextOf(result, backend_code);
    backendMessage = TextOf(result, backend_message);
    description = TextOf(result, event_description);
    netTime = TextOf(result, net_time);
    traceID = TextOf(result, trace_id);
}

Json SDKEvent::GetJson() const {
    Json out = Json::object();
    auto put = [&out](const char* key, const std::optional<std::string>& value) {
        if (value && !value->empty()) out[key] = *value;
    };
    put(event_code, eventCode);
    if (kovaCode != -1) out[code] = kovaCode;
    put(result, kovaResult);
    put(native_code, nativeCode);
    put(backend_code, backendCode);
    put(backend_message, backendMessage);
    put(event_description, description);
    put(net_time, netTime);
    put(trace_id, traceID);
    return out;
}

void SDKEvent::Track() const { KovaTracker::track(*this); }

}  // namespace KovaSDK::Core::Runtime::Event
