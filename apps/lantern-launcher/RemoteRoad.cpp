#include "RemoteRoad.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include "common/Regex.h"
#include <stdexcept>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "common/Files.h"
#include "common/JsonText.h"
#include "engine/Log.h"

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

constexpr auto kStartTimeout = std::chrono::seconds(10);
constexpr auto kStopTimeout = std::chrono::seconds(5);

[[noreturn]] void Fail(const std::string& line) { throw std::runtime_error(line); }

Json ReadVersionFile(const fs::path& path) {
    std::optional<std::string> text;
    try {
        text = common::ReadFileIfExists(path.string());
    } catch (const common::Error&) {
        text.reset();
    }
    if (!text) Fail(fmt::format("cannot read the packaged version file {}", path.string()));
    Json j = common::ParseJson<Json>(*text, false);
    if (!j.is_object()) Fail(fmt::format("the packaged version file {} is not a JSON object", path.string()));
    return j;
}

// A text member of the version file, or none; any other JSON type is refused.
std::optional<std::string> TextMember(const Json& file, const char* key, const fs::path& path) {
    auto it = file.find(key);
    if (it == file.end() || it->is_null()) return std::nullopt;
    if (!it->is_string()) Fail(fmt::format("\"{}\" in {} is not a string", key, path.string()));
    return it->get<std::string>();
}

// Both values go into a URL path and onto the dev server's command line: plain names only.
void CheckPlainName(const std::string& value, const char* key, const fs::path& path) {
    static const std::regex plain(R"([A-Za-z0-9_-][A-Za-z0-9._-]*)");
    if (!std::regex_match(value, plain))
        Fail(fmt::format("\"{}\" in {} is \"{}\", not a plain name (letters, digits, '.', '_', '-')", key,
                         path.string(), value));
}

std::string ReadAll(int fd) {
    std::string text;
    char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    return text;
}

std::string FirstLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    auto nl = text.find('\n');
    return nl == std::string::npos ? text : text.substr(0, nl);
}

// Waits for the child to end, up to `timeout`; true when it was reaped.
bool WaitFor(pid_t pid, std::chrono::milliseconds timeout, int* status) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        pid_t r = waitpid(pid, status, WNOHANG);
        if (r == pid || (r < 0 && errno == ECHILD)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// "http://127.0.0.1:8080/" -> "http://127.0.0.1:8080"; anything but a loopback http or https origin is refused.
std::string CheckServerUrl(const std::string& url) {
    static const std::regex origin(R"(https?://(127\.(\d{1,3})\.(\d{1,3})\.(\d{1,3})|\[::1\]):(\d{1,5})/?)");
    std::smatch m;
    bool ok = std::regex_match(url, m, origin);
    if (ok && m[2].matched) {
        for (int i = 2; i <= 4; ++i) ok = ok && std::stoi(m[i].str()) <= 255;
    }
    if (ok) {
        int port = std::stoi(m[5].str());
        ok = port >= 1 && port <= 65535;
    }
    if (!ok)
        Fail(fmt::format("--server \"{}\" is not a loopback server (http[s]://127.x.x.x:PORT or http[s]://[::1]:PORT)",
                         url));
    std::string clean = url;
    if (clean.back() == '/') clean.pop_back();
    return clean;
}

}  // namespace

std::unique_ptr<RemoteRoad> RemoteRoad::Start(const RemoteRoadOptions& options) {
    const fs::path packaged = options.appDir / "packaged" / "resversion.json";
    Json file = ReadVersionFile(packaged);
    const std::string upgradePath = TextMember(file, "UPGRADE_PATH", packaged).value_or("");
    if (!upgradePath.empty()) CheckPlainName(upgradePath, "UPGRADE_PATH", packaged);
    const auto onlineVersion = TextMember(file, "onlineVersion", packaged);
    if (onlineVersion && !onlineVersion->empty()) CheckPlainName(*onlineVersion, "onlineVersion", packaged);
    if (file.contains("urls") && !file["urls"].is_object())
        Fail(fmt::format("\"urls\" in {} is not an object", packaged.string()));

    std::unique_ptr<RemoteRoad> road(new RemoteRoad());
    if (options.server) {
        road->url_ = CheckServerUrl(*options.server);
    } else {
        road->StartServer(options.appDir, upgradePath, onlineVersion);
    }

    // Members keep their places; only the addresses change.
    const std::string& base = road->url_;
    file["VMS_URL"] = base;
    file["NOTICE_URL"] = base + "/notice";
    Json& urls = file["urls"];
    if (urls.is_null()) urls = Json::object();
    urls["global"] = base + "/global/";
    urls["cdn"] = base + "/resources/" + upgradePath;

    const fs::path versionFile = options.dataDir / "Settings" / "resversion.json";
    const std::string text = file.dump(2) + "\n";
    // Written only when it changed, so a data folder that is full or read-only still runs the road.
    if (common::ReadFileIfExists(versionFile.string()) != text)
        common::WriteFileAtomic(versionFile.string(), text, {.createFolder = true});
    engine::Log::Info(fmt::format("RemoteRoad: version file {} points at {}", versionFile.string(), base));
    return road;
}

void RemoteRoad::StartServer(const fs::path& appDir, const std::string& upgradePath,
                             const std::optional<std::string>& onlineVersion) {
    fs::path app = fs::absolute(appDir).lexically_normal();
    if (app.filename().empty()) app = app.parent_path();
    const fs::path program = app / "bin" / "lantern-devserver";
    const fs::path cdn = app.parent_path() / "cdn";
    if (access(program.c_str(), X_OK) != 0) Fail(fmt::format("no dev server program at {}", program.string()));
    if (!fs::is_directory(cdn)) Fail(fmt::format("no CDN folder at {} (build the app's content first)", cdn.string()));

    std::vector<std::string> args = {program.string(), "--port", "0", "--cdn", cdn.string(), "--cdn-mount",
                                     "/resources/" + upgradePath};
    if (upgradePath.empty()) args.back() = "/resources";
    if (onlineVersion) {
        args.push_back("--online-version");
        args.push_back(*onlineVersion);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) Fail(fmt::format("pipe: {}", std::strerror(errno)));
    // The server's stderr goes to an unlinked file: read back when it fails to start, never blocking it.
    char errPath[] = "/tmp/lantern-devserver-XXXXXX";
    int errFd = mkostemp(errPath, O_CLOEXEC);
    if (errFd < 0) {
        close(out[0]);
        close(out[1]);
        Fail(fmt::format("temporary file: {}", std::strerror(errno)));
    }
    unlink(errPath);
    const pid_t parent = getpid();

    pid_t pid = fork();
    if (pid < 0) {
        int e = errno;
        close(out[0]);
        close(out[1]);
        close(errFd);
        Fail(fmt::format("cannot start {}: {}", program.string(), std::strerror(e)));
    }
    if (pid == 0) {
        // Child: async-signal-safe calls only. Its own process group, so a terminal's Ctrl-C reaches the
        // launcher alone (which then stops it); ended with the launcher should that die first.
        setpgid(0, 0);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigaction(SIGINT, &dfl, nullptr);
        sigaction(SIGTERM, &dfl, nullptr);
        sigaction(SIGPIPE, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        int devNull = open("/dev/null", O_RDONLY);
        if (devNull >= 0) dup2(devNull, 0);
        dup2(out[1], 1);
        dup2(errFd, 2);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    pid_ = pid;

    std::string seen;
    std::smatch m;
    static const std::regex listening(R"(listening on (http://\S+))");
    bool found = false;
    auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!found) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        char buf[512];
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, static_cast<std::size_t>(n));
        found = seen.find('\n') != std::string::npos && std::regex_search(seen, m, listening);
    }
    close(out[0]);
    if (!found) {
        kill(pid_, SIGKILL);
        int status = 0;
        WaitFor(pid_, kStopTimeout, &status);
        pid_ = -1;
        std::string why = FirstLine(ReadAll(errFd));
        close(errFd);
        if (why.empty())
            why = WIFEXITED(status) ? fmt::format("exit status {}", WEXITSTATUS(status)) : "no \"listening on\" line";
        Fail(fmt::format("{} did not start: {}", program.string(), why));
    }
    close(errFd);
    url_ = m[1].str();
    if (!url_.empty() && url_.back() == '/') url_.pop_back();
    engine::Log::Info(fmt::format("RemoteRoad: lantern-devserver (pid {}) listening on {}", pid_, url_));
}

void RemoteRoad::StopServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    if (!WaitFor(pid_, kStopTimeout, &status)) {
        kill(pid_, SIGKILL);
        WaitFor(pid_, kStopTimeout, &status);
    }
    pid_ = -1;
}

RemoteRoad::~RemoteRoad() { StopServer(); }

const std::string& RemoteRoad::ServerUrl() const { return url_; }
