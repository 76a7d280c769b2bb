#include "common/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include <fmt/format.h>

#include "common/Error.h"

namespace common {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Fail(const char* verb, const std::string& path, int err) {
    throw IoError(fmt::format("cannot {} '{}': {}", verb, path, std::strerror(err)));
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    // Closes now; the errno of a failed close is returned (0 on success).
    int Close() {
        int rc = ::close(fd_);
        fd_ = -1;
        return rc == 0 ? 0 : errno;
    }

private:
    int fd_;
};

constexpr std::string_view kTempInfix = ".tmp-";

}  // namespace

std::int64_t ReadChunks(int fd, const std::string& path, std::size_t chunkSize, std::int64_t limit,
                        const std::function<void(const char*, std::size_t)>& fn) {
    Fd file(fd);
    std::vector<char> buffer(std::max<std::size_t>(chunkSize, 1));
    std::int64_t total = 0;
    for (;;) {
        std::size_t want = buffer.size();
        if (limit >= 0) want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(want), limit - total));
        if (want == 0) break;
        ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) Fail("read", path, errno);
        if (n == 0) break;
        fn(buffer.data(), static_cast<std::size_t>(n));
        total += n;
    }
    return total;
}

std::optional<std::string> ReadFileIfExists(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        Fail("read", path, errno);
    }
    std::string out;
    ReadChunks(fd, path, 65536, -1, [&](const char* data, std::size_t n) { out.append(data, n); });
    return out;
}

std::string ReadWholeFile(const std::string& path) {
    auto bytes = ReadFileIfExists(path);
    if (!bytes) throw IoError(fmt::format("cannot read '{}': no such file", path));
    return std::move(*bytes);
}

void WriteFileAtomic(const std::string& path, std::string_view bytes, AtomicWriteOptions options) {
    static std::atomic<unsigned> counter{0};
    fs::path folder = fs::path(path).parent_path();
    if (folder.empty()) folder = ".";
    if (options.createFolder) {
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) throw IoError(fmt::format("cannot create '{}': {}", folder.string(), ec.message()));
    }
    const std::string tmp = fmt::format("{}{}{}-{}", path, kTempInfix, ::getpid(), counter.fetch_add(1));
    Fd file(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options.mode));
    if (file.Get() < 0) Fail("write", tmp, errno);
    auto failAndRemove = [&](const char* verb, const std::string& what, int err) {
        ::unlink(tmp.c_str());
        Fail(verb, what, err);
    };
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(file.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failAndRemove("write", tmp, errno);
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(file.Get()) != 0) failAndRemove("sync", tmp, errno);
    if (int err = file.Close()) failAndRemove("write", tmp, err);
    if (::rename(tmp.c_str(), path.c_str()) != 0) failAndRemove("replace", path, errno);
    // The rename is durable only once the folder's entry is on disk.
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Get() < 0) Fail("sync", folder.string(), errno);
    if (::fsync(dir.Get()) != 0) Fail("sync", folder.string(), errno);
}

void RemoveStaleTempFiles(const std::string& path) {
    fs::path p(path);
    fs::path folder = p.parent_path().empty() ? fs::path(".") : p.parent_path();
    const std::string prefix = p.filename().string() + std::string(kTempInfix);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name.rfind(prefix, 0) != 0) continue;
        // "<pid>" or "<pid>-<n>"
        std::string rest = name.substr(prefix.size());
        std::string pidText = rest.substr(0, rest.find('-'));
        std::string seqText = pidText.size() < rest.size() ? rest.substr(pidText.size() + 1) : "0";
        auto digits = [](const std::string& t) {
            return !t.empty() && t.size() <= 18 && t.find_first_not_of("0123456789") == std::string::npos;
        };
        if (!digits(pidText) || !digits(seqText)) continue;
        long long pid = std::strtoll(pidText.c_str(), nullptr, 10);
        bool alive = pid > 0 && (pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
        if (!alive) ::unlink((folder / name).c_str());
    }
    ::closedir(dir);
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out(dir);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

}  // namespace common
