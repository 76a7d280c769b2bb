#include "platform/content/Fetcher.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "platform/content/BundleCache.h"
#include "platform/content/Errors.h"
#include "platform/content/Worker.h"

namespace platform::content::detail {

std::int64_t Fetch::Downloaded() const {
    if (finished_ || verifying_) return bundle_.size;
    std::int64_t n = startOffset_;
    // Not ticket_->running: the slot thread writes it. A ticket not sent yet has 0 bytes.
    if (ticket_) n += ticket_->request.DownloadedBytes();
    return std::clamp<std::int64_t>(n, 0, bundle_.size);
}

Fetcher& Fetcher::Instance() {
    static Fetcher fetcher;
    return fetcher;
}

std::pair<std::shared_ptr<Fetch>, std::uint64_t> Fetcher::Join(const BundleInfo& bundle, const std::string& url,
                                                                Fetch::Waiter waiter) {
    std::string id = bundle.name + "/" + bundle.sha256;
    std::shared_ptr<Fetch>& slot = fetches_[id];
    bool fresh = !slot;
    if (fresh) slot = std::make_shared<Fetch>(bundle, url);
    auto fetch = slot;
    std::uint64_t waiterId = nextWaiter_++;
    fetch->waiters_.emplace(waiterId, std::move(waiter));
    if (fresh) Start(fetch);
    return {fetch, waiterId};
}

void Fetcher::Leave(const std::shared_ptr<Fetch>& fetch, std::uint64_t waiterId) {
    if (!fetch) return;
    fetch->waiters_.erase(waiterId);
    if (!fetch->waiters_.empty() || fetch->finished_ || fetch->verifying_) return;
    RequestQueue::Instance().Cancel(fetch->ticket_);
    fetch->ticket_.reset();
    fetch->finished_ = true;
    auto it = fetches_.find(fetch->bundle_.name + "/" + fetch->bundle_.sha256);
    if (it != fetches_.end() && it->second == fetch) fetches_.erase(it);
}

void Fetcher::Start(const std::shared_ptr<Fetch>& fetch) {
    auto& cache = BundleCache::Instance();
    const BundleInfo& b = fetch->bundle_;
    if (cache.Contains(b)) return Finish(fetch, nullptr);
    std::int64_t part = cache.PartSize(b);
    if (part > b.size) {
        cache.DiscardPart(b);
        part = 0;
    }
    fetch->startOffset_ = part;
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(cache.PartPathOf(b)).parent_path(), ec);
    auto request = http::WebRequest::Get(fetch->url_);
    request.SetDownloadFile(cache.PartPathOf(b), part > 0);
    // A large body is hashed while it arrives, so the check after it need not read it again.
    request.SetDownloadDigest(true);
    // The part file may not grow past the catalog's size: a resumed answer may bring the bytes still missing,
    // and a longer answer fails as it arrives instead of filling the disk.
    request.SetMaxBodyBytes(b.size);
    request.SetConnectTimeout(settings_.connectTimeout);
    request.SetStallTimeout(settings_.stallTimeout);
    std::weak_ptr<Fetch> weak = fetch;
    fetch->ticket_ = RequestQueue::Instance().Submit(request, [this, weak](http::WebRequest& r, std::exception_ptr hookError) {
        auto fetch = weak.lock();
        if (!fetch || fetch->finished_) return;
        if (hookError) return Finish(fetch, hookError);
        OnTransferEnded(fetch, r);
    });
}

void Fetcher::OnTransferEnded(const std::shared_ptr<Fetch>& fetch, http::WebRequest& r) {
    long code = r.ResponseCode();
    bool complete = r.Result() == http::RequestResult::Success && (code == 200 || code == 206 || code == 0);
    // 416: the part file already holds everything the server has; check it as a whole.
    bool rangeDone = code == 416 && fetch->startOffset_ > 0;
    if (complete || rangeDone) {
        std::optional<std::string> sha = complete ? r.DownloadSha256() : std::nullopt;
        fetch->ticket_.reset();
        r.Dispose();
        return Verify(fetch, std::move(sha));
    }
    std::string message = fmt::format("download of bundle '{}' failed: {}", fetch->bundle_.name, DescribeFailure(r));
    // The answer came but could not be kept (longer than the bundle, or the file failed): what it left in the
    // part file is not worth resuming. Like a bundle that fails its check, it is fetched once more from the start.
    bool unusable = r.Result() == http::RequestResult::DataError;
    r.Dispose();
    if (unusable) {
        fetch->ticket_.reset();
        BundleCache::Instance().DiscardPart(fetch->bundle_);
        if (!fetch->retried_ && !fetch->waiters_.empty()) {
            fetch->retried_ = true;
            return Start(fetch);
        }
    }
    Finish(fetch, std::make_exception_ptr(ContentError(message)));
}

void Fetcher::Verify(const std::shared_ptr<Fetch>& fetch, std::optional<std::string> knownSha) {
    fetch->verifying_ = true;
    BundleInfo b = fetch->bundle_;
    Worker::RunThenOnMain([b, sha = std::move(knownSha)] { BundleCache::Instance().Commit(b, sha); },
                          [this, fetch](std::exception_ptr error) {
                              fetch->verifying_ = false;
                              if (fetch->finished_) return;
                              if (error && !fetch->retried_ && !fetch->waiters_.empty()) {
                                  // Commit discarded the part file: fetch once more from the start.
                                  fetch->retried_ = true;
                                  return Start(fetch);
                              }
                              if (fetch->waiters_.empty() && !error) {
                                  fetch->finished_ = true;
                                  fetches_.erase(fetch->bundle_.name + "/" + fetch->bundle_.sha256);
                                  return;
                              }
                              Finish(fetch, error);
                          });
}

void Fetcher::Finish(const std::shared_ptr<Fetch>& fetch, std::exception_ptr error) {
    fetch->finished_ = true;
    fetch->ticket_.reset();
    auto it = fetches_.find(fetch->bundle_.name + "/" + fetch->bundle_.sha256);
    if (it != fetches_.end() && it->second == fetch) fetches_.erase(it);
    auto waiters = std::move(fetch->waiters_);
    fetch->waiters_.clear();
    for (auto& [id, waiter] : waiters) waiter(error);
}

void Fetcher::ResetForTesting() {
    auto fetches = std::move(fetches_);
    fetches_.clear();
    for (auto& [id, f] : fetches) {
        RequestQueue::Instance().Cancel(f->ticket_);
        f->finished_ = true;
        f->waiters_.clear();
    }
}

}  // namespace platform::content::detail
