#pragma once
// Downloads of bundles into the bundle cache, shared between the operations that wait for them.
// Main thread only.
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/content/Catalog.h"
#include "platform/content/Requests.h"

namespace platform::content::detail {

struct FetchSettings {
    double connectTimeout = 15;
    double stallTimeout = 30;
};

class Fetch {
public:
    using Waiter = std::function<void(std::exception_ptr error)>;
    Fetch(BundleInfo bundle, std::string url) : bundle_(std::move(bundle)), url_(std::move(url)) {}

    const BundleInfo& Bundle() const { return bundle_; }
    // Bytes of the bundle on disk so far (part file and transfer), up to its size.
    std::int64_t Downloaded() const;
    bool Finished() const { return finished_; }

private:
    friend class Fetcher;
    BundleInfo bundle_;
    std::string url_;
    std::map<std::uint64_t, Waiter> waiters_;
    std::shared_ptr<RequestQueue::Ticket> ticket_;
    std::int64_t startOffset_ = 0;
    bool retried_ = false;
    bool verifying_ = false;
    bool finished_ = false;
};

class Fetcher {
public:
    static Fetcher& Instance();

    // Starts (or joins) the download of bundle from url; waiter runs once it is in the cache or failed.
    // Returns the fetch and the waiter's id for Leave().
    std::pair<std::shared_ptr<Fetch>, std::uint64_t> Join(const BundleInfo& bundle, const std::string& url, Fetch::Waiter waiter);
    // The waiter no longer waits; a fetch nobody waits for is cancelled (its part file stays for a resume).
    void Leave(const std::shared_ptr<Fetch>& fetch, std::uint64_t waiterId);

    void SetSettings(FetchSettings settings) { settings_ = settings; }
    const FetchSettings& Settings() const { return settings_; }
    // Cancels every fetch; their waiters are dropped without a call.
    void ResetForTesting();

private:
    void Start(const std::shared_ptr<Fetch>& fetch);
    void OnTransferEnded(const std::shared_ptr<Fetch>& fetch, http::WebRequest& request);
    // Checks the part file on a worker; knownSha: its digest, taken while it was written.
    void Verify(const std::shared_ptr<Fetch>& fetch, std::optional<std::string> knownSha = std::nullopt);
    void Finish(const std::shared_ptr<Fetch>& fetch, std::exception_ptr error);

    std::map<std::string, std::shared_ptr<Fetch>> fetches_;  // by "<name>/<sha256>"
    std::uint64_t nextWaiter_ = 1;
    FetchSettings settings_;
};

}  // namespace platform::content::detail
