#pragma once
// Text helpers: a tolerant JSON object parse, resident identity numbers, ages and integers from texts.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "common/Value.h"

namespace KovaSDK::utils {

class Zson {
public:
    // The object the text holds; none for anything else or text that is not JSON. Logs nothing.
    static std::optional<nlohmann::ordered_json> FromJson(std::string_view jsonStr);
};

class StringUtil {
public:
    // An 18-character identity number of the right form with a correct check character ("x" for "X" too).
    static bool IdCardVerification(std::string_view id);
    // Age in whole years today (the device's local date) of a birth date given by the text's first eight
    // characters (yyyyMMdd); logs "yyyy : MM : dd" at info. Throws foundation::InvalidDataError when the
    // text does not start with a valid date.
    static int GetAgeFromBirth(std::string_view str);
    static int GetAgeFromBirth(std::string_view str, const foundation::DateTime& today);
    // The integer the text holds; 0 and the info line "parse fail: <str>" when it holds none.
    static int getIntFromString(std::string_view str);
};

}  // namespace KovaSDK::utils
