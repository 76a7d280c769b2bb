// The version file and the version service's answer, read as the version check reads them: a JSON object
// whose string fields are selected by path; a "resCode" that is not a 32-bit integer is refused.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "common/Error.h"
#include "common/JsonPath.h"
#include "common/JsonText.h"

using common::Json;

namespace {

const char* const kFilePaths[] = {"$.BUILD_VERSION", "$.VMS_URL", "$.UPGRADE_PATH", "$.GAME",
                                  "$.PLATFORM", "$.NOTICE_URL", "$.urls.global", "$.urls.cdn", "$.onlineVersion"};
const char* const kAnswerPaths[] = {"$.urls.cdn", "$.urls.global", "$.onlineVersion", "$.cluster_name"};

template <std::size_t N>
void SelectAll(const Json& json, const char* const (&paths)[N]) {
    for (const char* path : paths) {
        const Json* token = common::SelectToken(json, path);
        auto text = common::SelectString(json, path);
        if (text && !token) fuzzcheck::Broken("string without a token", path);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto json = common::ParseJson<Json>(fuzzcheck::Text(data, size), false);
    if (json.is_discarded() || !json.is_object()) return 0;
    try {
#ifdef LANTERN_FUZZ_VMS_ANSWER
        SelectAll(json, kAnswerPaths);
        if (const Json* code = common::SelectToken(json, "$.resCode"); code && code->is_number_integer())
            (void)code->get<std::int64_t>();
#else
        SelectAll(json, kFilePaths);
#endif
    } catch (const common::Error&) {
        // A field of the wrong type is refused with a named error.
    }
    return 0;
}
