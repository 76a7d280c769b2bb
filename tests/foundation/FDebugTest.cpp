/*
 * Drives the static FDebug logging calls and checks where their text ends up: in the engine log,
 * read back through LogCapture, or in the OnLog, OnWarning and OnError hooks. The level and length
 * cap given to Init, and the hooks, are static and outlive a test, so the tests call Init before
 * they log. Expected texts then pin the routing table, the cut length, the text form of objects,
 * the format calls and the assertion prefix. The last test changes the hooks and the level while
 * other threads are logging.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "support/LogCapture.h"
#include "foundation/FDebug.h"

namespace {

using engine::LogType;

// Keeps hook texts in one list per hook. The hooks hold lambdas that point at this object, so it
// must stay where it was built, and the destructor must clear them before the lists go away.
struct Hooks {
    std::vector<std::string> log, warning, error;
    Hooks() {
        FDebug::OnLog = [this](const std::string& t) { log.push_back(t); };
        FDebug::OnWarning = [this](const std::string& t) { warning.push_back(t); };
        FDebug::OnError = [this](const std::string& t) { error.push_back(t); };
    }
    ~Hooks() {
        FDebug::OnLog = nullptr;
        FDebug::OnWarning = nullptr;
        FDebug::OnError = nullptr;
    }
};

// An object whose text form comes from its ToString member; it is logged by pointer and as a
// format argument.
struct Thing {
    std::string ToString() const { return "thing!"; }
};

class FDebugTest : public ::testing::Test {
protected:
    // Turning the console off does not starve LogCapture: the routing test still reads the lines
    // through it.
    void SetUp() override { engine::Log::SetConsoleEnabled(false); }
};

// Where each operation's line goes at each level: 'c' console (engine log), 'h' hook, '-' nowhere.
TEST_F(FDebugTest, RoutesEachOperationByLevel) {
    struct Case {
        int level;
        const char* expect;  // Log, Warning, Error, failed Assert, LogAssertion
    };
    // Reading one row: level 1 is "hcc--", so Log goes to its hook, Warning and Error go to the
    // engine log, and both assertions vanish.
    const Case cases[] = {
        {0, "ccc--"}, {1, "hcc--"}, {2, "hhc--"}, {3, "hhhhh"},
        {4, "hhhhh"}, {-1, "hhhhh"}, {1000, "hhhhh"},  // outside the enumeration: as None
    };
    for (const Case& c : cases) {
        // Built anew for each case, so lines from one level cannot count towards the next.
        testsupport::LogCapture rec;
        Hooks hooks;
        FDebug::Init(static_cast<FLogLevel>(c.level), 1000);
        FDebug::Log("L");
        FDebug::LogWarning("W");
        FDebug::LogError("E");
        FDebug::Assert(false, "A");
        FDebug::LogAssertion("X");
        // One character per operation, in the order of the expect string. For errors just the
        // first hook entry is compared, because at level 3 the same list also holds the two
        // assertion lines. A line that went both ways would still read 'c' here; the total below
        // catches it.
        const std::string where{
            rec.Texts(LogType::Log) == std::vector<std::string>{"L"} ? 'c' : (hooks.log == std::vector<std::string>{"L"} ? 'h' : '-'),
            rec.Texts(LogType::Warning) == std::vector<std::string>{"W"} ? 'c' : (hooks.warning == std::vector<std::string>{"W"} ? 'h' : '-'),
            rec.Texts(LogType::Error) == std::vector<std::string>{"E"} ? 'c' : (!hooks.error.empty() && hooks.error[0] == "E" ? 'h' : '-'),
            std::count(hooks.error.begin(), hooks.error.end(), "Assert failed: A") == 1 ? 'h' : '-',
            std::count(hooks.error.begin(), hooks.error.end(), "Assert failed: X") == 1 ? 'h' : '-',
        };
        EXPECT_EQ(where, c.expect) << "level " << c.level;
        // Nothing goes both ways, and assertions never reach the console.
        EXPECT_EQ(rec.Lines().size() + hooks.log.size() + hooks.warning.size() + hooks.error.size(), 5u - std::count(where.begin(), where.end(), '-'))
            << "level " << c.level;
    }
}

TEST_F(FDebugTest, CutsObjectMessagesButNeverFormattedOrTextAssertions) {
    Hooks hooks;
    const std::string k1000(1000, 'k');
    const std::string k1001(1001, 'k');
    FDebug::Init(FLogLevel::None, 1000);
    // A text of exactly the cap's length passes whole; the one with 1001 characters loses its
    // last.
    FDebug::Log(k1000);
    FDebug::Log(k1001);
    FDebug::LogFormat("{0}", k1001);
    FDebug::Assert(false, k1001);
    FDebug::Assert(false, std::optional<std::string>(k1001));  // an object message: cut
    ASSERT_EQ(hooks.log.size(), 3u);
    EXPECT_EQ(hooks.log[0], k1000);
    EXPECT_EQ(hooks.log[1], k1000);
    EXPECT_EQ(hooks.log[2], k1001);
    ASSERT_EQ(hooks.error.size(), 2u);
    EXPECT_EQ(hooks.error[0], "Assert failed: " + k1001);
    // The prefix is not counted against the cap: 1000 characters of the message remain after it.
    EXPECT_EQ(hooks.error[1], "Assert failed: " + k1000);

    // A cap of zero or below means no cut at all, not an empty text.
    for (int cap : {0, -1}) {
        hooks.log.clear();
        FDebug::Init(FLogLevel::None, cap);
        FDebug::Log(k1001);
        EXPECT_EQ(hooks.log.at(0), k1001) << cap;
    }
}

TEST_F(FDebugTest, CutCountsUtf16UnitsAndAppliesToTheConsoleToo) {
    testsupport::LogCapture rec;
    // Verbose sends both calls to the engine log, so this cut is checked without hooks.
    FDebug::Init(FLogLevel::Verbose, 3);
    FDebug::Log("\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD");  // four one-unit characters, 12 bytes
    FDebug::LogWarning("ab\xF0\x9F\x98\x80");                            // "ab" + a pair: cut inside the pair
    ASSERT_EQ(rec.Lines().size(), 2u);
    EXPECT_EQ(rec.Lines()[0].text, "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8\xAD");
    // "ab" plus a surrogate pair is four units. Cutting at three leaves half a pair, which has no
    // UTF-8 form and comes out as U+FFFD.
    EXPECT_EQ(rec.Lines()[1].text, "ab\xEF\xBF\xBD");
}

TEST_F(FDebugTest, TextFormsOfObjects) {
    Hooks hooks;
    FDebug::Init(FLogLevel::None);
    const Thing thing;
    const Thing* none = nullptr;
    FDebug::Log(nullptr);
    FDebug::Log(none);
    FDebug::Log(&thing);
    FDebug::Log(std::optional<int>());
    FDebug::Log(true);
    FDebug::Log(42);
    FDebug::Log(std::runtime_error("boom"));
    FDebug::Log(LogType::Warning);    // an enum with a text form: its name
    FDebug::Log(FLogLevel::Error);    // without one: its number
    FDebug::LogFormat("{0}/{1}", LogType::Exception, FLogLevel::None);
    // Null pointers and an empty optional give an empty line, not a skipped one, so the list has
    // one entry per call. The numbers also pin the enumeration: Error is 2 and None is 3.
    EXPECT_EQ(hooks.log, (std::vector<std::string>{"", "", "thing!", "", "True", "42", "std::runtime_error: boom",
                                                   "Warning", "2", "Exception/3"}));
}

TEST_F(FDebugTest, CompositeFormatsUsePositionalArguments) {
    Hooks hooks;
    FDebug::Init(FLogLevel::None);
    FDebug::LogFormat("{1}-{0}-{1}", "a", 2);
    // A format specification after the index is honoured, so 1.5 becomes 1.50, while Thing still
    // goes through ToString.
    FDebug::LogWarningFormat("{0} {1:.2f}", Thing{}, 1.5);
    FDebug::LogErrorFormat("flag={0}", false);
    // A true condition must leave no entry, or the error list below would have four.
    FDebug::AssertFormat(true, "{0}", 1);
    FDebug::AssertFormat(false, "n={0}", 7);
    FDebug::LogAssertionFormat("{0}", "x");
    EXPECT_EQ(hooks.log, std::vector<std::string>{"2-a-2"});
    EXPECT_EQ(hooks.warning, std::vector<std::string>{"thing! 1.50"});
    EXPECT_EQ(hooks.error, (std::vector<std::string>{"flag=False", "Assert failed: n=7", "Assert failed: x"}));
    // A missing argument is the caller's error.
    EXPECT_THROW(FDebug::LogFormat("{1}", "only one"), fmt::format_error);
}

TEST_F(FDebugTest, AssertionsWithATrueConditionOrBelowNoneAreSilent) {
    Hooks hooks;
    testsupport::LogCapture rec;
    for (FLogLevel level : {FLogLevel::Verbose, FLogLevel::Warning, FLogLevel::Error}) {
        FDebug::Init(level);
        FDebug::Assert(false);
        FDebug::Assert(false, "m");
        FDebug::AssertFormat(false, "{0}", 1);
        FDebug::LogAssertion("m");
    }
    FDebug::Init(FLogLevel::None);
    FDebug::Assert(true);
    FDebug::Assert(true, "m");
    FDebug::Assert(false);
    EXPECT_TRUE(rec.Lines().empty());
    // Without a message the text is the bare prefix with no colon. A single entry also shows that
    // the loop's twelve calls left nothing.
    EXPECT_EQ(hooks.error, std::vector<std::string>{"Assert failed"});
}

TEST_F(FDebugTest, NoneWithEmptyHooksIsSilentAndHookErrorsReachTheCaller) {
    testsupport::LogCapture rec;
    FDebug::Init(FLogLevel::None);
    FDebug::Log("x");
    FDebug::LogWarning("x");
    FDebug::LogError("x");
    FDebug::LogAssertion("x");
    EXPECT_TRUE(rec.Lines().empty());
    // An exception from a hook is not swallowed by FDebug. No Hooks object guards this test, so
    // the hook is cleared by hand afterwards.
    FDebug::OnError = [](const std::string&) { throw std::logic_error("hook failed"); };
    EXPECT_THROW(FDebug::LogError("x"), std::logic_error);
    FDebug::OnError = nullptr;
}

TEST_F(FDebugTest, HooksAndLevelMayChangeWhileOtherThreadsLog) {
    std::atomic<bool> stop{false};
    std::atomic<long> calls{0};
    FDebug::Init(FLogLevel::None);
    std::vector<std::thread> loggers;
    for (int t = 0; t < 4; ++t) {
        loggers.emplace_back([&] {
            while (!stop) FDebug::LogWarning("w");
        });
    }
    for (int i = 0; i < 2000; ++i) {
        FDebug::OnWarning = [&](const std::string& text) {
            if (text == "w") ++calls;
        };
        FDebug::OnWarning = nullptr;
        // Both levels send warnings to the hook, so the loggers keep reading it while it is being
        // swapped.
        FDebug::Init(i % 2 ? FLogLevel::None : FLogLevel::Error);
    }
    FDebug::OnWarning = [&](const std::string&) { ++calls; };
    // Waiting for 100 further calls shows that the loggers are still running and see the newly set
    // hook.
    const long before = calls;
    while (calls < before + 100) std::this_thread::yield();
    stop = true;
    // The threads use stop by reference, so they must end before it goes out of scope.
    for (auto& t : loggers) t.join();
    SUCCEED();
}

}  // namespace
