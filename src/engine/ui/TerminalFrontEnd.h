#pragma once
// The app's terminal front end. Once per frame it draws the progress (a bar, the percent and the
// description text) on stderr and turns forms into prompts:
// - stderr a terminal: one live line, redrawn in place; engine log lines are written above it.
// - otherwise: a line only when the description changes or the percent has moved by 5 or more.
// - a form (an active child of a canvas with clickable buttons) is printed with numbered buttons; a typed
//   answer (the number or the button's text) clicks that button. AutoAnswer clicks one by itself.
// Input is polled, never waited for, so the frame loop keeps running while a question is open.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Object.h"
#include "engine/Stage.h"

namespace engine::ui {

class Image;
class Rect;
class Text;

struct TerminalOptions {
    int outFd = 2;                  // where everything is drawn
    int inFd = 0;                   // where answers come from; -1: none
    std::optional<bool> liveLine;   // default: whether outFd is a terminal
    int barWidth = 24;
    Stage stage = Stage::FrameEnd;  // when the per-frame work runs
    bool routeLog = true;           // write the engine log's console lines through the front end
};

class TerminalFrontEnd {
public:
    // Progress 0..1, or nothing (no progress line); description text, or nothing.
    using ProgressSource = std::function<std::optional<double>()>;
    using TextSource = std::function<std::optional<std::string>()>;

    explicit TerminalFrontEnd(TerminalOptions options = {});
    ~TerminalFrontEnd();
    TerminalFrontEnd(const TerminalFrontEnd&) = delete;
    TerminalFrontEnd& operator=(const TerminalFrontEnd&) = delete;

    void SetProgressSource(ProgressSource source);
    void SetDescriptionSource(TextSource source);
    // Sources over widgets; they give nothing once the widget is destroyed.
    static ProgressSource FillOf(Ref<Image> image);
    static ProgressSource WidthOf(Ref<Rect> bar);  // bar width / parent width
    static TextSource TextOf(Ref<Text> text);

    // Whenever a form whose object is named formName appears, click its button whose text or object
    // name is buttonName (letter case ignored) instead of asking. For unattended runs.
    void AutoAnswer(std::string formName, std::string buttonName);

    // Runs Update once per frame at the options' stage and routes the engine log's console lines.
    void Start();
    // Ends the live line and gives the log console back.
    void Stop();
    // One frame's work: read typed answers, handle forms, draw the progress.
    void Update();

    bool IsLive() const;

    // "[######------------------]  25% Initializing...": cut to maxColumns display columns when > 0.
    static std::string FormatProgressLine(double fraction, std::string_view description, int barWidth,
                                          int maxColumns = 0);
    // Percent shown for a fraction: rounded to the nearest integer, halves to even.
    static int Percent(double fraction);

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace engine::ui
