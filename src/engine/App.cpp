#include "engine/App.h"

#include <sys/utsname.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <thread>
#include <map>
#include <mutex>
#include <random>
#include <sstream>

#include "common/Listeners.h"
#include "engine/FrameLoop.h"
#include "engine/Log.h"

extern char** environ;

namespace engine {
namespace fs = std::filesystem;
namespace {

struct AppState {
    std::mutex mutex;
    std::string dataPath, appDir, packagedPath;
    std::string identifier = "com.lantern.client";
    RuntimePlatform platform = RuntimePlatform::Android;
    std::string language;
    bool runInBackground = false;
    std::vector<std::string> openedUrls;
    std::function<void(const std::string&)> opener;
    common::ListenerList<> lowMemory;
    common::ListenerList<> quit;
    bool quitRan = false;
    int sleepTimeout = Device::kSystemSetting;
    std::string deviceId;
    std::string model, operatingSystem;
    std::optional<int> quitCode;
    bool exitAfterGame = false;
};

AppState& S() {
    static AppState* s = new AppState();
    return *s;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string ExecutableDir() {
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return fs::current_path().string();
    return exe.parent_path().string();
}

void SpawnOpener(const std::string& url) {
    // xdg-open with the URL as one argument; no shell sees it.
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    int rc = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ);
    if (rc != 0) {
        Log::Warning("OpenUrl: xdg-open is not available; url not opened");
        return;
    }
    std::thread([pid] {
        int status = 0;
        waitpid(pid, &status, 0);
    }).detach();
}

std::string ReadDeviceId(const fs::path& file) {
    std::ifstream in(file);
    std::string id;
    std::getline(in, id);
    return id;
}

bool IsDeviceId(const std::string& id) {
    return id.size() == 32 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// Writes the id whole to a temp file and links it into place, so that a reader never sees a partial
// id and, of several processes starting at once, one id wins and every process returns it.
std::string PublishDeviceId(const fs::path& file, const std::string& fresh) {
    fs::path tmp = file;
    tmp += ".tmp-" + std::to_string(getpid());
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << fresh << "\n";
        out.flush();
        if (!out) {
            Log::Warning("Device: cannot store the unique identifier in " + file.string());
            return fresh;
        }
    }
    std::string id = fresh;
    if (link(tmp.c_str(), file.c_str()) != 0) {
        std::string existing = errno == EEXIST ? ReadDeviceId(file) : std::string();
        if (IsDeviceId(existing)) id = existing;
        else if (rename(tmp.c_str(), file.c_str()) != 0)  // a damaged id file, or no hard links here
            Log::Warning("Device: cannot store the unique identifier in " + file.string());
    }
    unlink(tmp.c_str());
    return id;
}

}  // namespace

const char* ToString(RuntimePlatform platform) {
    switch (platform) {
        case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
        case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
        case RuntimePlatform::OSXPlayer: return "OSXPlayer";
    }
    return "Android";
}

void App::Configure(int argc, const char* const* argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto take = [&](const std::string& flag, void (*set)(std::string)) {
            if (a == flag && i + 1 < argc) {
                set(argv[++i]);
                return true;
            }
            if (a.rfind(flag + "=", 0) == 0) {
                set(a.substr(flag.size() + 1));
                return true;
            }
            return false;
        };
        if (take("--data-dir", &App::SetPersistentDataPath)) continue;
        if (take("--app-dir", &App::SetAppDir)) continue;
    }
}

std::string App::PersistentDataPath() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (s.dataPath.empty()) {
        std::string base = Env("XDG_DATA_HOME");
        if (base.empty()) {
            std::string home = Env("HOME");
            base = (home.empty() ? std::string("/tmp") : home) + "/.local/share";
        }
        s.dataPath = base + "/" + s.identifier;
    }
    std::error_code ec;
    fs::create_directories(s.dataPath, ec);
    return s.dataPath;
}

void App::SetPersistentDataPath(std::string path) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.dataPath = fs::absolute(path).lexically_normal().string();
    if (s.dataPath.size() > 1 && s.dataPath.back() == '/') s.dataPath.pop_back();
}

std::string App::AppDir() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (s.appDir.empty()) {
        std::string env = Env("LANTERN_APP_DIR");
        if (!env.empty()) s.appDir = env;
        else {
            // <app>/bin/<exe>: the app folder is the parent of bin/.
            fs::path dir = ExecutableDir();
            s.appDir = dir.filename() == "bin" ? dir.parent_path().string() : dir.string();
        }
    }
    return s.appDir;
}

void App::SetAppDir(std::string path) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.appDir = fs::absolute(path).lexically_normal().string();
    if (s.appDir.size() > 1 && s.appDir.back() == '/') s.appDir.pop_back();
}

std::string App::PackagedAssetsPath() {
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        if (!s.packagedPath.empty()) return s.packagedPath;
    }
    return AppDir() + "/packaged";
}

void App::SetPackagedAssetsPath(std::string path) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.packagedPath = std::move(path);
}

std::string App::Identifier() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.identifier;
}
RuntimePlatform App::Platform() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.platform;
}
void App::SetPlatform(RuntimePlatform platform) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.platform = platform;
}

std::string App::SystemLanguage() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.language.empty()) return s.language;
    std::string loc = Env("LC_ALL");
    if (loc.empty()) loc = Env("LC_MESSAGES");
    if (loc.empty()) loc = Env("LANG");
    static const std::map<std::string, std::string> names = {
        {"en", "English"}, {"zh", "Chinese"}, {"ja", "Japanese"}, {"ko", "Korean"}, {"fr", "French"},
        {"de", "German"}, {"es", "Spanish"}, {"pt", "Portuguese"}, {"ru", "Russian"}, {"it", "Italian"},
        {"th", "Thai"}, {"vi", "Vietnamese"}, {"id", "Indonesian"}, {"ar", "Arabic"}, {"tr", "Turkish"}};
    auto it = names.find(loc.substr(0, 2));
    return it == names.end() ? "English" : it->second;
}
void App::SetSystemLanguage(std::string language) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.language = std::move(language);
}

bool App::RunInBackground() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.runInBackground;
}
void App::SetRunInBackground(bool value) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.runInBackground = value;
}

void App::OpenUrl(const std::string& url) {
    std::function<void(const std::string&)> opener;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        s.openedUrls.push_back(url);
        opener = s.opener;
    }
    if (opener) opener(url);
}
std::vector<std::string> App::OpenedUrls() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.openedUrls;
}
void App::SetUrlOpener(std::function<void(const std::string&)> opener) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.opener = std::move(opener);
}
void App::UseSystemUrlOpener() { SetUrlOpener(SpawnOpener); }

int App::AddLowMemoryListener(std::function<void()> listener) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.lowMemory.Add(std::move(listener));
}
void App::RemoveLowMemoryListener(int id) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.lowMemory.Remove(id);
}
void App::NotifyLowMemory() {
    FrameLoop::Instance().Post(Stage::Update, [] {
        std::vector<std::function<void()>> listeners;
        {
            auto& s = S();
            std::lock_guard lock(s.mutex);
            listeners = s.lowMemory.Snapshot();
        }
        for (auto& fn : listeners) fn();
    });
}

void App::Quit(int exitCode) {
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        if (!s.quitCode) s.quitCode = exitCode;
    }
    NotifyExit();
    FrameLoop::Instance().RequestQuit(exitCode);
}

int App::AddQuitListener(std::function<void()> listener) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.quit.Add(std::move(listener));
}
void App::RemoveQuitListener(int id) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.quit.Remove(id);
}
void App::NotifyExit() {
    std::vector<std::function<void()>> listeners;
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        if (s.quitRan) return;
        s.quitRan = true;
        listeners = s.quit.TakeAll();
    }
    for (auto& fn : listeners) {
        try {
            fn();
        } catch (...) {
            Log::CurrentException("in a quit listener");
        }
    }
}

std::optional<int> App::QuitCode() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.quitCode;
}

bool App::ExitAfterGame() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.exitAfterGame;
}
void App::SetExitAfterGame(bool value) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.exitAfterGame = value;
}

std::string Device::UniqueIdentifier() {
    auto& s = S();
    {
        std::lock_guard lock(s.mutex);
        if (!s.deviceId.empty()) return s.deviceId;
    }
    fs::path file = fs::path(App::PersistentDataPath()) / ".device-id";
    std::string id = ReadDeviceId(file);
    if (!IsDeviceId(id)) {
        std::random_device rd;
        std::ostringstream hex;
        for (int i = 0; i < 4; ++i) hex << std::hex << std::setfill('0') << std::setw(8) << rd();
        id = PublishDeviceId(file, hex.str());
    }
    std::lock_guard lock(s.mutex);
    s.deviceId = id;
    return id;
}

std::string Device::Model() {
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        if (!s.model.empty()) return s.model;
    }
    std::ifstream in("/sys/devices/virtual/dmi/id/product_name");
    std::string model;
    std::getline(in, model);
    if (model.empty()) {
        utsname u{};
        uname(&u);
        model = std::string("Linux ") + u.machine;
    }
    return model;
}

std::string Device::OperatingSystem() {
    {
        auto& s = S();
        std::lock_guard lock(s.mutex);
        if (!s.operatingSystem.empty()) return s.operatingSystem;
    }
    utsname u{};
    if (uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release;
}

void Device::SetModel(std::string model) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.model = std::move(model);
}
void Device::SetOperatingSystem(std::string operatingSystem) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.operatingSystem = std::move(operatingSystem);
}

int Device::SleepTimeout() {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    return s.sleepTimeout;
}
void Device::SetSleepTimeout(int seconds) {
    auto& s = S();
    std::lock_guard lock(s.mutex);
    s.sleepTimeout = seconds;
}

}  // namespace engine
