/*
 * Checks how a terminal front end turns a canvas into text and typed lines into button clicks. The
 * first test covers the line formatter alone. The others put pipes in place of the terminal: a
 * test changes the scene or types into one pipe, lets the front end update, and reads from the
 * other pipe what was written. Make has to come first in each of these tests, since it builds the
 * front end from the pipes and components set up by the fixture.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "engine/ui/TerminalFrontEnd.h"
#include "engine/ui/Text.h"
#include "support/FrameTest.h"

using namespace engine;
using namespace engine::ui;

TEST(TerminalLineTest, FormatsTheBarThePercentAndTheDescription) {
    struct Case {
        double fraction;
        const char* description;
        int maxColumns;
        std::string expected;
    };
    // Fractions outside 0 to 1 are clamped and NaN counts as 0. The percent rounds halves to even:
    // 37.5 becomes 38, but 62.5 becomes 62. A column limit of 0 means no limit. Bar, percent and
    // spaces take 32 columns, so a limit of 45 leaves 13: "Resources " plus three dots would fit,
    // and the space before the dots is dropped. Chinese characters count as two columns: four need
    // 8, so limit 40 holds them all, while 39 leaves 7, enough for two and the dots.
    const Case cases[] = {
        {0.25, "Initializing...", 0, "[######------------------]  25% Initializing..."},
        {0, "", 0, "[------------------------]   0%"},
        {1.5, "Done", 0, "[########################] 100% Done"},
        {-1, "x", 0, "[------------------------]   0% x"},
        {std::nan(""), "x", 0, "[------------------------]   0% x"},
        {0.375, "halves go to even", 0, "[#########---------------]  38% halves go to even"},
        {0.625, "", 0, "[###############---------]  62%"},
        {0.5, "Resources downloading(1.54M / 10.24M)", 45, "[############------------]  50% Resources..."},
        {0.5, "检查完毕", 39, "[############------------]  50% 检查..."},
        {0.5, "检查完毕", 40, "[############------------]  50% 检查完毕"},
        {0.5, "fits", 37, "[############------------]  50% fits"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TerminalFrontEnd::FormatProgressLine(c.fraction, c.description, 24, c.maxColumns), c.expected)
            << c.fraction << " " << c.description;
    }
}

namespace {
// A front end whose output and input are pipes, over a canvas with a progress bar and a description.
class TerminalFrontEndTest : public testsupport::FrameTest {
protected:
    TerminalFrontEndTest() : FrameTest(1.0 / 60) {}

    void SetUp() override {
        FrameTest::SetUp();
        // Needed for the log lines expected in the pipe. The live line test switches the console
        // off at its end, so it can't be assumed to be on.
        Log::SetConsoleEnabled(true);
        ASSERT_EQ(::pipe(out_), 0);
        ASSERT_EQ(::pipe(in_), 0);
        ::fcntl(out_[0], F_SETFL, O_NONBLOCK);
        auto& canvasObject = Scenes::CreateObject("Canvas");
        canvas = &canvasObject.Add<Canvas>();
        canvas->SetSize(800, 600);
        fill = &canvasObject.CreateChild("Bar").Add<Image>();
        fill->SetKind(ImageKind::Filled);
        fill->SetFillAmount(0);
        description = &canvasObject.CreateChild("Description").Add<Text>("Initializing...");
    }
    void TearDown() override {
        // The front end goes first, while the components it reads and the descriptors it uses
        // still exist.
        front.reset();
        FrameTest::TearDown();
        for (int fd : {out_[0], out_[1], in_[0], in_[1]})
            if (fd >= 0) ::close(fd);
    }
    // Leaves the front end unstarted. A test then either calls Update itself or calls Start and
    // lets the frame loop drive it.
    void Make(bool live) {
        TerminalOptions options;
        options.outFd = out_[1];
        options.inFd = in_[0];
        options.liveLine = live;
        front = std::make_unique<TerminalFrontEnd>(options);
        front->SetProgressSource(TerminalFrontEnd::FillOf(fill));
        front->SetDescriptionSource(TerminalFrontEnd::TextOf(description));
    }
    // Drains the pipe, so each call returns just what was written since the last one. The read end
    // is non-blocking: on an empty pipe read gives -1 and the loop ends instead of hanging.
    std::string Output() {
        std::string all;
        char buf[4096];
        ssize_t n;
        while ((n = ::read(out_[0], buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        return all;
    }
    // Adds no newline; the caller includes it, which lets a test type half a line.
    void Type(const std::string& text) { ASSERT_EQ(::write(in_[1], text.data(), text.size()), static_cast<ssize_t>(text.size())); }
    // With the only write end closed, the reader sees end of file. The -1 keeps TearDown from
    // closing the same descriptor twice.
    void CloseInput() {
        ::close(in_[1]);
        in_[1] = -1;
    }
    // A consent form: a text and three buttons, each clicked into `clicks`.
    SceneObject& AddForm(const std::string& name) {
        auto& form = canvas->Owner().CreateChild(name);
        form.CreateChild("Body").Add<Text>("Please accept the terms to continue.");
        for (const char* label : {"Accept", "Privacy Policy", "Terms of Service"}) {
            // The object is named "AcceptBtn" while its child text says "Accept", so a prompt
            // showing "Accept" must have taken it from the label.
            auto& b = form.CreateChild(std::string(label) + "Btn");
            b.CreateChild("Label").Add<Text>(label);
            b.Add<Button>().AddClickListener([this, label] { clicks.emplace_back(label); });
        }
        return form;
    }
    static std::size_t Count(const std::string& haystack, const std::string& needle) {
        std::size_t n = 0;
        for (auto p = haystack.find(needle); p != std::string::npos; p = haystack.find(needle, p + 1)) ++n;
        return n;
    }

    Canvas* canvas = nullptr;
    Image* fill = nullptr;
    Text* description = nullptr;
    std::unique_ptr<TerminalFrontEnd> front;
    std::vector<std::string> clicks;
    int out_[2] = {-1, -1};
    int in_[2] = {-1, -1};
};
}  // namespace

TEST_F(TerminalFrontEndTest, WithoutATerminalALineIsPrintedOnlyForNewTextOrFivePercentMoves) {
    Make(false);
    struct Step {
        float fill;
        const char* text;
        bool printed;
    };
    // Moves are measured from the last printed line, not from the previous step. After 0.05 is
    // printed, 0.09 is 4 points away and stays silent, and 0.10 is 5 and prints. Going back, 0.06
    // is 4 points below 0.10 and silent, and 0.04 is 6 below and prints. New text prints even at
    // an unchanged fill.
    const Step steps[] = {
        {0.00f, "Initializing...", true},  {0.03f, "Initializing...", false}, {0.044f, "Initializing...", false},
        {0.05f, "Initializing...", true},  {0.05f, "Downloading", true},      {0.09f, "Downloading", false},
        {0.10f, "Downloading", true},      {0.06f, "Downloading", false},     {0.04f, "Downloading", true},
    };
    for (const auto& s : steps) {
        fill->SetFillAmount(s.fill);
        description->SetText(s.text);
        front->Update();
        std::string out = Output();
        EXPECT_EQ(!out.empty(), s.printed) << s.fill << " " << s.text << ": " << out;
        if (s.printed) {
            EXPECT_EQ(out, TerminalFrontEnd::FormatProgressLine(s.fill, s.text, 24) + "\n");
        }
    }
}

TEST_F(TerminalFrontEndTest, TheLiveLineIsRedrawnInPlaceAndLogLinesGoAboveIt) {
    Make(true);
    front->Start();
    fill->SetFillAmount(0.25f);
    FrameLoop::Instance().Tick();
    const std::string line = TerminalFrontEnd::FormatProgressLine(0.25, "Initializing...", 24, 79);
    // The carriage return goes back to the first column, and the escape sequence clears what a
    // longer earlier line may have left to the right. There is no newline, so the next draw lands
    // on the same row.
    EXPECT_EQ(Output(), "\r" + line + "\x1b[K");
    FrameLoop::Instance().Tick();
    EXPECT_EQ(Output(), "");  // unchanged: nothing redrawn

    Log::Info("content system ready");
    // Comes without a tick: the log call itself clears the row, writes its line with a newline and
    // draws the progress line again below it.
    EXPECT_EQ(Output(), "\r\x1b[2K[Log] content system ready\n" + line);

    description->SetText("Resources downloading(1.54M / 10.24M)");
    FrameLoop::Instance().Tick();
    // The line is 32 + 37 = 69 columns long, under the limit of 79, so the description appears
    // uncut.
    EXPECT_EQ(Output(), "\r" + TerminalFrontEnd::FormatProgressLine(0.25, "Resources downloading(1.54M / 10.24M)", 24, 79) + "\x1b[K");

    front->Stop();
    // Stop ends the open line, so whatever is printed next starts on a row of its own.
    EXPECT_EQ(Output(), "\n");
    Log::SetConsoleEnabled(false);  // the default console writer is back (stderr); keep the test output clean
    Log::Info("after stop");
    EXPECT_EQ(Output(), "");
}

TEST_F(TerminalFrontEndTest, TypedAnswersClickTheButtonsOfTheOpenForm) {
    Make(false);
    AddForm("LocalPrivacyForm");
    front->Update();
    std::string prompt = Output();
    EXPECT_NE(prompt.find("== LocalPrivacyForm =="), std::string::npos) << prompt;
    EXPECT_NE(prompt.find("Please accept the terms to continue."), std::string::npos);
    EXPECT_NE(prompt.find("  [1] Accept\n  [2] Privacy Policy\n  [3] Terms of Service\n"), std::string::npos);
    EXPECT_EQ(prompt.find("Initializing..."), std::string::npos);  // no progress while a question is open

    // Numbers count from 1 in the order the buttons were added, so 2 is Privacy Policy.
    Type("2\n");
    front->Update();
    // Two lines waiting for one update are both handled. The first matches its button regardless
    // of case; the second matches none, so it is reported and clicks nothing.
    Type("terms of service\nnope\n");
    front->Update();
    EXPECT_EQ(clicks, (std::vector<std::string>{"Privacy Policy", "Terms of Service"}));
    std::string out = Output();
    EXPECT_NE(out.find("-> Privacy Policy\n"), std::string::npos) << out;
    EXPECT_NE(out.find("No button matches \"nope\".\n"), std::string::npos) << out;

    Type("Accept");  // no newline yet: nothing happens
    front->Update();
    EXPECT_EQ(clicks.size(), 2u);
    Type("\n");
    front->Update();
    EXPECT_EQ(clicks.back(), "Accept");
}

TEST_F(TerminalFrontEndTest, AnAutomaticAnswerClicksOncePerFormAndAClosedInputIsReported) {
    Make(false);
    front->AutoAnswer("LocalPrivacyForm", "accept");
    auto& first = AddForm("LocalPrivacyForm");
    // The listeners leave the form open, so the second and third updates see it again and must not
    // click it again.
    for (int i = 0; i < 3; ++i) front->Update();
    EXPECT_EQ(clicks, (std::vector<std::string>{"Accept"}));
    EXPECT_EQ(Count(Output(), "LocalPrivacyForm: answered \"Accept\" automatically\n"), 1u);

    DestroyNow(&first);
    FrameLoop::Instance().Tick();
    AddForm("LocalPrivacyForm");  // shown again later: answered again
    front->Update();
    // The answer is remembered for the form object, not for its name: a new form with the same
    // name gets its own click.
    EXPECT_EQ(clicks, (std::vector<std::string>{"Accept", "Accept"}));

    // A form without a rule, and nobody to answer it.
    AddForm("OtherForm");
    CloseInput();
    // The second LocalPrivacyForm is still open but already answered, so the prompt moves on to
    // OtherForm. The second update checks that the closed input is reported only once.
    front->Update();
    front->Update();
    std::string out = Output();
    EXPECT_NE(out.find("== OtherForm =="), std::string::npos) << out;
    EXPECT_EQ(Count(out, "Input is closed: \"OtherForm\" waits for an answer that cannot come.\n"), 1u);
}
