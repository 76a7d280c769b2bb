#include "platform/content/BundleCache.h"

#include <fmt/format.h>

#include <filesystem>
#include <set>

#include "engine/App.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"
#include "platform/content/Files.h"
#include "platform/content/Names.h"

namespace fs = std::filesystem;

namespace platform::content {

std::atomic<bool> BundleCache::ready_{false};

BundleCache& BundleCache::Instance() {
    static BundleCache cache;
    return cache;
}

bool BundleCache::IsReady() { return ready_.load(); }

void BundleCache::SetRoot(std::string root) {
    std::lock_guard lock(mutex_);
    openedRoot_.clear();
    root_ = std::move(root);
    rootSet_ = true;
}

std::string BundleCache::Root() const {
    std::lock_guard lock(mutex_);
    if (!openedRoot_.empty()) return openedRoot_;
    return rootSet_ ? root_ : JoinPath(engine::App::PersistentDataPath(), "content");
}

std::string BundleCache::BundlesDir() const { return JoinPath(Root(), "bundles"); }

void BundleCache::Open() {
    std::future<void> pending;
    {
        std::lock_guard lock(mutex_);
        pending = std::move(opening_);
    }
    if (pending.valid()) pending.get();
    if (ready_) return;
    OpenLocked();
}

void BundleCache::OpenInBackground() {
    std::lock_guard lock(mutex_);
    if (ready_ || opening_.valid()) return;
    opening_ = std::async(std::launch::async, [this] { OpenLocked(); });
}

void BundleCache::OpenLocked() {
    std::string root = Root();
    std::string dir = JoinPath(root, "bundles");
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw ContentError(fmt::format("cannot open the bundle cache at '{}': {}", dir, ec.message()));
    // Leftovers of interrupted writes, and entries no catalog could name.
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        std::string name = entry.path().filename().string();
        if (!IsSafeName(name) || !entry.is_directory()) {
            fs::remove_all(entry.path(), ec);
            continue;
        }
        for (const auto& file : fs::directory_iterator(entry.path(), ec)) {
            std::string f = file.path().filename().string();
            bool known = IsSha256Hex(f) || (f.size() == 69 && f.ends_with(".part") && IsSha256Hex(f.substr(0, 64)));
            if (!known || !file.is_regular_file()) fs::remove_all(file.path(), ec);
        }
    }
    {
        std::lock_guard lock(mutex_);
        openedRoot_ = root;
    }
    ready_ = true;
}

void BundleCache::CloseForTesting() {
    std::future<void> pending;
    {
        std::lock_guard lock(mutex_);
        pending = std::move(opening_);
        rootSet_ = false;
        root_.clear();
        openedRoot_.clear();
    }
    if (pending.valid()) pending.wait();
    ready_ = false;
}

namespace {
void RequireCacheable(const BundleInfo& b) {
    RequireSafeName(b.name, "bundle name");
    if (!IsSha256Hex(b.sha256)) throw FormatError(fmt::format("bundle '{}' has no valid sha256", b.name));
}
}  // namespace

std::string BundleCache::PathOf(const BundleInfo& b) const {
    RequireCacheable(b);
    return JoinPath(JoinPath(BundlesDir(), b.name), b.sha256);
}

std::string BundleCache::PartPathOf(const BundleInfo& b) const { return PathOf(b) + ".part"; }

bool BundleCache::Contains(const BundleInfo& b) const {
    std::error_code ec;
    auto size = fs::file_size(PathOf(b), ec);
    return !ec && static_cast<std::int64_t>(size) == b.size;
}

std::int64_t BundleCache::PartSize(const BundleInfo& b) const {
    std::error_code ec;
    auto size = fs::file_size(PartPathOf(b), ec);
    return ec ? 0 : static_cast<std::int64_t>(size);
}

void BundleCache::DiscardPart(const BundleInfo& b) {
    std::error_code ec;
    fs::remove(PartPathOf(b), ec);
}

void BundleCache::Commit(const BundleInfo& b, std::optional<std::string> knownSha) {
    std::string part = PartPathOf(b);
    std::int64_t size = PartSize(b);
    if (size != b.size) {
        DiscardPart(b);
        throw ContentError(fmt::format("bundle '{}' has {} bytes, the catalog says {}", b.name, size, b.size));
    }
    std::string sha = knownSha ? *knownSha : Sha256::OfFile(part);
    if (sha != b.sha256) {
        DiscardPart(b);
        throw ContentError(fmt::format("bundle '{}' has SHA-256 {}, the catalog says {}", b.name, sha, b.sha256));
    }
    std::error_code ec;
    fs::rename(part, PathOf(b), ec);
    if (ec) throw ContentError(fmt::format("cannot store bundle '{}' in the cache: {}", b.name, ec.message()));
}

std::vector<std::string> BundleCache::Clean(const std::vector<BundleInfo>& keep) {
    std::set<std::string> kept;
    for (const auto& b : keep) kept.insert(b.name + "/" + b.sha256);
    std::vector<std::string> removed;
    std::error_code ec;
    std::string dir = BundlesDir();
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        if (!entry.is_directory()) continue;
        std::string name = entry.path().filename().string();
        for (const auto& file : fs::directory_iterator(entry.path(), ec)) {
            std::string f = file.path().filename().string();
            std::string sha = f.substr(0, 64);
            if (kept.count(name + "/" + sha)) continue;
            std::error_code rm;
            fs::remove(file.path(), rm);
            if (!rm && IsSha256Hex(f)) removed.push_back(name + "/" + f);
        }
        std::error_code rm;
        if (fs::is_empty(entry.path(), rm)) fs::remove(entry.path(), rm);
    }
    return removed;
}

std::vector<std::string> BundleCache::List() const {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(BundlesDir(), ec)) {
        if (!entry.is_directory()) continue;
        for (const auto& file : fs::directory_iterator(entry.path(), ec)) {
            std::string f = file.path().filename().string();
            if (IsSha256Hex(f)) out.push_back(entry.path().filename().string() + "/" + f);
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace platform::content
