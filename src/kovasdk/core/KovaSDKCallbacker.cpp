/*
 * Delivers text messages from the native side to a shared list of handlers. A message enters
 * through the service's ReceiveMessage, passes its Callback if a callbacker is set, and reaches
 * OnRet, which runs a snapshot of the list. Attaching and detaching copy the list, change the copy
 * and swap it in, so a running delivery needs no lock. The list, the service state and the
 * callbacker instance are created on first use and never destroyed.
 */
#include "kovasdk/core/KovaSDKCallbacker.h"

#include <algorithm>
#include <atomic>
#include <mutex>

#include "engine/Log.h"
#include "common/Error.h"

KovaSDKCallbacker& KovaSDKCallbacker::GetInstance() {
    static KovaSDKCallbacker* instance = new KovaSDKCallbacker;  // lives for the process
    return *instance;
}

namespace {

// The installed handler list: read and swapped under a short lock (libstdc++'s atomic shared_ptr hides its
// ordering from ThreadSanitizer), the lists themselves are never changed once installed.
template <class List>
class ListSlot {
public:
    std::shared_ptr<const List> Load() {
        std::lock_guard lock(mutex_);
        return list_;
    }
    // Installs desired when the slot still holds expected; otherwise expected becomes the current list.
    bool CompareExchange(std::shared_ptr<const List>& expected, std::shared_ptr<const List> desired) {
        std::lock_guard lock(mutex_);
        // Compares list identity, not contents. The caller's expected pointer keeps its list
        // alive, so a new list cannot reuse that address and pass for the old one.
        if (list_ != expected) {
            expected = list_;
            return false;
        }
        list_ = std::move(desired);
        return true;
    }

private:
    std::mutex mutex_;
    std::shared_ptr<const List> list_ = std::make_shared<const List>();
};

// A template because List is private to KovaSDKCallbacker: the type is supplied by its member
// functions and never named here.
template <class List>
ListSlot<List>& RetEvent() {
    static auto* slot = new ListSlot<List>;  // deliveries may run on Java threads during exit
    return *slot;
}

}  // namespace

std::shared_ptr<const KovaSDKCallbacker::List> KovaSDKCallbacker::Handlers() { return RetEvent<List>().Load(); }

void KovaSDKCallbacker::AddRetEvent(Handler handler) {
    auto& slot = RetEvent<List>();
    auto current = slot.Load();
    for (;;) {
        auto next = std::make_shared<List>(*current);
        // Copied, not moved, since a lost race needs handler again. If two threads both start from
        // [A] and the other installs [A, B] first, this one retries from there and installs [A, B,
        // C].
        next->push_back(handler);
        if (slot.CompareExchange(current, std::move(next))) return;
    }
}

void KovaSDKCallbacker::RemoveRetEvent(const Handler& handler) {
    auto& slot = RetEvent<List>();
    auto current = slot.Load();
    for (;;) {
        auto last = std::find(current->rbegin(), current->rend(), handler);
        if (last == current->rend()) return;
        auto next = std::make_shared<List>(*current);
        // Turns the reverse iterator into a forward index. For [A, B, A] and handler A, last is 3
        // steps from rend, so index 2 is erased and [A, B] remains.
        next->erase(next->begin() + (std::distance(last, current->rend()) - 1));
        if (slot.CompareExchange(current, std::move(next))) return;
    }
}

// Counts null pointers and empty functions too, although deliveries skip them.
std::size_t KovaSDKCallbacker::RetEventCount() { return Handlers()->size(); }

void KovaSDKCallbacker::OnRet(const std::string& json) {
    auto handlers = Handlers();
    if (handlers->empty()) return;
    try {
        for (const auto& handler : *handlers)
            if (handler && *handler) (*handler)(json);
    } catch (...) {
        engine::Log::Info("KovaSDKCallbacker.OnRet:" + foundation::FullText(std::current_exception()));
    }
}

void KovaSDKCallbacker::Callback(const std::string& result) { OnRet(result); }

void KovaSDKCallbacker::onRetEvent(const std::string& str) {
    auto handlers = Handlers();
    for (const auto& handler : *handlers)
        if (handler && *handler) (*handler)(str);
}

namespace {
struct ServiceState {
    std::mutex mutex;
    engine::Ref<KovaSDKCallbackService> instance;
};
ServiceState& State() {
    static auto* state = new ServiceState;
    return *state;
}
// Not owned. Within the service it acts as a switch: Callback tests it for null and never
// dereferences it, as OnRet is static.
std::atomic<KovaSDKCallbacker*> gCallbacker{nullptr};
}  // namespace

KovaSDKCallbackService* KovaSDKCallbackService::GetInstance() {
    std::lock_guard lock(State().mutex);
    return State().instance.Get();
}

void KovaSDKCallbackService::SetKovaSDKCallbacker(KovaSDKCallbacker* callbacker) { gCallbacker.store(callbacker); }

KovaSDKCallbacker* KovaSDKCallbackService::mKovaSDKCallbacker() { return gCallbacker.load(); }

void KovaSDKCallbackService::OnCreate() {
    std::lock_guard lock(State().mutex);
    State().instance = engine::Ref<KovaSDKCallbackService>(this);
}

void KovaSDKCallbackService::Callback(const std::string& result) {
    if (gCallbacker.load()) KovaSDKCallbacker::OnRet(result);
}

bool KovaSDKCallbackService::ReceiveMessage(const std::string& method, const std::string& argument) {
    // Other method names go to the base class, whose answer is returned unchanged.
    if (method != "Callback") return Component::ReceiveMessage(method, argument);
    Callback(argument);
    return true;
}
