// Download size and downloads of bundles into the cache.
#include <memory>
#include <utility>
#include <vector>

#include "engine/tasks/FanIn.h"
#include "platform/content/BundleCache.h"
#include "platform/content/ContentSystem.h"
#include "platform/content/Fetcher.h"
#include "platform/content/SystemState.h"

namespace platform::content {

using detail::Fetch;
using detail::Fetcher;
using detail::ValueOperation;
using engine::tasks::FanIn;

namespace {

// Waits on fetches that other operations may share: it joins them, adds up their bytes for
// progress and leaves them when it fails or is cancelled.
class DownloadOperation : public ValueOperation<void> {
public:
    using ValueOperation::ValueOperation;
    std::int64_t total = 0;
    std::vector<std::shared_ptr<Fetch>> fetches;
    std::vector<std::pair<std::shared_ptr<Fetch>, std::uint64_t>> joined;

    DownloadProgress Progress() const override {
        DownloadProgress p{total, 0, IsDone()};
        for (const auto& f : fetches) p.downloadedBytes += f->Downloaded();
        // A fetch that ended inside Join and closed the fan-in is not in the list, so success
        // reports the full total instead of the sum.
        if (IsDone() && Status() == OperationStatus::Succeeded) p.downloadedBytes = total;
        return p;
    }
    float Percent() const override { return Progress().Percent(); }
    void LeaveAll() {
        // The list is emptied before the first Leave, so a nested or second call finds nothing to
        // leave twice.
        auto all = std::move(joined);
        joined.clear();
        for (auto& [f, id] : all) Fetcher::Instance().Leave(f, id);
    }
};

}  // namespace

// Finishes before the handle is returned; an unknown key gives a failed operation, not an
// exception. With missing remote bundles of 300 and 200 bytes and a cached one of 50, the result
// is 500.
Handle<std::int64_t> ContentSystem::GetDownloadSize(const std::vector<std::string>& keys) {
    auto op = detail::NewOp<std::int64_t>("GetDownloadSize", detail::JoinKeys(keys));
    Handle<std::int64_t> handle(op);
    try {
        auto bundles = detail::BundlesForKeys(keys);
        auto& cache = BundleCache::Instance();
        cache.Open();
        std::int64_t size = 0;
        for (const auto& b : bundles)
            if (detail::ResolveSource(b).remote && !cache.Contains(b)) size += b.size;
        op->value = size;
        op->Succeed();
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

Handle<void> ContentSystem::DownloadDependencies(const std::vector<std::string>& keys) {
    auto op = std::make_shared<DownloadOperation>("DownloadDependencies", detail::JoinKeys(keys));
    Handle<void> handle(op);
    try {
        auto bundles = detail::BundlesForKeys(keys);
        auto& cache = BundleCache::Instance();
        cache.Open();
        std::vector<std::pair<BundleInfo, std::string>> needed;
        for (const auto& b : bundles) {
            detail::Source source = detail::ResolveSource(b);
            if (source.remote && !cache.Contains(b)) needed.emplace_back(b, source.id);
        }
        // The total is complete before the first Join, since a fetch may end inside that call.
        for (const auto& [b, url] : needed) op->total += b.size;
        // The operation ends up holding the fan-in through onCancel, so a strong pointer in these
        // callbacks would form a cycle and keep it alive.
        std::weak_ptr<DownloadOperation> weak = op;
        auto fanIn = FanIn::Start(needed.size(), [weak](std::exception_ptr error) {
            auto op = weak.lock();
            if (!op) return;
            if (error) {
                op->LeaveAll();
                return op->Fail(error);
            }
            op->joined.clear();
            op->Succeed();
        });
        for (const auto& [b, url] : needed) {
            auto joined = Fetcher::Instance().Join(b, url, [weak, fanIn](std::exception_ptr error) {
                auto op = weak.lock();
                if (!op || op->IsDone() || op->IsReleased()) return;
                fanIn->Arrive(error);
            });
            // By now the fan-in's callback has cleared the joined list, so adding this entry would
            // leave a join behind that no later step drops.
            if (!fanIn->IsOpen()) break;  // joined a fetch that ended at once
            op->fetches.push_back(joined.first);
            op->joined.push_back(joined);
        }
        if (fanIn->IsOpen())
            op->onCancel = [weak, fanIn] {
                // Abandoning comes first, so that leaving the fetches cannot complete a cancelled
                // operation.
                fanIn->Abandon();
                if (auto op = weak.lock()) op->LeaveAll();
            };
    } catch (...) {
        op->Fail(std::current_exception());
    }
    return handle;
}

}  // namespace platform::content
