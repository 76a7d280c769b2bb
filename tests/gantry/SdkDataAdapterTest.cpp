/*
 * Exercises the keyed data store through typed reads and overwrites, from one thread and from
 * several. Every test starts from the five entries made in SetUp and also watches the log, because
 * a read of the wrong type returns an empty result and shows the failure as an error line.
 * TakeErrors() empties the log, so a group of reads is checked against its own errors.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/LogCapture.h"
#include "gantry/SdkDataAdapter.h"

using foundation::Value;

using testsupport::LogCapture;

namespace {
const std::string kError = "SDK Get Data Error! Key:";

class SdkDataAdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        data.Set("RoleId", "r-1");
        // The explicit std::int64_t fixes the stored type; Get compares the requested type with it
        // and does not convert between widths.
        data.Set("RoleCreateTime", std::int64_t{1'700'000'000'000});
        // A plain int is stored as a 32-bit entry, so Level reads as 7 through std::int32_t but as
        // 0, with an error line, through std::int64_t.
        data.Set("Level", 7);
        data.Set("Nothing", nullptr);
        data.Set("Flag", true);
    }
    // The error lines written since the last call.
    std::vector<std::string> TakeErrors() {
        std::vector<std::string> errors;
        for (const auto& [type, text, stack] : log.Lines())
            if (type == engine::LogType::Error) errors.push_back(text);
        log.Clear();
        return errors;
    }

    LogCapture log;
    SdkDataAdapter data;
};
}  // namespace

TEST_F(SdkDataAdapterTest, GetTableOfMissingRightWrongAndNoneEntries) {
    using Errors = std::vector<std::string>;

    // Missing key: empty result, silent.
    EXPECT_EQ(data.Get<std::string>("Missing"), std::nullopt);
    EXPECT_EQ(data.Get<std::int64_t>("Missing"), 0);
    EXPECT_EQ(data.Get<bool>("Missing"), false);
    EXPECT_TRUE(data.Get<Value>("Missing").IsNone());
    EXPECT_EQ(TakeErrors(), Errors{});

    // Right type.
    EXPECT_EQ(data.Get<std::string>("RoleId"), "r-1");
    EXPECT_EQ(data.Get<std::int64_t>("RoleCreateTime"), 1'700'000'000'000);
    // long long must work as well as std::int64_t, since the two are distinct types on platforms
    // where std::int64_t is long.
    EXPECT_EQ(data.Get<long long>("RoleCreateTime"), 1'700'000'000'000);
    EXPECT_EQ(data.Get<std::int32_t>("Level"), 7);
    EXPECT_EQ(data.Get<bool>("Flag"), true);
    EXPECT_EQ(TakeErrors(), Errors{});

    // None for an object type: none, silent.
    EXPECT_EQ(data.Get<std::string>("Nothing"), std::nullopt);
    EXPECT_EQ(data.Get<Value::Json>("Nothing"), std::nullopt);
    EXPECT_EQ(TakeErrors(), Errors{});

    // Wrong type, or none for a number: the error line and the empty result.
    EXPECT_EQ(data.Get<std::string>("RoleCreateTime"), std::nullopt);
    EXPECT_EQ(TakeErrors(), Errors{kError + "RoleCreateTime"});
    EXPECT_EQ(data.Get<std::int64_t>("Nothing"), 0);
    EXPECT_EQ(TakeErrors(), Errors{kError + "Nothing"});
    EXPECT_EQ(data.Get<std::int64_t>("Level"), 0);  // a 32-bit entry is not a 64-bit one
    EXPECT_EQ(data.Get<double>("RoleId"), 0.0);
    // Two failed reads came before this call, so it expects two lines, in the order of the reads.
    EXPECT_EQ(TakeErrors(), (Errors{kError + "Level", kError + "RoleId"}));

    // Value reads whatever is stored, silently.
    EXPECT_EQ(data.Get<Value>("RoleCreateTime"), Value(std::int64_t{1'700'000'000'000}));
    EXPECT_EQ(TakeErrors(), Errors{});
}

TEST_F(SdkDataAdapterTest, SetReplacesAndKeysDifferingInCaseAreSeparate) {
    data.Set("RoleId", "r-2");
    data.Set("roleid", "lower");
    data.Set("ROLEID", 3);
    EXPECT_EQ(data.Get<std::string>("RoleId"), "r-2");
    EXPECT_EQ(data.Get<std::string>("roleid"), "lower");
    EXPECT_EQ(data.Get<std::int32_t>("ROLEID"), 3);
    // "Roleid" matches none of the three stored spellings, so it is a missing key and stays
    // silent.
    EXPECT_EQ(data.Get<std::string>("Roleid"), std::nullopt);
    data.Set("RoleId", std::int64_t{5});  // replacing may change the type
    EXPECT_EQ(data.Get<std::int64_t>("RoleId"), 5);
    EXPECT_TRUE(log.Lines().empty());
}

TEST_F(SdkDataAdapterTest, ConcurrentWritersAndAMainThreadReader) {
    constexpr int kWriters = 4;
    constexpr int kPerWriter = 2000;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            for (int i = 0; i < kPerWriter; ++i) {
                data.Set("k" + std::to_string(w) + "-" + std::to_string(i), i);
                // All writers overwrite this one key while the main thread reads it; the numbered
                // keys above are written once each.
                data.Set("PushToken", "token-" + std::to_string(w) + "-" + std::to_string(i));
            }
            --running;
        });
    std::set<std::string> seen;
    int reads = 0;
    // The second condition guarantees at least 100 reads even if the writers finish before the
    // loop starts.
    while (running.load() > 0 || reads < 100) {
        auto token = data.Get<std::string>("PushToken");
        // The token is absent until the first writer has stored it.
        if (token) seen.insert(*token);
        (void)data.Get<std::int32_t>("k0-" + std::to_string(reads % kPerWriter));
        ++reads;
    }
    // The joins come before the first ASSERT, which returns on failure; destroying a thread that
    // is still joinable would end the process.
    for (auto& t : writers) t.join();
    // rfind with position 0 tests for a prefix, so a value torn by a concurrent write would show
    // up here.
    for (const auto& token : seen) ASSERT_EQ(token.rfind("token-", 0), 0u) << token;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kPerWriter; ++i)
            ASSERT_EQ(data.Get<std::int32_t>("k" + std::to_string(w) + "-" + std::to_string(i)), i);
    EXPECT_EQ(data.Get<std::string>("PushToken")->rfind("token-", 0), 0u);
    // Reads of k0 keys not yet written are missing-key reads, so they add nothing to the log.
    EXPECT_TRUE(log.Lines().empty());
}
