#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JniTestSupport.h"
#include "platform/jni/Java.h"

using namespace platform::jni;

namespace {

class JavaCallTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { jnitest::UseTestJar(); }
    JavaClass kinds_{"bridgetest.Kinds"};
};

TEST_F(JavaCallTest, StaticCallsTakeAndReturnEveryKind) {
    EXPECT_EQ(kinds_.CallStatic<std::int32_t>("addInts", 2, 3), 5);
    EXPECT_EQ(kinds_.CallStatic<std::int64_t>("addLongs", std::int64_t{1} << 40, std::int64_t{1}),
              (std::int64_t{1} << 40) + 1);
    EXPECT_FALSE(kinds_.CallStatic<bool>("not", true));
    EXPECT_DOUBLE_EQ(kinds_.CallStatic<double>("half", 3.0), 1.5);
    EXPECT_FLOAT_EQ(kinds_.CallStatic<float>("twice", 1.5f), 3.0f);
    EXPECT_EQ(kinds_.CallStatic<std::string>("upper", "abc"), "ABC");
    EXPECT_EQ(kinds_.CallStatic<std::string>("upper", std::string("def")), "DEF");
    EXPECT_EQ(kinds_.CallStatic<std::string>("upper", std::string_view("ghi")), "GHI");
    EXPECT_EQ(kinds_.CallStatic<std::vector<std::string>>("reversed", std::vector<std::string>{"a", "b", "c"}),
              (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(kinds_.CallStatic<std::string>("join", "t", 1, std::int64_t{2}, true, 0.5, 0.25f,
                                             std::vector<std::string>{"x", "y"}),
              "t|1|2|true|0.5|0.25|x,y");
}

TEST_F(JavaCallTest, EmptyOptionalTextIsJavaNullAndNullResultsAreTold) {
    EXPECT_EQ(kinds_.CallStatic<std::string>("upper", std::optional<std::string>{}), "<null>");
    EXPECT_EQ(kinds_.CallStatic<std::string>("upper", std::nullopt), "<null>");
    EXPECT_EQ(kinds_.CallStatic<std::string>("upper", std::optional<std::string>{"x"}), "X");
    EXPECT_EQ(kinds_.CallStatic<std::optional<std::string>>("echo", std::nullopt), std::nullopt);
    EXPECT_EQ(kinds_.CallStatic<std::optional<std::string>>("echo", ""), std::optional<std::string>(""));
    EXPECT_TRUE(kinds_.CallStatic<bool>("isNull", nullptr));
    EXPECT_TRUE(kinds_.CallStatic<bool>("isNull", JavaObject()));
    EXPECT_EQ(kinds_.CallStatic<std::vector<std::string>>("withNull"), (std::vector<std::string>{"x", ""}));
}

TEST_F(JavaCallTest, TextsCrossAsUtf16SoEmojiAndNulArriveIntact) {
    const std::string text("a\0b\xF0\x9F\x98\x80", 7);  // a, NUL, b, U+1F600
    EXPECT_EQ(kinds_.CallStatic<std::int32_t>("length", text), 5);  // UTF-16 units: the emoji is a pair
    EXPECT_EQ(kinds_.CallStatic<std::int32_t>("codePoint", text, 1), 0);
    EXPECT_EQ(kinds_.CallStatic<std::int32_t>("codePoint", text, 3), 0x1F600);
    EXPECT_EQ(kinds_.CallStatic<std::string>("emojiAndNul"), text);
    EXPECT_EQ(kinds_.CallStatic<std::string>("echo", text), text);
    EXPECT_EQ(kinds_.CallStatic<std::vector<std::string>>("reversed", std::vector<std::string>{text, "\xC3\xA9"}),
              (std::vector<std::string>{"\xC3\xA9", text}));
}

TEST_F(JavaCallTest, StaticFieldsReadAndWrite) {
    EXPECT_EQ(kinds_.GetStatic<std::int32_t>("staticInt"), 7);
    EXPECT_EQ(kinds_.GetStatic<std::int64_t>("staticLong"), std::int64_t{1} << 40);
    EXPECT_TRUE(kinds_.GetStatic<bool>("staticBool"));
    EXPECT_DOUBLE_EQ(kinds_.GetStatic<double>("staticDouble"), 2.5);
    EXPECT_FLOAT_EQ(kinds_.GetStatic<float>("staticFloat"), 1.25f);
    EXPECT_EQ(kinds_.GetStatic<std::string>("staticText"), "static text");
    EXPECT_EQ(kinds_.GetStatic<std::optional<std::string>>("staticNull"), std::nullopt);
    EXPECT_EQ(kinds_.GetStatic<std::vector<std::string>>("staticTexts"), (std::vector<std::string>{"a", "b"}));
    // Object-typed fields of a declared type the caller does not name.
    EXPECT_EQ(kinds_.GetStatic<JavaObject>("SHARED").Get<std::string>("label"), "shared");
    EXPECT_EQ(kinds_.GetStatic<JavaObject>("staticSequence").ToString(), "sequence");

    kinds_.SetStatic("staticInt", 42);
    kinds_.SetStatic("staticText", "written \xF0\x9F\x98\x80");
    kinds_.SetStatic("staticNull", std::optional<std::string>("now set"));
    kinds_.SetStatic("staticSequence", JavaObject("java.lang.StringBuilder", "built"));
    EXPECT_EQ(kinds_.GetStatic<std::int32_t>("staticInt"), 42);
    EXPECT_EQ(kinds_.GetStatic<std::string>("staticText"), "written \xF0\x9F\x98\x80");
    EXPECT_EQ(kinds_.GetStatic<std::string>("staticNull"), "now set");
    EXPECT_EQ(kinds_.GetStatic<JavaObject>("staticSequence").ClassName(), "java.lang.StringBuilder");
    // A value the field's type cannot hold is refused before it reaches the JVM.
    EXPECT_THROW(kinds_.SetStatic("staticSequence", JavaObject("java.lang.Object")), JavaMemberNotFound);
}

TEST_F(JavaCallTest, ObjectsAreConstructedByArgumentsAndCalledThroughInstanceMembers) {
    JavaObject labelled("bridgetest.Kinds", "lbl", 4);
    EXPECT_EQ(labelled.ClassName(), "bridgetest.Kinds");
    EXPECT_EQ(labelled.Call<std::string>("describeSelf", "p:"), "p:lbl#4");
    EXPECT_EQ(labelled.Get<std::string>("label"), "lbl");
    labelled.Set("number", 9);
    EXPECT_EQ(labelled.Get<std::int32_t>("number"), 9);
    labelled.Call("note", "first");
    labelled.Call<void>("note", "second");
    EXPECT_EQ(labelled.Call<std::int32_t>("noted"), 2);

    EXPECT_EQ(JavaObject("bridgetest.Kinds").Get<std::string>("label"), "default");
    JavaObject fromArray("bridgetest.Kinds", std::vector<std::string>{"a", "b"});
    EXPECT_EQ(fromArray.Get<std::string>("label"), "a+b");
    EXPECT_EQ(kinds_.New(std::vector<std::string>{"c"}).Get<std::int32_t>("number"), 1);

    JavaObject copy = labelled.Call<JavaObject>("copyWith", 5);
    EXPECT_EQ(copy.Call<std::string>("describeSelf", ""), "lbl#5");
    EXPECT_FALSE(labelled.Call<bool>("sameAs", copy));
    EXPECT_TRUE(labelled.Call<bool>("sameAs", labelled));
    JavaObject alias = labelled;  // a second global reference to the same object
    EXPECT_TRUE(alias.IsSameObject(labelled));

    // A result typed by a superclass or interface of what the method declares.
    JavaObject builder("java.lang.StringBuilder", "ab");
    EXPECT_EQ(builder.Call<JavaObject>("append", "c").ToString(), "abc");
    EXPECT_TRUE(builder.IsInstanceOf("java.lang.CharSequence"));
    EXPECT_FALSE(builder.IsInstanceOf("java.lang.Number"));
}

TEST_F(JavaCallTest, OverloadsAreChosenByTheArgumentsKinds) {
    EXPECT_EQ(kinds_.CallStatic<std::string>("describe", 5), "int:5");
    EXPECT_EQ(kinds_.CallStatic<std::string>("describe", std::int64_t{5}), "long:5");
    EXPECT_EQ(kinds_.CallStatic<std::string>("describe", "s"), "String:s");
    EXPECT_EQ(kinds_.CallStatic<std::string>("describe", JavaObject("java.lang.StringBuilder", "sb")),
              "CharSequence:sb");
    JavaObject list = kinds_.CallStatic<JavaObject>("makeList", "a", "b");
    EXPECT_EQ(kinds_.CallStatic<std::string>("describe", list), "Object:[a, b]");
    EXPECT_EQ(kinds_.CallStatic<std::int32_t>("sizeOf", list), 2);
    // JavaValue arguments pass what they hold.
    EXPECT_EQ(kinds_.CallStatic<std::string>("describe", JavaValue(7)), "int:7");
    EXPECT_EQ(kinds_.CallStatic<std::string>("describe", JavaValue("v")), "String:v");
}

TEST_F(JavaCallTest, JavaExceptionBecomesCppExceptionAndLeavesNothingPending) {
    try {
        kinds_.CallStatic("fail", "boom");
        FAIL() << "no exception";
    } catch (const JavaException& e) {
        EXPECT_EQ(e.JavaClassName(), "java.lang.IllegalStateException");
        EXPECT_EQ(e.JavaMessage(), "boom");
        EXPECT_STREQ(e.what(), "java.lang.IllegalStateException: boom");
        EXPECT_NE(e.JavaStackTrace().find("bridgetest.Kinds.fail"), std::string::npos) << e.JavaStackTrace();
    }
    EXPECT_EQ(kinds_.CallStatic<std::int32_t>("addInts", 1, 1), 2);  // the JVM carries no pending exception

    try {
        kinds_.CallStatic<std::int32_t>("failChecked");
        FAIL() << "no exception";
    } catch (const JavaException& e) {
        EXPECT_EQ(e.JavaClassName(), "java.io.IOException");
        EXPECT_EQ(e.JavaMessage(), "disk gone");
    }
    try {
        JavaObject("java.lang.Integer", "not a number");
        FAIL() << "no exception";
    } catch (const JavaException& e) {
        EXPECT_EQ(e.JavaClassName(), "java.lang.NumberFormatException");
    }
    EXPECT_EQ(JavaObject("java.lang.Integer", "12").Call<std::int32_t>("intValue"), 12);

    // A method that exists and throws a reflective "not found" of its own is a Java exception, not a missing member.
    try {
        kinds_.CallStatic<std::string>("lookUp", "absent");
        FAIL() << "no exception";
    } catch (const JavaException& e) {
        EXPECT_EQ(e.JavaClassName(), "java.lang.NoSuchMethodException");
        EXPECT_NE(e.JavaMessage().find("absent"), std::string::npos) << e.JavaMessage();
    } catch (const JavaError& e) {
        ADD_FAILURE() << "not a JavaException: " << e.what();
    }
}

TEST_F(JavaCallTest, MissingClassesAndMembersGiveClearErrors) {
    try {
        JavaClass("no.such.Clazz");
        FAIL() << "no exception";
    } catch (const JavaClassNotFound& e) {
        EXPECT_STREQ(e.what(), "Java class not found: no.such.Clazz");
        EXPECT_EQ(e.ClassName(), "no.such.Clazz");
    }
    EXPECT_THROW(JavaObject("no.such.Clazz", 1), JavaClassNotFound);

    auto messageOf = [](auto&& call) -> std::string {
        try {
            call();
        } catch (const JavaMemberNotFound& e) {
            return e.what();
        }
        return "(no JavaMemberNotFound)";
    };
    std::string missing = messageOf([&] { kinds_.CallStatic<std::int32_t>("nope", 1); });
    EXPECT_NE(missing.find("bridgetest.Kinds.nope(int)"), std::string::npos) << missing;
    std::string wrongArgs = messageOf([&] { kinds_.CallStatic<std::int32_t>("addInts", "a", "b"); });
    EXPECT_NE(wrongArgs.find("addInts(String, String)"), std::string::npos) << wrongArgs;
    EXPECT_NE(wrongArgs.find("candidates: public static int bridgetest.Kinds.addInts(int,int)"), std::string::npos)
        << wrongArgs;
    std::string instanceAsStatic = messageOf([&] { kinds_.CallStatic<std::string>("label"); });
    EXPECT_NE(instanceAsStatic.find("static"), std::string::npos) << instanceAsStatic;
    std::string wrongResult = messageOf([&] { kinds_.CallStatic<std::string>("addInts", 1, 2); });
    EXPECT_NE(wrongResult.find("String bridgetest.Kinds.addInts(int, int)"), std::string::npos) << wrongResult;
    std::string ctor = messageOf([&] { JavaObject("bridgetest.Kinds", true); });
    EXPECT_NE(ctor.find("Java constructor not found: bridgetest.Kinds(boolean)"), std::string::npos) << ctor;
    std::string field = messageOf([&] { kinds_.GetStatic<std::int32_t>("noSuchField"); });
    EXPECT_NE(field.find("Java field not found: static bridgetest.Kinds.noSuchField"), std::string::npos) << field;
    std::string fieldType = messageOf([&] { kinds_.GetStatic<std::int32_t>("staticText"); });
    EXPECT_NE(fieldType.find("staticText is of type java.lang.String, not int"), std::string::npos) << fieldType;

    EXPECT_EQ(kinds_.CallStatic<std::int32_t>("addInts", 2, 2), 4);  // lookups failed cleanly
}

TEST_F(JavaCallTest, NullAndDisposedHandlesRefuseCalls) {
    JavaObject none;
    EXPECT_THROW(none.Call<std::int32_t>("hashCode"), JavaError);
    EXPECT_EQ(none.ToString(), "null");

    JavaObject object("bridgetest.Kinds");
    object.Dispose();
    EXPECT_TRUE(object.IsNull());
    EXPECT_THROW(object.Get<std::string>("label"), JavaError);

    JavaClass cls("bridgetest.Kinds");
    JavaClass other = cls;
    cls.Dispose();
    try {
        cls.CallStatic<std::int32_t>("addInts", 1, 2);
        FAIL() << "no exception";
    } catch (const JavaError& e) {
        EXPECT_NE(std::string(e.what()).find("disposed"), std::string::npos) << e.what();
    }
    EXPECT_EQ(other.CallStatic<std::int32_t>("addInts", 1, 2), 3);  // copies keep their own reference
}

}  // namespace
