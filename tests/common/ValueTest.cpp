/*
 * Pins down the variant-like Value, the DateTime it can hold and the insertion-ordered Dictionary
 * built from such values. The Value tests fix which kind each C++ or JSON input gets, its text
 * form, and that typed access never converts. The DateTime tests go from milliseconds to fields
 * and back, and the Dictionary tests follow key order through replacement, removal and copying.
 * Expected texts are literals, so a change in formatting shows up as a failure here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "common/Value.h"

using foundation::DateTime;
using foundation::DateTimeKind;
using foundation::Dictionary;
using foundation::Value;
using Json = Value::Json;

TEST(ValueTest, TextFormOfEveryKind) {
    struct Case {
        Value value;
        Value::Kind kind;
        const char* text;
    };
    const Case cases[] = {
        {Value(), Value::Kind::None, ""},
        {Value(nullptr), Value::Kind::None, ""},
        {Value(static_cast<const char*>(nullptr)), Value::Kind::None, ""},
        {Value(std::optional<std::string>()), Value::Kind::None, ""},
        {true, Value::Kind::Bool, "True"},
        {false, Value::Kind::Bool, "False"},
        {-42, Value::Kind::Int32, "-42"},
        {std::int64_t{5}, Value::Kind::Int64, "5"},
        {std::numeric_limits<std::int64_t>::min(), Value::Kind::Int64, "-9223372036854775808"},
        {1.5, Value::Kind::Double, "1.5"},
        {2.0, Value::Kind::Double, "2"},
        {0.1f, Value::Kind::Double, "0.10000000149011612"},
        {std::nan(""), Value::Kind::Double, "NaN"},
        {-std::numeric_limits<double>::infinity(), Value::Kind::Double, "-Infinity"},
        {"h\xC3\xA9llo", Value::Kind::Text, "h\xC3\xA9llo"},
        {std::string(), Value::Kind::Text, ""},
        {DateTime::FromFields(2024, 2, 29, 23, 5, 9, 7), Value::Kind::DateTime, "2024-02-29 23:05:09"},
        {Json::parse(R"({"b":1,"a":[true,"x"]})"), Value::Kind::Json, R"({"b":1,"a":[true,"x"]})"},
    };
    // 0.1f is widened to double before printing, which shows the float's rounding error as
    // 0.10000000149011612. Whole doubles lose their fraction, and the date's 7 milliseconds are
    // not printed.
    for (const auto& c : cases) {
        EXPECT_EQ(c.value.GetKind(), c.kind) << c.text;
        EXPECT_EQ(c.value.ToString(), c.text);
    }
}

TEST(ValueTest, IntegerKindFollowsTheArgumentTypeNotItsMagnitude) {
    EXPECT_EQ(Value(std::int16_t{7}).GetKind(), Value::Kind::Int32);
    EXPECT_EQ(Value(std::uint16_t{7}).GetKind(), Value::Kind::Int32);
    // An unsigned 32-bit argument needs the wider kind because 4,000,000,000 is above the Int32
    // maximum of 2,147,483,647.
    EXPECT_EQ(Value(std::uint32_t{4'000'000'000u}).GetKind(), Value::Kind::Int64);
    EXPECT_EQ(Value(std::uint32_t{4'000'000'000u}).As<std::int64_t>(), 4'000'000'000);
    EXPECT_EQ(Value(7LL).GetKind(), Value::Kind::Int64);
    // long long and std::int64_t can be different types of the same width, so both have to map to
    // Int64.
    EXPECT_TRUE(Value(7LL).Is<long long>());
    // The largest unsigned 64-bit value has no Int64 form, so construction throws instead of
    // wrapping to a negative number.
    EXPECT_THROW((void)Value(std::numeric_limits<std::uint64_t>::max()), std::out_of_range);
    // A character must not slip through to the bool alternative.
    static_assert(!std::is_constructible_v<Value, char>);
}

TEST(ValueTest, TypedAccessIsExactAndNamesBothKindsOnMismatch) {
    Value v = std::int64_t{12};
    // 12 would fit in 32 bits, but access goes by the stored kind and does not narrow.
    EXPECT_EQ(v.TryGet<std::int32_t>(), nullptr);
    ASSERT_NE(v.TryGet<std::int64_t>(), nullptr);
    EXPECT_EQ(*v.TryGet<std::int64_t>(), 12);
    try {
        (void)v.As<std::string>();
        FAIL() << "no throw";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Value holds Int64, not Text");
    }
}

TEST(ValueTest, JsonConversionKeepsKindsAndOrder) {
    // JSON integers take the smallest kind that holds them: 5 is Int32 and 5000000000 is Int64.
    // The value of u exceeds Int64 and stays Json, so no digits are lost on the way back.
    Json in = Json::parse(R"({"z":null,"b":true,"i":5,"l":5000000000,"u":18446744073709551615,"d":0.25,"s":"t","o":{"k":[1]}})");
    Dictionary d = Dictionary::FromJson(in);
    EXPECT_EQ(d.Keys(), (std::vector<std::string>{"z", "b", "i", "l", "u", "d", "s", "o"}));
    EXPECT_TRUE(d.Find("z")->IsNone());
    EXPECT_EQ(d.Find("b")->GetKind(), Value::Kind::Bool);
    EXPECT_EQ(d.Find("i")->GetKind(), Value::Kind::Int32);
    EXPECT_EQ(d.Find("l")->GetKind(), Value::Kind::Int64);
    EXPECT_EQ(d.Find("u")->GetKind(), Value::Kind::Json);
    EXPECT_EQ(d.Find("d")->GetKind(), Value::Kind::Double);
    EXPECT_EQ(d.Find("s")->GetKind(), Value::Kind::Text);
    EXPECT_EQ(d.Find("o")->GetKind(), Value::Kind::Json);
    EXPECT_EQ(d.ToJson(), in);
    // Comparing the dumps also pins the written text, including the order of the keys.
    EXPECT_EQ(d.ToJson().dump(), in.dump());

    Value when = DateTime::FromFields(2001, 9, 8, 1, 46, 40);
    // JSON has no date type, so a DateTime is written as its text form.
    EXPECT_EQ(when.ToJson(), Json("2001-09-08 01:46:40"));
    EXPECT_THROW(Dictionary::FromJson(Json::array()), std::invalid_argument);
}

TEST(DateTimeTest, FieldsAndFormatsAroundTheEpochAndLeapDays) {
    struct Case {
        std::int64_t millis;
        const char* text;
    };
    const Case cases[] = {
        {0, "1970-01-01 00:00:00.000"},
        {-1, "1969-12-31 23:59:59.999"},
        {951'782'400'000, "2000-02-29 00:00:00.000"},
        {1'700'000'000'123, "2023-11-14 22:13:20.123"},
        {-62'135'596'800'000, "0001-01-01 00:00:00.000"},
    };
    // One millisecond before the epoch must land on the previous day, so the division into days
    // has to round down and not toward zero. Rebuilding each time from its fields checks the
    // inverse calculation.
    for (const auto& c : cases) {
        DateTime t = DateTime::FromUnixMillis(c.millis);
        EXPECT_EQ(t.Format("yyyy-MM-dd HH:mm:ss.fff"), c.text) << c.millis;
        EXPECT_EQ(DateTime::FromFields(t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second(), t.Millisecond(),
                                       DateTimeKind::Utc),
                  t);
    }
    // Characters that are not format letters, such as the brackets and the slash, are copied as
    // they stand.
    EXPECT_EQ(DateTime::FromUnixMillis(0).Format("[dd/MM] yyyy"), "[01/01] 1970");
    EXPECT_THROW(DateTime::FromFields(2023, 2, 29), std::invalid_argument);
    EXPECT_THROW(DateTime::FromFields(2023, 1, 1, 24), std::invalid_argument);
}

TEST(DateTimeTest, NowIsTheWallClockOfTheDeviceZone) {
    setenv("TZ", "Asia/Shanghai", 1);
    // tzset makes the C library take up the TZ value just set.
    tzset();
    DateTime utc = DateTime::UtcNow();
    DateTime local = DateTime::Now();
    EXPECT_EQ(local.Kind, DateTimeKind::Local);
    EXPECT_EQ(utc.Kind, DateTimeKind::Utc);
    // Local time carries the zone offset inside Millis: eight hours are 28,800,000 ms. The 5,000
    // ms tolerance covers the time between the two clock reads.
    EXPECT_NEAR(static_cast<double>(local.Millis - utc.Millis), 8.0 * 3600 * 1000, 5000.0);
}

TEST(DictionaryTest, KeepsInsertionOrderThroughReplaceRemoveAndReinsert) {
    Dictionary d(20);
    d.Set("a", 1);
    d.Set("b", "two");
    d.Set("c", true);
    d.Set("d", 4.5);
    d.Set("b", 2);  // replaced in place
    EXPECT_EQ(d.Keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(d.Find("b")->As<std::int32_t>(), 2);

    EXPECT_TRUE(d.Remove("b"));
    EXPECT_FALSE(d.Remove("b"));
    // Positions after the removed one must still resolve to their own values.
    EXPECT_EQ(d.Find("c")->As<bool>(), true);
    EXPECT_EQ(d.Find("d")->As<double>(), 4.5);
    d.Set("d", "D");
    // After its removal, b counts as a new key and goes to the end instead of back to its old
    // place.
    d.Set("b", "again");
    EXPECT_EQ(d.Keys(), (std::vector<std::string>{"a", "c", "d", "b"}));
    EXPECT_EQ(d.ToString(), "{a: 1, c: True, d: D, b: again}");
    EXPECT_EQ(d.At(2).second.ToString(), "D");
}

TEST(DictionaryTest, KeysAreCaseSensitiveAndLookupsDoNotInsert) {
    Dictionary d;
    d.Set("RoleId", "r");
    d.Set("roleid", "lower");
    EXPECT_EQ(d.Size(), 2u);
    EXPECT_EQ(d.Find("ROLEID"), nullptr);
    EXPECT_FALSE(d.Contains("Role"));
    EXPECT_EQ(d.Size(), 2u);
    // TryAdd leaves an existing value alone, whereas Set replaces it.
    EXPECT_FALSE(d.TryAdd("RoleId", "other"));
    EXPECT_EQ(d.Find("RoleId")->As<std::string>(), "r");
    // Unlike Find and Contains, operator[] inserts a missing key, with a None value.
    EXPECT_TRUE(d["new"].IsNone());
    EXPECT_EQ(d.Keys().back(), "new");
    EXPECT_EQ(Dictionary().ToString(), "{}");
}

TEST(DictionaryTest, InitializerListLaterDuplicateWinsAndCopiesAreIndependent) {
    // The repeated x keeps its first position but takes the last value, 3.
    Dictionary a{{"x", 1}, {"y", 2}, {"x", 3}};
    EXPECT_EQ(a.ToString(), "{x: 3, y: 2}");
    Dictionary b = a;
    b.Set("x", "changed");
    b.Remove("y");
    EXPECT_EQ(a.ToString(), "{x: 3, y: 2}");
    EXPECT_EQ(b.ToString(), "{x: changed}");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, (Dictionary{{"x", 3}, {"y", 2}}));
}
