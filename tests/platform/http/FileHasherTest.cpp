#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "HttpTestUtil.h"
#include "common/Digest.h"
#include "platform/http/FileHasher.h"

using platform::http::detail::FileHasher;

namespace {

// Appends bytes [from, to) of the text to the file and tells the hasher.
void Append(const std::filesystem::path& file, const std::string& text, std::size_t from, std::size_t to,
            FileHasher& hasher) {
    std::ofstream out(file, std::ios::binary | std::ios::app);
    out.write(text.data() + from, static_cast<std::streamsize>(to - from));
    out.close();
    hasher.Written(static_cast<std::int64_t>(to));
}

// Finish on another thread, so a hasher that never returns fails the test instead of hanging it.
std::optional<std::string> FinishWithin(FileHasher& hasher, std::int64_t total, std::chrono::seconds limit) {
    auto done = std::async(std::launch::async, [&] { return hasher.Finish(total); });
    if (done.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "Finish did not return";
        std::abort();  // the hasher thread cannot be abandoned safely
    }
    return done.get();
}

TEST(FileHasher, FollowsTheFileAsItGrowsAndFinishesWhenItHasCaughtUp) {
    httptest::TempDir tmp;
    const auto file = tmp.Path() / "body.bin";
    const std::string text = testsupport::PatternBytes(3 * FileHasher::kStep + 777);
    httptest::WriteFile(file, "");
    struct Case {
        const char* name;
        std::size_t firstPart;  // written before the hasher has had time to catch up
    } cases[] = {
        {"caught up with everything, waiting", text.size()},
        {"caught up with a part, the rest left unannounced", FileHasher::kStep / 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::resize_file(file, 0);
        FileHasher hasher(file.string());
        Append(file, text, 0, c.firstPart, hasher);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (c.firstPart < text.size()) Append(file, text, c.firstPart, text.size(), hasher);
        EXPECT_EQ(FinishWithin(hasher, static_cast<std::int64_t>(text.size()), std::chrono::seconds(10)),
                  common::Sha256::OfBytes(text));
    }
}

TEST(FileHasher, AFileThatCannotBeReadBackGivesNoDigest) {
    httptest::TempDir tmp;
    const auto file = tmp.Path() / "short.bin";
    httptest::WriteFile(file, "abc");
    FileHasher shorter(file.string());
    EXPECT_EQ(FinishWithin(shorter, 10, std::chrono::seconds(10)), std::nullopt);  // announced past the end
    FileHasher missing((tmp.Path() / "missing.bin").string());
    EXPECT_EQ(FinishWithin(missing, 3, std::chrono::seconds(10)), std::nullopt);
}

}  // namespace
