#pragma once
// Listeners kept in the order they were added, each under the id Add returned. Not thread-safe.
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace common {

template <class Fn = std::function<void()>>
class ListenerList {
public:
    // Ids start at 1 and are never reused by this list.
    int Add(Fn listener) {
        int id = nextId_++;
        entries_.emplace_back(id, std::move(listener));
        return id;
    }
    // False when no listener has that id (already removed, or never added).
    bool Remove(int id) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->first == id) {
                entries_.erase(it);
                return true;
            }
        }
        return false;
    }
    void Clear() { entries_.clear(); }
    std::size_t Size() const { return entries_.size(); }
    bool Empty() const { return entries_.empty(); }

    // The listeners present now, in order: call these, so that a listener may add or remove listeners.
    std::vector<Fn> Snapshot() const {
        std::vector<Fn> out;
        out.reserve(entries_.size());
        for (const auto& entry : entries_) out.push_back(entry.second);
        return out;
    }
    // As Snapshot, leaving the list empty.
    std::vector<Fn> TakeAll() {
        std::vector<Fn> out = Snapshot();
        entries_.clear();
        return out;
    }

private:
    int nextId_ = 1;
    std::vector<std::pair<int, Fn>> entries_;
};

}  // namespace common
