#pragma once
// The launcher's small utilities: task tapes, cancellation sources disposed after a grace period, the short
// money format, a path check and the privacy-accepted flag.
//
// Tapes: a named countdown of parallel tasks that fires once when all have finished.
//   auto tape = LocalUtility::LocalTapeUtils::CreateOrGetTape("InitState", 3);
//   tape->OnAllFinished = [] { ... };
//   tape->Resolve("InitSDK Success");   // the third Resolve calls OnAllFinished, on its thread
// Tapes and their map are main-thread only (no locking). Every log line here goes to FDebug.Log.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/tasks/Cancellation.h"
#include "engine/tasks/Task.h"

class LocalUtility {
public:
    class LocalTapeUtils {
    public:
        class LocalTape {
        public:
            // Logs "<tag> is Started".
            LocalTape(std::string name, std::int32_t count);

            // Counts one finished task; the one that reaches the count calls OnAllFinished (once).
            void Resolve(const std::string& taskName = "");
            // OnAllFinished := none, count := 0, not armed; the tape stays registered.
            void Clear();

            const std::string& Name() const { return m_Name; }
            const std::string& TapeTag() const { return m_TapeTag; }
            std::int32_t MaxCount() const { return m_MaxCount; }
            std::int32_t Count() const { return m_Count; }
            bool IsInited() const { return m_IsInited; }

            std::function<void()> OnAllFinished;

        private:
            std::string m_Name;
            std::string m_TapeTag;
            std::int32_t m_MaxCount;
            std::int32_t m_Count = 0;
            bool m_IsInited = true;
        };

        // The registered tape of that name, unchanged (count ignored), or a new registered one.
        static std::shared_ptr<LocalTape> CreateOrGetTape(const std::string& name, std::int32_t count);
        // Null when no tape has that name.
        static std::shared_ptr<LocalTape> GetTape(const std::string& name);
        // Resets the tape and unregisters it; nothing when there is none.
        static void RemoveTape(const std::string& name);
    };

    class Cts {
    public:
        using Source = std::shared_ptr<engine::tasks::CancellationTokenSource>;
        // Seconds of game time between cancellation and disposal.
        static constexpr float s_DisposeInterval = 5;

        static Source Create();
        // Cancels the source, disposes it s_DisposeInterval later, and sets the reference to none. Errors of
        // cancelling are swallowed. Nothing for an empty reference.
        static void Clear(Source& source);

    private:
        static engine::tasks::Task<> DisposeAsync(Source source);
    };

    class NumberUtils {
    public:
        // Single precision, divided by 1000 up to "T": 999 -> "999.00", 1500000 -> "1.50M",
        // 10^15 -> "1,000.00T"; groups "," and decimals "."; negative values are never divided.
        static std::string ToMoneyFormat(std::int64_t value);
    };

    class Path {
    public:
        // An empty or missing path: result := none, false; otherwise result := the path itself, true.
        static bool GetFileUri(const std::optional<std::string>& path, std::optional<std::string>& result);
    };

    // The stored consent: LocalStorage "PrivacyKey" == 1; setting stores 1 or 0.
    static bool IsLocalPrivacyAccepted();
    static void SetIsLocalPrivacyAccepted(bool accepted);
};
