// The app: loads the launcher's settings, builds the bootstrap scene and runs the frame loop.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "common/CommandLine.h"
#include "engine/App.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"
#include "engine/Preferences.h"
#include "engine/Scenes.h"
#include "engine/Settings.h"
#include "engine/Time.h"
#include "engine/ui/Image.h"
#include "engine/ui/TerminalFrontEnd.h"
#include "engine/ui/Text.h"
#include "foundation/FLogSaver.h"
#include "launcher/LocalBootstrap.h"
#include "launcher/LocalNewVersionForm.h"
#include "launcher/LocalPrivacyForm.h"
#include "launcher/LocalSettings.h"
#include "platform/http/WebRequest.h"

#include "HandOver.h"
#include "RemoteRoad.h"

namespace {

constexpr const char* kPrivacyFormName = "LocalPrivacyForm";
constexpr const char* kPrivacyAcceptButton = "Accept";

volatile std::sig_atomic_t g_signal = 0;
extern "C" void OnStopSignal(int signal) { g_signal = signal; }

struct Options {
    std::string dataDir;
    std::string appDir;
    long long frames = -1;  // -1: until stopped
    int targetFps = 60;
    bool headless = false;
    std::vector<std::string> answers;
    bool acceptPrivacy = false;
    bool verbose = false;
    bool remote = false;
    std::string server;
    std::string caFile;
    bool exitAfterHandover = false;
    bool exitAfterGame = false;
};

// Longest wait of --exit-after-game for the game's App::Quit.
constexpr std::chrono::seconds kGameQuitTimeout{30};

// "FORM=BUTTON" -> (form, button); none when either side is empty.
std::optional<std::pair<std::string, std::string>> SplitAnswer(const std::string& answer) {
    auto eq = answer.find('=');
    if (eq == std::string::npos || eq == 0 || eq + 1 == answer.size()) return std::nullopt;
    return std::make_pair(answer.substr(0, eq), answer.substr(eq + 1));
}

// Validator: a whole number of 0 or more.
std::string WholeNumber(const std::string& value) {
    bool digits = !value.empty() && value.size() <= 9 &&
                  value.find_first_not_of("0123456789") == std::string::npos;
    return digits ? std::string() : "expected a whole number from 0 to 999999999, got '" + value + "'";
}

}  // namespace

static int RunLauncher(Options& options);

int main(int argc, char** argv) {
    Options options;
    CLI::App cli{"lantern-launcher: starts the launcher on a data folder", "lantern-launcher"};
    cli.add_option("--data-dir", options.dataDir, "persistent-data folder")->check(common::NonEmpty());
    cli.add_option("--app-dir", options.appDir, "installed app folder (holds packaged/ and resources/)")
        ->check(common::NonEmpty());
    cli.add_option("--frames", options.frames, "stop after N frames (default: run until stopped)")
        ->check(WholeNumber);
    cli.add_option("--target-fps", options.targetFps, "frames per second; 0 runs uncapped")
        ->check(WholeNumber)
        ->capture_default_str();
    cli.add_flag("--headless", options.headless, "no drawing, no input; automatic answers still click");
    cli.add_option("--answer", options.answers, "answer form FORM with button BUTTON (FORM=BUTTON), repeatable")
        ->check([](const std::string& value) {
            return SplitAnswer(value) ? std::string() : std::string("expected FORM=BUTTON, got '" + value + "'");
        });
    cli.add_flag("--accept-privacy", options.acceptPrivacy, "accept the consent form");
    cli.add_flag("--verbose", options.verbose,
                 "write every engine log line to the console (without it: none; the log file has them all)");
    auto* remote = cli.add_flag("--remote", options.remote, "ask the development server (version service and CDN)");
    cli.add_option("--server", options.server, "with --remote: URL of a running loopback development server")
        ->needs(remote);
    cli.add_option("--ca-file", options.caFile,
                   "with --remote: PEM file of the CA certificates an https server's certificate must chain to, "
                   "instead of the system's store")
        ->needs(remote)
        ->check(CLI::ExistingFile);
    cli.add_flag("--exit-after-handover", options.exitAfterHandover,
                 "exit 0 after the first full frame of the game's launcher scene (exit 2 when --frames ends first)");
    cli.add_flag("--exit-after-game", options.exitAfterGame,
                 "the game quits once it has done its start-up work: exit with the code it gives, or 1 when it has "
                 "not quit within 30 s");
    if (auto code = common::ParseCommandLine(cli, argc, argv)) return *code;
    return common::RunProgram(cli.get_name(), [&] { return RunLauncher(options); });
}

// The run itself; an error escaping it ends the program with one line and exit code 1.
static int RunLauncher(Options& options) {
    if (!options.dataDir.empty()) engine::App::SetPersistentDataPath(options.dataDir);
    if (!options.appDir.empty()) engine::App::SetAppDir(options.appDir);
    engine::Log::SetConsoleEnabled(options.verbose);
    engine::App::SetExitAfterGame(options.exitAfterGame);

    std::shared_ptr<LocalSettings> settings;
    try {
        settings = std::make_shared<LocalSettings>(engine::LoadSettings<LocalSettings>(LocalSettings::kAssetName));
    } catch (const engine::SettingsError& e) {
        // The message names the asset and, for a bad value, its key.
        std::fprintf(stderr, "lantern-launcher: %s\n", e.what());
        return 1;
    }

    // From here a stop signal ends the run at the next frame boundary, with everything written and stopped.
    std::signal(SIGINT, OnStopSignal);
    std::signal(SIGTERM, OnStopSignal);

    std::unique_ptr<RemoteRoad> road;
    if (options.remote) {
        RemoteRoadOptions roadOptions;
        roadOptions.dataDir = engine::App::PersistentDataPath();
        roadOptions.appDir = engine::App::AppDir();
        if (!options.server.empty()) roadOptions.server = options.server;
        if (!options.caFile.empty()) platform::http::SetCaBundle(options.caFile);
        try {
            road = RemoteRoad::Start(roadOptions);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "lantern-launcher: --remote: %s\n", e.what());
            return 1;
        }
        settings->EnableRemoteBundles = true;
        settings->EnableExternalVMS = true;
    }

    if (options.headless) {
        engine::App::SetUrlOpener([](const std::string& url) { engine::Log::Info("lantern-launcher: open URL " + url); });
    } else {
        engine::App::UseSystemUrlOpener();
    }
    auto& loop = engine::FrameLoop::Instance();
    loop.SetClock(std::make_unique<engine::RealClock>(options.targetFps));

    LocalBootstrap::Register({.settings = settings,
                              .privacyForm = LocalPrivacyForm::CreateTemplate(),
                              .newVersionForm = LocalNewVersionForm::CreateTemplate()});
    engine::Scenes::Load(LocalBootstrap::kScenePath);
    // Capture starts before anything else logs, not at the first frame.
    FLogSaver* saver = engine::Scenes::FindFirst<FLogSaver>();
    if (saver) saver->StartCapture();
    engine::Log::Info("lantern-launcher: data folder " + engine::App::PersistentDataPath());
    if (road) engine::Log::Info("lantern-launcher: development server " + road->ServerUrl());

    engine::ui::TerminalOptions terminal;
    if (options.headless) {
        terminal.outFd = -1;
        terminal.inFd = -1;
        terminal.liveLine = false;
        terminal.routeLog = false;
    }
    engine::ui::TerminalFrontEnd frontEnd(terminal);
    if (auto* canvas = engine::Scenes::FindObject(LocalBootstrap::kCanvasName)) {
        auto* bar = canvas->FindChild(LocalBootstrap::kProgressBarName);
        auto* description = canvas->FindChild(LocalBootstrap::kDescriptionTextName);
        if (bar) frontEnd.SetProgressSource(engine::ui::TerminalFrontEnd::FillOf(bar->Get<engine::ui::Image>()));
        if (description)
            frontEnd.SetDescriptionSource(engine::ui::TerminalFrontEnd::TextOf(description->Get<engine::ui::Text>()));
    }
    if (options.acceptPrivacy) frontEnd.AutoAnswer(kPrivacyFormName, kPrivacyAcceptButton);
    for (const auto& answer : options.answers) {
        auto split = SplitAnswer(answer);
        frontEnd.AutoAnswer(split->first, split->second);
    }
    frontEnd.Start();

    HandOverWatch handOver(settings->LauncherPath);
    int exitCode = 0;
    const auto gameDeadline = std::chrono::steady_clock::now() + kGameQuitTimeout;
    bool gameTimedOut = false;
    for (long long i = 0; (options.frames < 0 || i < options.frames) && !loop.QuitRequested() && g_signal == 0; ++i) {
        if (options.exitAfterGame && std::chrono::steady_clock::now() >= gameDeadline) {
            gameTimedOut = true;
            break;
        }
        handOver.BeforeFrame();
        loop.Tick();
        if (options.exitAfterHandover && handOver.AfterFrame()) {
            std::printf("lantern-launcher: hand-over at frame %lld\n", static_cast<long long>(handOver.Frame()));
            break;
        }
    }

    if (options.exitAfterHandover && handOver.Frame() == 0 && g_signal == 0 && !loop.QuitRequested()) {
        std::printf("lantern-launcher: no hand-over within %lld frames (state: %s)\n", options.frames,
                    handOver.LastState().c_str());
        exitCode = 2;
    }
    if (options.exitAfterGame && g_signal == 0) {
        if (auto code = engine::App::QuitCode(); code && loop.QuitRequested()) {
            std::printf("lantern-launcher: the game quit with code %d\n", *code);
            exitCode = *code;
        } else {
            std::printf("lantern-launcher: the game did not quit %s\n",
                        gameTimedOut ? "within 30 s" : "before the frames ran out");
            exitCode = 1;
        }
    }
    if (g_signal != 0)
        engine::Log::Info(std::string("lantern-launcher: stopped by ") + (g_signal == SIGINT ? "SIGINT" : "SIGTERM"));
    engine::Log::Info("lantern-launcher: exiting after " + std::to_string(engine::Time::FrameCount()) + " frames");
    frontEnd.Stop();
    engine::Preferences::Save();
    // The saver stops last: the writer takes every line so far before it goes (a stop drops pending lines).
    if (saver) saver->WaitUntilWritten(std::chrono::seconds(3));
    engine::Scenes::Reset();
    road.reset();  // stops the development server it started
    // Content and network threads may still be busy with work of the last frame: static destructors and
    // library clean-up (OpenSSL's among them) must not run under them, so the process ends here.
    std::fflush(nullptr);
    std::_Exit(exitCode);
}
