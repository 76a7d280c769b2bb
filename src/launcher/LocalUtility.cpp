#include "launcher/LocalUtility.h"

#include <fmt/format.h>

#include <unordered_map>

#include "engine/tasks/Waits.h"
#include "foundation/FDebug.h"
#include "launcher/LocalDefines.h"
#include "launcher/LocalStorage.h"

namespace {
using Tape = LocalUtility::LocalTapeUtils::LocalTape;

std::unordered_map<std::string, std::shared_ptr<Tape>>& Tapes() {
    static std::unordered_map<std::string, std::shared_ptr<Tape>> m_TapesDict;
    return m_TapesDict;
}

constexpr const char* kAbbreviations[] = {"", "K", "M", "B", "T"};
}  // namespace

// ---- tapes

LocalUtility::LocalTapeUtils::LocalTape::LocalTape(std::string name, std::int32_t count)
    : m_Name(std::move(name)), m_TapeTag("[Tape-" + m_Name + "]"), m_MaxCount(count) {
    FDebug::Log(m_TapeTag + " is Started");
}

void LocalUtility::LocalTapeUtils::LocalTape::Resolve(const std::string& taskName) {
    ++m_Count;
    std::string label = taskName.empty() ? m_TapeTag : m_TapeTag + " task-" + taskName;
    FDebug::Log(label + " is Finished, Left : " + std::to_string(m_MaxCount - m_Count));
    if (m_Count >= m_MaxCount && m_IsInited) {
        FDebug::Log(m_TapeTag + " All Finished");
        // A copy: the callback may clear or remove this tape while it runs.
        auto onAllFinished = OnAllFinished;
        if (onAllFinished) onAllFinished();
        m_IsInited = false;
    }
}

void LocalUtility::LocalTapeUtils::LocalTape::Clear() {
    OnAllFinished = nullptr;
    m_Count = 0;
    m_IsInited = false;
}

std::shared_ptr<Tape> LocalUtility::LocalTapeUtils::CreateOrGetTape(const std::string& name, std::int32_t count) {
    auto& tapes = Tapes();
    if (auto it = tapes.find(name); it != tapes.end()) return it->second;
    auto tape = std::make_shared<Tape>(name, count);
    tapes.emplace(name, tape);
    return tape;
}

std::shared_ptr<Tape> LocalUtility::LocalTapeUtils::GetTape(const std::string& name) {
    auto& tapes = Tapes();
    auto it = tapes.find(name);
    return it == tapes.end() ? nullptr : it->second;
}

void LocalUtility::LocalTapeUtils::RemoveTape(const std::string& name) {
    auto& tapes = Tapes();
    auto it = tapes.find(name);
    if (it == tapes.end()) return;
    auto tape = it->second;
    tape->Clear();
    tapes.erase(it);
}

// ---- cancellation sources

LocalUtility::Cts::Source LocalUtility::Cts::Create() {
    return std::make_shared<engine::tasks::CancellationTokenSource>();
}

void LocalUtility::Cts::Clear(Source& source) {
    if (!source) return;
    try {
        source->Cancel();
        DisposeAsync(source).Forget();
    } catch (...) {
    }
    source.reset();
}

engine::tasks::Task<> LocalUtility::Cts::DisposeAsync(Source source) {
    if (!source) co_return;
    co_await engine::tasks::Delay(static_cast<std::int64_t>(s_DisposeInterval * 1000));
    try {
        source->Dispose();
    } catch (...) {
    }
}

// ---- numbers

std::string LocalUtility::NumberUtils::ToMoneyFormat(std::int64_t value) {
    float v = static_cast<float>(value);
    int i = 0;
    if (value >= 1000) {
        while (v >= 1000 && i < 4) {
            v /= 1000;
            ++i;
        }
    }
    std::string digits = fmt::format("{:.2f}", v);
    // Group the integer part by thousands.
    std::size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    std::size_t point = digits.find('.');
    if (point == std::string::npos) point = digits.size();
    std::string grouped = digits.substr(0, start);
    std::size_t intLen = point - start;
    for (std::size_t k = 0; k < intLen; ++k) {
        if (k > 0 && (intLen - k) % 3 == 0) grouped += ',';
        grouped += digits[start + k];
    }
    grouped += digits.substr(point);
    return grouped + kAbbreviations[i];
}

// ---- paths

bool LocalUtility::Path::GetFileUri(const std::optional<std::string>& path, std::optional<std::string>& result) {
    if (!path || path->empty()) {
        result.reset();
        return false;
    }
    result = *path;
    return true;
}

// ---- privacy

bool LocalUtility::IsLocalPrivacyAccepted() { return LocalStorage::LoadInt(LocalDefines::PrivacyKey, 0) == 1; }

void LocalUtility::SetIsLocalPrivacyAccepted(bool accepted) {
    LocalStorage::Save(LocalDefines::PrivacyKey, accepted ? 1 : 0);
}
