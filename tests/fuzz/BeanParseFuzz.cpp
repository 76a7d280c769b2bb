// libFuzzer target over one bean's Parse (KOVA_FUZZ_BEAN names it): any answer object either parses or
// fails with InvalidDataError; a parsed bean has a status and writes its object form; a user-info result
// reads its object form back equal.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "common/Error.h"
#include "common/JsonText.h"
#include "kovasdk/core/Results.h"

using namespace KovaSDK::Bean::Result;
using namespace KovaSDK::Core::Runtime::Bean::Result;

namespace {

[[noreturn]] void Broken(const char* what, const std::string& detail) {
    std::fprintf(stderr, "%s: %s\n", what, detail.c_str());
    std::abort();
}

template <class T>
void Check(const T& result) {
    if (!result.Status()) Broken("parsed without a status", result.ToJson().dump());
    auto form = result.ToJson();
    if (form.back() != result.IsSucceeded()) Broken("IsSucceeded is not the last member", form.dump());
    (void)result.ToString();
    if constexpr (std::is_same_v<T, GetUserInfoResult>) {
        auto back = GetUserInfoResult::FromJson(nlohmann::ordered_json::parse(KovaSDK::AnswerReader::Dump(form)));
        if (!(back == result)) Broken("object form does not read back equal", form.dump());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto answer = common::ParseJson<nlohmann::ordered_json>(text, false);
    if (answer.is_discarded() || !answer.is_object()) return 0;
    KOVA_FUZZ_BEAN result;
    try {
        result.Parse(answer);
    } catch (const foundation::InvalidDataError&) {
        return 0;
    }
    Check(result);
    return 0;
}
