#include "foundation/FDebug.h"

#include <mutex>

#include "engine/Log.h"
#include "common/Utf.h"

namespace {

std::atomic<std::int32_t> g_logLevel{static_cast<std::int32_t>(FLogLevel::Verbose)};
std::atomic<std::int32_t> g_maxStrLen{1000};

// The three hook functions. A hook is copied out under the lock and called outside it, so a hook may log
// or replace itself. Never destroyed: threads may still log while statics go.
struct Slots {
    std::mutex mutex;
    std::shared_ptr<const FDebug::HookFunction> functions[3];
};

Slots& TheSlots() {
    static Slots* slots = new Slots;
    return *slots;
}

std::shared_ptr<const FDebug::HookFunction> Load(int index) {
    Slots& s = TheSlots();
    std::lock_guard lock(s.mutex);
    return s.functions[index];
}

void Store(int index, std::shared_ptr<const FDebug::HookFunction> function) {
    Slots& s = TheSlots();
    std::unique_lock lock(s.mutex);
    s.functions[index].swap(function);
    lock.unlock();  // the old function is freed outside the lock
}

}  // namespace

FDebug::Hook FDebug::OnLog{0};
FDebug::Hook FDebug::OnWarning{1};
FDebug::Hook FDebug::OnError{2};

FDebug::Hook& FDebug::Hook::operator=(HookFunction function) {
    Store(slot_, function ? std::make_shared<const HookFunction>(std::move(function)) : nullptr);
    return *this;
}

FDebug::Hook& FDebug::Hook::operator=(std::nullptr_t) {
    Store(slot_, nullptr);
    return *this;
}

FDebug::Hook::operator bool() const { return Load(slot_) != nullptr; }

FDebug::HookFunction FDebug::Hook::Get() const {
    auto current = Load(slot_);
    return current ? *current : HookFunction();
}

bool FDebug::Hook::Invoke(const std::string& text) const {
    auto current = Load(slot_);
    if (!current) return false;
    (*current)(text);
    return true;
}

void FDebug::Init(FLogLevel logLevel, std::int32_t maxStrLen) {
    g_logLevel.store(static_cast<std::int32_t>(logLevel));
    g_maxStrLen.store(maxStrLen);
}

FLogLevel FDebug::LogLevel() { return static_cast<FLogLevel>(g_logLevel.load()); }
std::int32_t FDebug::MaxStrLen() { return g_maxStrLen.load(); }

std::string FDebug::Cut(std::string text) {
    const std::int32_t max = g_maxStrLen.load(std::memory_order_relaxed);
    // A UTF-8 text never has more UTF-16 units than bytes.
    if (max <= 0 || text.size() <= static_cast<std::size_t>(max)) return text;
    return foundation::text::Utf16Cut(text, static_cast<std::size_t>(max));
}

void FDebug::Route(Kind kind, const std::string& text) {
    const std::int32_t level = g_logLevel.load(std::memory_order_relaxed);
    // Levels outside the enumeration behave as None.
    switch (kind) {
        case Kind::Log:
            if (level == 0) return engine::Log::Info(text);
            OnLog.Invoke(text);
            return;
        case Kind::Warning:
            if (level == 0 || level == 1) return engine::Log::Warning(text);
            OnWarning.Invoke(text);
            return;
        case Kind::Error:
            if (level >= 0 && level <= 2) return engine::Log::Error(text);
            OnError.Invoke(text);
            return;
        case Kind::Assertion:
            if (level >= 0 && level <= 2) return;
            OnError.Invoke(text);
            return;
    }
}
