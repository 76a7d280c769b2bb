/*
 * Drives a text terminal from the frame loop: each Update takes typed lines without blocking,
 * matches them to the open form, and draws progress only while no form is waiting. Start posts
 * work that runs Update and then posts itself again, until Stop clears the running flag or the
 * Impl is gone. Log lines can arrive while the live line or a question is on screen, so terminal
 * writes and the display state share outMutex. That mutex is not recursive, so clicks and source
 * callbacks, which may log, run with it released.
 */
#include "engine/ui/TerminalFrontEnd.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/Forms.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "engine/ui/Text.h"

namespace engine::ui {
namespace {

// Return to column one, then erase the whole line.
constexpr const char* kClearLine = "\r\x1b[2K";
// Frames to wait after an answer before asking again if the form is still open: answered at frame
// 100, asked again at 130.
constexpr std::int64_t kRepromptFrames = 30;

// Loops because write may accept only part of the text. A failure other than EINTR drops the rest
// without a report.
void WriteAll(int fd, std::string_view text) {
    while (!text.empty()) {
        ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::string Lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative values, which bytes of UTF-8 text can be
    // where char is signed.
    for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string Trim(std::string_view s) {
    std::size_t b = 0, e = s.size();
    while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
    return std::string(s.substr(b, e - b));
}

// Columns a code point takes in a terminal: 2 for the wide East Asian ranges, else 1.
int Columns(char32_t cp) {
    if ((cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
        (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
        (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x1F300 && cp <= 0x1FAFF) || (cp >= 0x20000 && cp <= 0x3FFFD))
        return 2;
    return 1;
}

// Keeps whole UTF-8 sequences of text while they fit in `columns`; true when all of it fitted.
bool CutToColumns(std::string_view text, int columns, std::string& out) {
    int used = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        auto c = static_cast<unsigned char>(text[i]);
        // The lead byte gives the sequence length: 0xC3 means 2, 0xE4 means 3, 0xF0 means 4. A
        // stray continuation byte counts as a one-byte character.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 1;
        // A sequence cut off at the end is taken byte by byte, so the reads below stay inside the
        // text.
        if (i + len > text.size()) len = 1;
        char32_t cp = c;
        if (len > 1) {
            // The mask keeps the payload bits of the lead byte. For E4 B8 AD it leaves 4, and the
            // two six-bit groups then give U+4E2D, a wide character.
            cp = c & (0x7F >> len);
            for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        }
        int w = Columns(cp);
        // A wide character with one column left ends the cut, so the result may be one column
        // short. What was appended so far stays in out.
        if (used + w > columns) return false;
        out.append(text.substr(i, len));
        used += w;
        i += len;
    }
    return true;
}

// Falls back to 80 when the descriptor is no terminal or reports zero columns.
int TerminalColumns(int fd) {
    winsize ws{};
    if (::ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
    return 80;
}

}  // namespace

// Held by shared_ptr so that the posted frame work and the log writer can keep weak references and
// notice when the front end is gone.
struct TerminalFrontEnd::Impl : std::enable_shared_from_this<Impl> {
    TerminalOptions options;
    bool live = false;
    ProgressSource progress;
    TextSource description;
    std::vector<std::pair<std::string, std::string>> autoAnswers;  // form name, button (lower case)

    std::mutex outMutex;  // guards everything written to outFd and the display state below
    // True while the live line is on screen; lastLine is what it shows and is redrawn after other
    // output.
    bool liveShown = false;
    std::string lastLine;
    std::string promptLine;  // the question waiting for an answer ("" when none)
    // This and the next two fields remember the last printed progress line and serve only the
    // non-live mode.
    bool havePrinted = false;
    int lastPrintedPercent = 0;
    std::string lastPrintedText;

    bool running = false;
    bool logRouted = false;
    // Bytes read but not yet ended by a newline; a half-typed answer stays here across frames.
    std::string input;
    // Set on end of input or a read error; nothing is read afterwards.
    bool inputClosed = false;

    struct Current {
        FormView form;
        // Frame at which the question is repeated; -1 when no repeat is due.
        std::int64_t repromptFrame = -1;
        bool closedNoticeShown = false;
    };
    // The form being asked, one at a time; progress is not drawn while it is set.
    std::optional<Current> current;
    std::vector<Ref<SceneObject>> answered;  // forms answered automatically

    // Writes a block of text above the live line (and above an open prompt's question).
    void WriteAbove(std::string_view text) {
        // The text must end with a newline, because the live line or question is written again
        // straight after it.
        std::lock_guard lock(outMutex);
        if (live && (liveShown || !promptLine.empty())) WriteAll(options.outFd, kClearLine);
        WriteAll(options.outFd, text);
        if (live && liveShown) WriteAll(options.outFd, lastLine);
        else if (live && !promptLine.empty()) WriteAll(options.outFd, promptLine);
    }

    void LogLine(LogType type, const std::string& text) {
        WriteAbove(fmt::format("[{}] {}\n", ToString(type), text));
    }

    // The caller must hold outMutex; locking here would deadlock ShowPrompt and DrawProgress.
    void HideLiveLine() {
        if (live && liveShown) WriteAll(options.outFd, kClearLine);
        liveShown = false;
    }

    // With full set it prints the title, texts and numbered buttons first, otherwise just the
    // question. The question is kept in promptLine so that WriteAbove can restore it.
    void ShowPrompt(const FormView& form, bool full) {
        std::string text;
        if (full) {
            text += fmt::format("\n== {} ==\n", form.name);
            for (const auto& t : form.texts) text += t + "\n";
            // Numbers shown start at 1; MatchButton takes the 1 off again.
            for (std::size_t i = 0; i < form.labels.size(); ++i) text += fmt::format("  [{}] {}\n", i + 1, form.labels[i]);
        }
        std::string question = form.labels.size() == 1
                                   ? std::string("Answer 1 or the button's text: ")
                                   : fmt::format("Answer 1-{} or a button's text: ", form.labels.size());
        std::lock_guard lock(outMutex);
        HideLiveLine();
        WriteAll(options.outFd, text);
        // A live terminal leaves the cursor behind the question for typing; other output gets a
        // complete line.
        WriteAll(options.outFd, live ? question : question + "\n");
        promptLine = question;
    }

    void ClosePrompt() {
        std::lock_guard lock(outMutex);
        promptLine.clear();
    }

    void ReadInput(std::vector<std::string>& lines) {
        if (options.inFd < 0 || inputClosed) return;
        for (;;) {
            pollfd p{options.inFd, POLLIN, 0};
            // A zero timeout makes poll return at once, so the frame is never held up.
            int r = ::poll(&p, 1, 0);
            if (r < 0 && errno == EINTR) continue;
            // Hang-up and error also lead to read, which then reports the end of input.
            if (r <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) break;
            char buf[4096];
            ssize_t n = ::read(options.inFd, buf, sizeof buf);
            if (n < 0 && (errno == EINTR || errno == EAGAIN)) break;
            if (n <= 0) {
                inputClosed = true;
                break;
            }
            input.append(buf, static_cast<std::size_t>(n));
        }
        std::size_t nl;
        while ((nl = input.find('\n')) != std::string::npos) {
            lines.push_back(Trim(std::string_view(input).substr(0, nl)));
            input.erase(0, nl + 1);
        }
        // A last answer without a newline still counts: "2" followed by end of input is delivered
        // as a line.
        if (inputClosed && !Trim(input).empty()) {
            lines.push_back(Trim(input));
            input.clear();
        }
    }

    // Compares root objects by identity, since the form list is built anew on each Update. A
    // destroyed root is never present.
    static bool Present(const FormView& form, const std::vector<FormView>& forms) {
        SceneObject* root = form.root.Get();
        if (!root) return false;
        for (const auto& f : forms)
            if (f.root.Get() == root) return true;
        return false;
    }

    static int MatchButton(const FormView& form, const std::string& answer) {
        if (answer.empty()) return -1;
        char* end = nullptr;
        long n = std::strtol(answer.c_str(), &end, 10);
        // The whole answer must be a number in range: "2" gives index 1, while "2x" or "0" is
        // tried as text. Numbers win over labels, so with two buttons "2" picks the second even if
        // the first is labelled "2".
        if (end && *end == '\0' && n >= 1 && n <= static_cast<long>(form.buttons.size())) return static_cast<int>(n - 1);
        std::string want = Lower(answer);
        for (std::size_t i = 0; i < form.buttons.size(); ++i) {
            Button* b = form.buttons[i].Get();
            // A destroyed button is passed over, so its label no longer matches.
            if (!b) continue;
            if (Lower(form.labels[i]) == want || Lower(b->Owner().Name()) == want) return static_cast<int>(i);
        }
        return -1;
    }

    // Auto answers a form that matches a rule; true when it did.
    bool TryAutoAnswer(const FormView& form) {
        // A form already answered counts as handled, so it is not clicked again while it stays on
        // screen.
        for (const auto& a : answered)
            if (a.Get() == form.root.Get()) return true;
        for (const auto& [formName, button] : autoAnswers) {
            if (formName != form.name) continue;
            int index = MatchButton(form, button);
            // A rule whose button is not on this form is skipped, and a later rule for the same
            // form may still apply.
            if (index < 0) continue;
            // Recorded before the click, so the form is already marked as handled when the
            // listeners run.
            answered.push_back(form.root);
            WriteAbove(fmt::format("{}: answered \"{}\" automatically\n", form.name, form.labels[static_cast<std::size_t>(index)]));
            if (Button* b = form.buttons[static_cast<std::size_t>(index)].Get()) b->Click();
            return true;
        }
        return false;
    }

    void Update() {
        std::vector<std::string> lines;
        ReadInput(lines);
        auto forms = FindForms();
        // Drops entries whose object has been destroyed, so the list does not grow with every form
        // ever shown.
        answered.erase(std::remove_if(answered.begin(), answered.end(), [](const Ref<SceneObject>& r) { return !r; }),
                       answered.end());

        // A form that has gone is dropped before answers are matched, and the next one can be
        // asked in the same frame.
        if (current && !Present(current->form, forms)) {
            current.reset();
            ClosePrompt();
        }
        if (!current) {
            for (auto& form : forms) {
                // Forms answered by a rule are skipped; the first other form becomes the open
                // question and the rest wait their turn.
                if (TryAutoAnswer(form)) continue;
                current = Current{std::move(form)};
                ShowPrompt(current->form, true);
                break;
            }
        }
        for (const auto& line : lines) {
            if (!current) continue;  // nothing asked: typed text is ignored
            int index = MatchButton(current->form, line);
            if (index < 0) {
                WriteAbove(fmt::format("No button matches \"{}\".\n", line));
                ShowPrompt(current->form, false);
                continue;
            }
            Button* button = current->form.buttons[static_cast<std::size_t>(index)].Get();
            const std::string label = current->form.labels[static_cast<std::size_t>(index)];
            // Closed before the echo below, or WriteAbove would write the question again under it.
            ClosePrompt();
            WriteAbove(fmt::format("-> {}\n", label));
            current->repromptFrame = Time::FrameCount() + kRepromptFrames;
            if (button) button->Click();  // listeners may log: no lock held here
        }
        if (current) {
            if (current->repromptFrame >= 0 && Time::FrameCount() >= current->repromptFrame) {
                current->repromptFrame = -1;
                // The forms are looked up again because clicks above may have changed them since
                // the start of this Update.
                if (Present(current->form, FindForms())) ShowPrompt(current->form, false);
            }
            if (inputClosed && !current->closedNoticeShown) {
                // Limits the notice to once per form instead of once per frame.
                current->closedNoticeShown = true;
                WriteAbove(fmt::format("Input is closed: \"{}\" waits for an answer that cannot come.\n", current->form.name));
            }
            // Leaving here keeps the live line from overwriting the open question.
            return;
        }
        DrawProgress();
    }

    void DrawProgress() {
        // Both sources run before the lock is taken: they are callbacks that may log, and LogLine
        // needs the same mutex.
        std::optional<double> fraction = progress ? progress() : std::nullopt;
        std::optional<std::string> text = description ? description() : std::nullopt;
        std::lock_guard lock(outMutex);
        // Progress is hidden only when both sources give nothing; if one does, the other shows as
        // 0 or as no text.
        if (!fraction && !text) {
            HideLiveLine();
            return;
        }
        double f = fraction.value_or(0);
        std::string desc = text.value_or("");
        if (live) {
            // One column stays free so that a full line does not wrap, which would put the next
            // redraw on the wrong row.
            int columns = TerminalColumns(options.outFd) - 1;
            std::string line = FormatProgressLine(f, desc, options.barWidth, columns);
            if (liveShown && line == lastLine) return;
            // The trailing escape erases what a longer previous line left behind.
            WriteAll(options.outFd, "\r" + line + "\x1b[K");
            lastLine = std::move(line);
            liveShown = true;
            return;
        }
        int percent = Percent(f);
        // With the text unchanged, 20 to 24 percent prints nothing and 25 prints; a drop of 5
        // prints too.
        if (havePrinted && desc == lastPrintedText && std::abs(percent - lastPrintedPercent) < 5) return;
        havePrinted = true;
        lastPrintedPercent = percent;
        lastPrintedText = desc;
        WriteAll(options.outFd, FormatProgressLine(f, desc, options.barWidth) + "\n");
    }

    // Update once per frame while running; the posted work holds no strong reference.
    void ScheduleFrames() {
        std::weak_ptr<Impl> weak = weak_from_this();
        FrameLoop::Instance().Post(options.stage, [weak] {
            auto impl = weak.lock();
            // The chain ends here after Stop or once the front end is destroyed.
            if (!impl || !impl->running) return;
            impl->Update();
            impl->ScheduleFrames();
        });
    }

    void Stop() {
        // The console writer is reset only if Start installed it, so an unstarted front end leaves
        // the log alone. This also makes a second Stop harmless for the log.
        if (logRouted) {
            Log::SetConsoleWriter({});
            logRouted = false;
        }
        running = false;
        std::lock_guard lock(outMutex);
        // Moves off the unfinished live line or question, so later output starts on its own line.
        if (live && (liveShown || !promptLine.empty())) WriteAll(options.outFd, "\n");
        liveShown = false;
        promptLine.clear();
    }
};

TerminalFrontEnd::TerminalFrontEnd(TerminalOptions options) : impl_(std::make_shared<Impl>()) {
    impl_->options = options;
    // An explicit liveLine setting overrides the terminal test.
    impl_->live = options.liveLine.value_or(options.outFd >= 0 && ::isatty(options.outFd) == 1);
}

TerminalFrontEnd::~TerminalFrontEnd() { Stop(); }

void TerminalFrontEnd::SetProgressSource(ProgressSource source) { impl_->progress = std::move(source); }
void TerminalFrontEnd::SetDescriptionSource(TextSource source) { impl_->description = std::move(source); }

TerminalFrontEnd::ProgressSource TerminalFrontEnd::FillOf(Ref<Image> image) {
    // The Ref is tested on each call, so a widget destroyed after this setup yields nothing.
    return [image]() -> std::optional<double> {
        if (!image) return std::nullopt;
        return image->FillAmount();
    };
}

TerminalFrontEnd::ProgressSource TerminalFrontEnd::WidthOf(Ref<Rect> bar) {
    return [bar]() -> std::optional<double> {
        if (!bar) return std::nullopt;
        Rect* parent = bar->ParentRect();
        // Guards the division below; a bar 50 wide in a parent 200 wide gives 0.25.
        if (!parent || parent->Width() <= 0) return std::nullopt;
        return static_cast<double>(bar->Width()) / parent->Width();
    };
}

TerminalFrontEnd::TextSource TerminalFrontEnd::TextOf(Ref<Text> text) {
    return [text]() -> std::optional<std::string> {
        if (!text) return std::nullopt;
        return text->GetText();
    };
}

void TerminalFrontEnd::AutoAnswer(std::string formName, std::string buttonName) {
    impl_->autoAnswers.emplace_back(std::move(formName), std::move(buttonName));
}

void TerminalFrontEnd::Start() {
    // A second Start would otherwise add another chain of frame work, and Update would run twice
    // per frame.
    if (impl_->running) return;
    impl_->running = true;
    if (impl_->options.routeLog) {
        std::weak_ptr<Impl> weak = impl_;
        Log::SetConsoleWriter([weak](LogType type, const std::string& text) {
            // Should the writer outlive the Impl, log lines go straight to stderr and are not
            // lost.
            if (auto impl = weak.lock()) impl->LogLine(type, text);
            else std::fprintf(stderr, "[%s] %s\n", ToString(type), text.c_str());
        });
        impl_->logRouted = true;
    }
    impl_->ScheduleFrames();
}

void TerminalFrontEnd::Stop() { impl_->Stop(); }

void TerminalFrontEnd::Update() { impl_->Update(); }

bool TerminalFrontEnd::IsLive() const { return impl_->live; }

int TerminalFrontEnd::Percent(double fraction) {
    if (!(fraction > 0)) return 0;  // also NaN
    if (fraction > 1) fraction = 1;
    // 0.125 shows as 12 and 0.375 as 38 in the default rounding mode.
    return static_cast<int>(std::nearbyint(fraction * 100.0));
}

std::string TerminalFrontEnd::FormatProgressLine(double fraction, std::string_view description, int barWidth,
                                                 int maxColumns) {
    // Written as a negated comparison so that NaN also becomes 0.
    double f = !(fraction > 0) ? 0.0 : std::min(fraction, 1.0);
    int width = std::max(barWidth, 1);
    // Marks are truncated while the percent is rounded: 0.25 of 24 gives 6 marks, and 0.996 gives
    // 23 beside 100%.
    int filled = std::clamp(static_cast<int>(f * width), 0, width);
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(width - filled), '-') + "] " +
                       fmt::format("{:>3}%", Percent(f));
    if (description.empty()) return line;
    line += ' ';
    if (maxColumns <= 0) return line + std::string(description);
    // The line is plain ASCII so far, so bytes equal columns: a bar of 24 takes 32 with its
    // percent and space, leaving 47 of 79.
    int room = maxColumns - static_cast<int>(line.size());
    if (room <= 0) return line.substr(0, static_cast<std::size_t>(std::max(maxColumns, 0)));
    std::string cut;
    // A description that fits is used whole. Otherwise the partial cut is discarded and redone
    // with three columns kept for the dots: "Downloading files" in 10 columns becomes
    // "Downloa...".
    if (!CutToColumns(description, room, cut)) {
        cut.clear();
        CutToColumns(description, std::max(room - 3, 0), cut);
        while (!cut.empty() && cut.back() == ' ') cut.pop_back();
        cut += "...";
    }
    return line + cut;
}

}  // namespace engine::ui
