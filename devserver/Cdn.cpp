/*
 * Answers GET requests below a mount with files from one folder and, where a fault is set, spoils
 * the answer on purpose. Each request passes through Serve, which records it, takes at most one
 * fault, resolves the path, picks the byte range and then leaves a producer with httplib that
 * reads and sends the body piece by piece after Serve has returned. Faults and statistics live
 * behind one mutex, since handlers run on several threads and tests or the control routes may
 * touch them meanwhile. Register must run before any request, because delays, stalls and
 * throttling wait through the server it stores.
 */
#include "devserver/Cdn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <fmt/format.h>

namespace devserver {
namespace {

// Upper bound of one body piece; a drop, stall or throttle fault can only make a piece smaller.
constexpr std::int64_t kChunk = 256 * 1024;

std::string ContentTypeOf(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext == ".json") return "application/json";
    if (ext == ".txt" || ext == ".hash") return "text/plain";
    if (ext == ".html") return "text/html";
    return "application/octet-stream";
}

// A single range "bytes=a-b", "bytes=a-" or "bytes=-n" against a body of size bytes. nullopt: no usable range
// (absent, several ranges or malformed: the whole file is sent). first > last marks an unsatisfiable range.
struct ByteRange {
    std::int64_t first;
    std::int64_t last;
};
// With size 1000, "bytes=-300" gives 700..999, "bytes=900-5000" is cut to 900..999 and
// "bytes=1000-" gives the unsatisfiable 1..0. "bytes=5-2" counts as malformed, so the caller sends
// the whole file. An empty file can satisfy no range at all.
std::optional<ByteRange> ParseRange(const std::string& header, std::int64_t size) {
    if (header.rfind("bytes=", 0) != 0) return std::nullopt;
    std::string spec = header.substr(6);
    if (spec.find(',') != std::string::npos) return std::nullopt;
    auto dash = spec.find('-');
    if (dash == std::string::npos) return std::nullopt;
    std::string a = spec.substr(0, dash), b = spec.substr(dash + 1);
    // Digits only, because strtoll alone would also take signs and leading spaces. A number too
    // large saturates at the int64 maximum, which the clamps below turn into "to the end", "from
    // the start" or a first byte beyond the file.
    auto number = [](const std::string& s, std::int64_t& out) {
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return false;
        out = std::strtoll(s.c_str(), nullptr, 10);
        return true;
    };
    std::int64_t first = 0, last = size - 1;
    if (a.empty()) {  // suffix: the last n bytes
        std::int64_t n = 0;
        if (!number(b, n)) return std::nullopt;
        // "bytes=-0" is well formed but asks for no bytes, so it is unsatisfiable rather than
        // ignored.
        if (n == 0) return ByteRange{1, 0};
        // A suffix longer than the file means the whole file: size 100 with n = 300 starts at 0,
        // not at -200.
        first = std::max<std::int64_t>(0, size - n);
    } else {
        if (!number(a, first)) return std::nullopt;
        if (!b.empty()) {
            if (!number(b, last) || last < first) return std::nullopt;
            last = std::min(last, size - 1);
        }
    }
    if (first >= size) return ByteRange{1, 0};
    return ByteRange{first, last};
}

// Maps a request path below the mount onto a regular file inside root; nullopt when it would leave root or
// names no file.
std::optional<std::filesystem::path> Resolve(const std::filesystem::path& root, const std::string& relative) {
    if (relative.empty() || relative.find('\0') != std::string::npos) return std::nullopt;
    std::filesystem::path rel(relative);
    for (const auto& part : rel) {
        if (part == ".." || part == ".") return std::nullopt;
    }
    // An absolute right-hand side would replace base in base / rel. A request such as "//etc/x"
    // under the mount "/" leaves "/etc/x" here.
    if (rel.is_absolute()) return std::nullopt;
    std::error_code ec;
    // Both sides must be canonical before they are compared, or a root that is itself reached
    // through a link would never match its own files.
    auto base = std::filesystem::canonical(root, ec);
    if (ec) return std::nullopt;
    auto full = std::filesystem::weakly_canonical(base / rel, ec);
    if (ec) return std::nullopt;
    // Compares whole path components, not characters: with base /srv/www, the file /srv/www2/a
    // differs at the last component of base, though its text starts with the same letters.
    auto [b, f] = std::mismatch(base.begin(), base.end(), full.begin(), full.end());
    if (b != base.end()) return std::nullopt;  // a link led outside root
    if (!std::filesystem::is_regular_file(full, ec)) return std::nullopt;
    return full;
}

}  // namespace

// Absent keys take the defaults of the struct, so {"status":503} is a complete fault. For the
// offsets -1 means off, because 0 has a meaning: "dropAfter":0 ends the answer before the first
// body byte. A value of the wrong type makes value() throw, which a route handler leaves to the
// server's exception handler.
Fault Fault::FromJson(const nlohmann::ordered_json& j) {
    Fault f;
    f.status = j.value("status", 0);
    f.delaySeconds = j.value("delay", 0.0);
    f.throttleBytesPerSecond = j.value("throttle", std::int64_t{0});
    f.stallAfterBytes = j.value("stallAfter", std::int64_t{-1});
    f.stallSeconds = j.value("stallSeconds", 0.0);
    f.dropAfterBytes = j.value("dropAfter", std::int64_t{-1});
    f.corruptOffset = j.value("corruptOffset", std::int64_t{-1});
    f.corruptCount = j.value("corruptCount", std::int64_t{1});
    f.ignoreRange = j.value("ignoreRange", false);
    f.chunked = j.value("chunked", false);
    f.times = j.value("times", -1);
    return f;
}

// Uses the same keys as FromJson, so the result can be read back; a key added to one belongs in
// the other too.
nlohmann::ordered_json Fault::ToJson() const {
    return {{"status", status},          {"delay", delaySeconds},        {"throttle", throttleBytesPerSecond},
            {"stallAfter", stallAfterBytes}, {"stallSeconds", stallSeconds}, {"dropAfter", dropAfterBytes},
            {"corruptOffset", corruptOffset}, {"corruptCount", corruptCount}, {"ignoreRange", ignoreRange},
            {"chunked", chunked},         {"times", times}};
}

// Brings the mount to the form "/x/": "files" becomes "/files/", and an empty one becomes "/".
// Serve cuts mount_.size() characters off the request path and relies on both slashes.
Cdn::Cdn(std::filesystem::path root, std::string mount) : root_(std::move(root)), mount_(std::move(mount)) {
    if (mount_.empty() || mount_.front() != '/') mount_.insert(mount_.begin(), '/');
    if (mount_.back() != '/') mount_.push_back('/');
}

void Cdn::Register(DevServer& server) {
    server_ = &server;
    auto serve = [this](const Request& req, Response& res) { Serve(req, res); };
    // A fallback, because under the mount "/" this pattern also matches /_stats, which must reach
    // its own handler.
    server.Fallback("GET", mount_ + "(.*)", serve);

    server.Route("POST", "/_faults", [this](const Request& req, Response& res) {
        // With exceptions off, a syntax error yields a discarded value; that is not an object
        // either, so one check covers both cases.
        auto j = nlohmann::ordered_json::parse(req.body, nullptr, false);
        if (!j.is_object()) return JsonError(res, 400, "fault must be a JSON object");
        Fault f = Fault::FromJson(j);
        if (j.contains("path")) SetFault(j["path"].get<std::string>(), f);
        else SetGlobalFault(f);
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.Route("DELETE", "/_faults", [this](const Request&, Response& res) {
        ClearFaults();
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.Route("GET", "/_stats", [this, &server](const Request&, Response& res) {
        auto j = StatsJson();
        j["connections"] = server.Connections();
        j["maxConnections"] = server.MaxConnections();
        res.set_content(j.dump(), "application/json");
    });
    server.Route("DELETE", "/_stats", [this, &server](const Request&, Response& res) {
        ResetStats();
        server.ResetConnectionStats();
        res.set_content(R"({"ok":true})", "application/json");
    });
}

// Replaces an earlier fault for the path along with what was left of its times count.
void Cdn::SetFault(const std::string& path, Fault fault) {
    std::lock_guard lock(mutex_);
    faults_[path] = fault;
}

void Cdn::SetGlobalFault(Fault fault) {
    std::lock_guard lock(mutex_);
    globalFault_ = fault;
}

void Cdn::ClearFaults() {
    std::lock_guard lock(mutex_);
    faults_.clear();
    globalFault_.reset();
}

// Hands out a copy, so a running answer keeps its fault when ClearFaults or SetFault is called
// meanwhile. A fault with times 2 spoils two requests and then stays in place at 0.
std::optional<Fault> Cdn::TakeFault(const std::string& path) {
    std::lock_guard lock(mutex_);
    auto use = [](Fault& f) -> std::optional<Fault> {
        if (f.times == 0) return std::nullopt;
        if (f.times > 0) --f.times;
        return f;
    };
    // A path's own fault hides the global one even when it is used up: with its times at 0 the
    // path is served normally, whatever the global fault says.
    if (auto it = faults_.find(path); it != faults_.end()) return use(it->second);
    // The global count is shared by the paths that fall back to it, so times 3 means three
    // requests in total, not three per path.
    if (globalFault_) return use(*globalFault_);
    return std::nullopt;
}

int Cdn::Requests(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = stats_.find(path);
    return it == stats_.end() ? 0 : it->second.requests;
}

std::vector<std::string> Cdn::RangeHeaders(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = stats_.find(path);
    return it == stats_.end() ? std::vector<std::string>{} : it->second.ranges;
}

std::int64_t Cdn::BytesSent(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = stats_.find(path);
    return it == stats_.end() ? 0 : it->second.bytesSent;
}

// Creates the entry when it is gone: after a ResetStats in the middle of a transfer the path shows
// the remaining bytes with 0 requests.
void Cdn::CountSent(const std::string& path, std::int64_t bytes) {
    std::lock_guard lock(mutex_);
    stats_[path].bytesSent += bytes;
}

int Cdn::TotalRequests() const {
    std::lock_guard lock(mutex_);
    return total_;
}

int Cdn::InFlight() const {
    std::lock_guard lock(mutex_);
    return inFlight_;
}

int Cdn::MaxInFlight() const {
    std::lock_guard lock(mutex_);
    return maxInFlight_;
}

// Answers still being sent stay in inFlight_, since their Finish is yet to come; zeroing it would
// drive the count below 0. The maximum restarts from that number for the same reason.
void Cdn::ResetStats() {
    std::lock_guard lock(mutex_);
    stats_.clear();
    total_ = 0;
    maxInFlight_ = inFlight_;
}

// Builds everything under one lock, so totals and per-path figures belong to the same moment.
nlohmann::ordered_json Cdn::StatsJson() const {
    std::lock_guard lock(mutex_);
    nlohmann::ordered_json paths = nlohmann::ordered_json::object();
    for (const auto& [path, s] : stats_)
        paths[path] = {{"requests", s.requests}, {"ranges", s.ranges}, {"bytesSent", s.bytesSent}};
    return {{"requests", total_}, {"inFlight", inFlight_}, {"maxInFlight", maxInFlight_}, {"paths", paths}};
}

void Cdn::Begin() {
    std::lock_guard lock(mutex_);
    maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
}

void Cdn::Finish() {
    std::lock_guard lock(mutex_);
    --inFlight_;
}

void Cdn::Serve(const Request& req, Response& res) {
    const std::string rangeHeader = req.get_header_value("Range");
    {
        // The block ends the lock before TakeFault, which takes the same non-recursive mutex.
        // Recording comes first, so requests answered with an injected status, 404 or 416 are
        // counted as well.
        std::lock_guard lock(mutex_);
        auto& s = stats_[req.path];
        ++s.requests;
        s.ranges.push_back(rangeHeader);
        ++total_;
    }
    // Ranges are answered here; the server's own range handling must not cut the body a second time.
    const_cast<Request&>(req).ranges.clear();

    std::optional<Fault> fault = TakeFault(req.path);
    // The delay applies before an injected status too, so both can be combined. It holds a worker
    // thread of the server while it lasts.
    if (fault && fault->delaySeconds > 0 && !server_->Sleep(fault->delaySeconds)) return JsonError(res, 503, "stopping");
    if (fault && fault->status != 0) {
        res.status = fault->status;
        res.set_content(fmt::format("injected status {}", fault->status), "text/plain");
        return;
    }
    auto file = Resolve(root_, req.path.substr(mount_.size()));
    if (!file) {
        res.status = 404;
        res.set_content("not found: " + req.path, "text/plain");
        return;
    }
    int fd = ::open(file->c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0) ::close(fd);
        res.status = 404;
        res.set_content("cannot open: " + req.path, "text/plain");
        return;
    }
    const std::int64_t size = st.st_size;
    std::int64_t first = 0, length = size;
    res.set_header("Accept-Ranges", "bytes");
    if (!rangeHeader.empty() && !(fault && fault->ignoreRange)) {
        if (auto range = ParseRange(rangeHeader, size)) {
            // Only the 1..0 marker from ParseRange has first above last.
            if (range->first > range->last) {
                ::close(fd);
                res.status = 416;
                res.set_header("Content-Range", fmt::format("bytes */{}", size));
                res.set_content("range not satisfiable", "text/plain");
                return;
            }
            first = range->first;
            length = range->last - range->first + 1;
            res.status = 206;
            res.set_header("Content-Range", fmt::format("bytes {}-{}/{}", range->first, range->last, size));
        }
    }
    // Reached with 206 only when a usable range was found; an ignored or malformed one gets the
    // whole file as 200.
    if (res.status != 206) res.status = 200;
    // Only an empty file gets here, as a satisfiable range holds at least one byte. Such an answer
    // never enters the in-flight count.
    if (length == 0) {
        ::close(fd);
        res.set_content("", ContentTypeOf(*file));
        return;
    }

    // State of one answer, shared by the copies of the producer; the last copy to go releases the
    // file. When the body is never produced or breaks off early, the destructor is what calls
    // Finish, and counted keeps that from happening twice.
    struct Body {
        int fd = -1;
        std::int64_t first = 0, length = 0;
        std::optional<Fault> fault;
        Cdn* cdn = nullptr;
        DevServer* server = nullptr;
        bool counted = true;
        bool stalled = false;
        std::string path;
        std::vector<char> buffer;
        ~Body() {
            ::close(fd);
            if (counted) cdn->Finish();
        }
    };
    auto body = std::make_shared<Body>();  // built in place: its destructor closes the file and ends the count
    body->fd = fd;
    body->first = first;
    body->length = length;
    body->fault = fault;
    body->cdn = this;
    body->server = server_;
    body->path = req.path;
    Begin();
    // Sends one piece per call; offset counts body bytes, so the file position is first + offset.
    // Returning false ends the transfer early. Drop and stall limits are body offsets while
    // corruptOffset is a file offset: for the range 100-199, dropAfter 10 sends bytes 100..109.
    auto produce =
        [body](std::size_t offset, httplib::DataSink& sink) -> bool {
            Body& b = *body;
            const std::int64_t off = static_cast<std::int64_t>(offset);
            std::int64_t want = std::min(kChunk, b.length - off);
            if (b.fault) {
                const Fault& f = *b.fault;
                if (f.dropAfterBytes >= 0) {
                    if (off >= f.dropAfterBytes) return false;
                    // Shortens the piece to end exactly at the limit, so the next call meets the
                    // limit and stops there. The stall below works the same way.
                    want = std::min(want, f.dropAfterBytes - off);
                }
                if (f.stallAfterBytes >= 0 && !b.stalled) {
                    if (off >= f.stallAfterBytes) {
                        // Remembered because later offsets are past the limit as well and would
                        // each stall again.
                        b.stalled = true;
                        if (!b.server->Sleep(f.stallSeconds)) return false;
                    } else {
                        want = std::min(want, f.stallAfterBytes - off);
                    }
                }
                // About a twentieth of a second's bytes per piece keeps the flow even: at 100000
                // bytes per second, 5000 are sent, then 0.05 s are waited. The minimum of 1 keeps
                // tiny rates from asking for an empty read, which would end the answer.
                if (f.throttleBytesPerSecond > 0)
                    want = std::min(want, std::max<std::int64_t>(1, f.throttleBytesPerSecond / 20));
            }
            if (b.server->Stopping()) return false;
            b.buffer.resize(static_cast<std::size_t>(want));
            // A short read is fine: n, not want, is used from here on, and the next call continues
            // after it.
            ssize_t n = ::pread(b.fd, b.buffer.data(), b.buffer.size(), b.first + off);
            if (n <= 0) return false;
            if (b.fault && b.fault->corruptOffset >= 0) {
                // Intersects the damaged span with this piece, both in file offsets. With first
                // 100, off 0, corruptOffset 105 and corruptCount 3, buffer positions 5, 6 and 7
                // are flipped.
                const std::int64_t from = std::max(b.fault->corruptOffset, b.first + off);
                const std::int64_t to = std::min(b.fault->corruptOffset + b.fault->corruptCount, b.first + off + n);
                for (std::int64_t i = from; i < to; ++i) b.buffer[static_cast<std::size_t>(i - b.first - off)] ^= 0xFF;
            }
            if (off + n == b.length && b.counted) {  // the last bytes: done before the client can see them
                b.counted = false;
                b.cdn->Finish();
            }
            if (!sink.write(b.buffer.data(), static_cast<std::size_t>(n))) return false;
            b.cdn->CountSent(b.path, n);
            if (b.fault && b.fault->throttleBytesPerSecond > 0 &&
                !b.server->Sleep(static_cast<double>(n) / static_cast<double>(b.fault->throttleBytesPerSecond)))
                return false;
            // A chunked body has no announced length, so its end must be signalled.
            if (b.fault && b.fault->chunked && off + n == b.length) sink.done();
            return true;
        };
    if (fault && fault->chunked) {
        res.set_chunked_content_provider(ContentTypeOf(*file), produce);
    } else {
        res.set_content_provider(static_cast<std::size_t>(length), ContentTypeOf(*file),
                                 [produce](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                     return produce(offset, sink);
                                 });
    }
}

}  // namespace devserver
