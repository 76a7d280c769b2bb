// Reading one answer text into a bean: every text that cannot be read gives a reason, none throws.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kovasdk/core/CallbackConverter.h"
#include "kovasdk/core/Results.h"

using KovaSDK::Bean::Result::LoginResult;
using KovaSDK::Bean::Result::CallbackConverter;

TEST(CallbackConverter, ReadGivesAReasonForEveryAnswerItCannotRead) {
    struct Case {
        std::optional<std::string> text;
        std::string reason;  // prefix
    };
    const Case cases[] = {
        {std::nullopt, "no text"},
        {"{", "not JSON at byte "},
        {R"({"code": 1e999})", "not JSON: a number too large for a double"},
        {R"([-2e817])", "not JSON: a number too large for a double"},
        {"[]", "not an object"},
    };
    for (const auto& c : cases) {
        LoginResult result;
        std::optional<std::string> reason;
        EXPECT_NO_THROW(reason = CallbackConverter::Read(result, c.text)) << c.text.value_or("<none>");
        ASSERT_TRUE(reason.has_value()) << c.text.value_or("<none>");
        EXPECT_EQ(reason->rfind(c.reason, 0), 0u) << *reason;
    }
}
