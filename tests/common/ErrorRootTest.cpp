#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/Error.h"
#include "engine/Settings.h"
#include "engine/tasks/Cancellation.h"
#include "platform/content/Errors.h"
#include "platform/jni/Errors.h"

namespace {

struct Case {
    std::function<void()> raise;
    std::string fullText;
};

// Every error kind of the client, thrown as its users throw it.
const std::vector<Case>& Cases() {
    static const std::vector<Case> cases = {
        {[] { throw platform::content::ContentError("bundle 'a' failed"); }, "ContentError: bundle 'a' failed"},
        {[] { throw platform::content::FormatError("bad catalog"); }, "FormatError: bad catalog"},
        {[] { throw platform::content::InvalidHandleError(); },
         "InvalidHandleError: Attempting to use an invalid operation handle"},
        {[] { throw platform::jni::JavaError("no JVM"); }, "JavaError: no JVM"},
        {[] { throw platform::jni::JavaClassNotFound("a.B"); }, "JavaClassNotFound: Java class not found: a.B"},
        {[] { throw platform::jni::JavaMemberNotFound("no m(I)V"); }, "JavaMemberNotFound: no m(I)V"},
        {[] { throw platform::jni::JavaException("java.lang.IllegalStateException", "late", ""); },
         "JavaException: java.lang.IllegalStateException: late"},
        {[] { throw engine::SettingsError("Asset", "Key", "Asset: Key is not a number"); },
         "SettingsError: Asset: Key is not a number"},
        {[] { throw engine::tasks::OperationCanceled(); }, "OperationCanceled: The operation was canceled."},
        {[] { throw common::IoError("cannot read 'x': Permission denied"); },
         "IoError: cannot read 'x': Permission denied"},
        {[] { throw foundation::InvalidDataError("bad"); }, "InvalidDataError: bad"},
    };
    return cases;
}

TEST(ErrorRoot, OneCatchOfTheRootSeesEveryKindAndFullTextNamesIt) {
    for (const auto& c : Cases()) {
        try {
            c.raise();
            ADD_FAILURE() << "nothing thrown for " << c.fullText;
        } catch (const foundation::Error& e) {
            EXPECT_EQ(foundation::FullText(e), c.fullText);
            EXPECT_EQ(foundation::FullText(std::current_exception()), c.fullText);
        } catch (...) {
            ADD_FAILURE() << "escaped the root: " << c.fullText;
        }
    }
}

TEST(ErrorRoot, WrappedKindsAreNamedInTheChain) {
    std::exception_ptr inner;
    try {
        throw engine::tasks::OperationCanceled();
    } catch (...) {
        inner = std::current_exception();
    }
    foundation::InitializationError outer("start failed", inner);
    EXPECT_EQ(foundation::FullText(outer),
              "InitializationError: start failed ---> OperationCanceled: The operation was canceled.");
    EXPECT_EQ(outer.InnerMessage(), "The operation was canceled.");
}

TEST(ErrorRoot, ExceptionTextOfEveryKindOfExceptionPointer) {
    EXPECT_EQ(common::ExceptionText(nullptr), "");
    EXPECT_EQ(common::ExceptionText(std::make_exception_ptr(std::out_of_range("idx"))), "idx");
    EXPECT_EQ(common::ExceptionText(std::make_exception_ptr(platform::content::FormatError("bad"))), "bad");
    EXPECT_EQ(common::ExceptionText(std::make_exception_ptr(42)), "unknown error");
    EXPECT_EQ(common::ExceptionText(std::make_exception_ptr(42), "non-standard exception"), "non-standard exception");
    EXPECT_EQ(foundation::FullText(std::make_exception_ptr(42)), "unknown error");
}

}  // namespace
