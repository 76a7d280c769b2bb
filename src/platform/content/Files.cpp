#include "platform/content/Files.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "platform/content/Errors.h"

namespace platform::content {

std::optional<std::string> ReadFileIfExists(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::nullopt;
        throw ContentError(fmt::format("cannot read '{}': {}", path, std::strerror(errno)));
    }
    std::string out;
    ReadChunks(fd, path, 65536, -1, [&](const char* data, std::size_t n) { out.append(data, n); });
    return out;
}

std::int64_t ReadChunks(int fd, const std::string& path, std::size_t chunkSize, std::int64_t limit,
                        const std::function<void(const char*, std::size_t)>& fn) {
    std::vector<char> buffer(chunkSize);
    std::int64_t total = 0;
    for (;;) {
        std::size_t want = buffer.size();
        if (limit >= 0) want = static_cast<std::size_t>(std::min<std::int64_t>(want, limit - total));
        if (want == 0) break;
        ssize_t n = ::read(fd, buffer.data(), want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            throw ContentError(fmt::format("cannot read '{}': {}", path, std::strerror(e)));
        }
        if (n == 0) break;
        fn(buffer.data(), static_cast<std::size_t>(n));
        total += n;
    }
    ::close(fd);
    return total;
}

std::string ReadWholeFile(const std::string& path) {
    auto bytes = ReadFileIfExists(path);
    if (!bytes) throw ContentError(fmt::format("cannot read '{}': no such file", path));
    return *bytes;
}

void WriteFileAtomic(const std::string& path, std::string_view bytes) {
    std::string tmp = path + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw ContentError(fmt::format("cannot write '{}': {}", tmp, std::strerror(errno)));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int e = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw ContentError(fmt::format("cannot write '{}': {}", tmp, std::strerror(e)));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(tmp.c_str());
        throw ContentError(fmt::format("cannot write '{}': {}", tmp, std::strerror(errno)));
    }
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        int e = errno;
        ::unlink(tmp.c_str());
        throw ContentError(fmt::format("cannot replace '{}': {}", path, std::strerror(e)));
    }
}

std::string JoinPath(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string out(dir);
    if (out.back() != '/') out += '/';
    out += name;
    return out;
}

}  // namespace platform::content
