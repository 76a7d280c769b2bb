#pragma once
// Application facts and switches: folders, identity, platform, language, URL opening, low memory, quit.
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace engine {

enum class RuntimePlatform { LinuxPlayer, Android, IPhonePlayer, WindowsPlayer, OSXPlayer };
const char* ToString(RuntimePlatform platform);

class App {
public:
    // Reads --data-dir DIR / --data-dir=DIR and --app-dir DIR from the command line (others are left alone).
    static void Configure(int argc, const char* const* argv);

    // Persistent-data folder (created on first use): --data-dir, else $XDG_DATA_HOME/<identifier>,
    // else ~/.local/share/<identifier>.
    static std::string PersistentDataPath();
    static void SetPersistentDataPath(std::string path);
    // Folder of the installed app (holds packaged/, resources/, lib/, java/).
    static std::string AppDir();
    static void SetAppDir(std::string path);
    // Packaged-assets folder: <app>/packaged.
    static std::string PackagedAssetsPath();
    static void SetPackagedAssetsPath(std::string path);

    static std::string Identifier();
    static RuntimePlatform Platform();
    static void SetPlatform(RuntimePlatform platform);
    // Language from LC_ALL / LC_MESSAGES / LANG, as an English name ("English", "Chinese", ...).
    static std::string SystemLanguage();
    static void SetSystemLanguage(std::string language);

    static bool RunInBackground();
    static void SetRunInBackground(bool value);

    // Records the URL and hands it to the opener (in the app: xdg-open, one argument, no shell).
    static void OpenUrl(const std::string& url);
    static std::vector<std::string> OpenedUrls();
    static void SetUrlOpener(std::function<void(const std::string&)> opener);
    static void UseSystemUrlOpener();

    // Low-memory notification: listeners run on the main thread's next update.
    static int AddLowMemoryListener(std::function<void()> listener);
    static void RemoveLowMemoryListener(int id);
    static void NotifyLowMemory();

    // Runs the quit listeners (once per process, see NotifyExit), then asks the frame loop to stop.
    static void Quit(int exitCode = 0);

    // Quit listeners run once per process, on the calling thread in the order added, at the first of Quit or
    // NotifyExit; a listener added after that never runs. What one throws is logged and the others still run.
    static int AddQuitListener(std::function<void()> listener);
    static void RemoveQuitListener(int id);
    // The program is ending without Quit (its frame loop stopped, a signal, a command-line tool's end): runs the
    // quit listeners when Quit has not.
    static void NotifyExit();
    // The code of the first Quit call, none before one.
    static std::optional<int> QuitCode();

    // Set by the program: the game should quit (App::Quit) once it has done its start-up work.
    static bool ExitAfterGame();
    static void SetExitAfterGame(bool value);
};

class Device {
public:
    // Stable across runs: kept in <persistent-data>/.device-id (random on first use).
    static std::string UniqueIdentifier();
    static std::string Model();
    static std::string OperatingSystem();
    // Replace what Model() and OperatingSystem() report (tests); empty restores the system's value.
    static void SetModel(std::string model);
    static void SetOperatingSystem(std::string operatingSystem);
    // Screen sleep time-out in seconds; -1 is never sleep, -2 the system setting.
    static int SleepTimeout();
    static void SetSleepTimeout(int seconds);
    static constexpr int kNeverSleep = -1;
    static constexpr int kSystemSetting = -2;
};

}  // namespace engine
