#pragma once
// FLogSaver: captures every log line of the process (the engine log stream and FDebug's hooks) into one
// scrambled log file per start, <persistent-data>/flogs/Log_<start time>.txt, written by a background
// writer once per second. Also cleans up old log files at start and packs them into "flogs_n.zip".
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Log.h"
#include "foundation/FDebug.h"

class FLogSaver : public engine::Component {
    struct Capture;
    // First member: enableSave refers into it.
    std::shared_ptr<Capture> capture_;

public:
    class LogInfo {
    public:
        std::vector<std::string> logInfoList;
    };

    struct Logs {
        std::string condition;
        std::string stackTrace;
        engine::LogType type;
        std::string dateTime;
        Logs(std::string condition_, std::string stackTrace_, engine::LogType type_, std::string dateTime_)
            : condition(std::move(condition_)), stackTrace(std::move(stackTrace_)), type(type_),
              dateTime(std::move(dateTime_)) {}
    };

    FLogSaver();
    ~FLogSaver() override;

    // False drops every batch instead of writing it; may be changed at any time from any thread.
    std::atomic<bool>& enableSave;
    // Level handed to FDebug.Init at start.
    FLogLevel LogLevel = FLogLevel::Verbose;

    // Runs the start hook's work now, so that an app captures what it logs before its first frame; the start
    // hook then does nothing more. Main thread; the component must be in a scene.
    void StartCapture();

    // Removes the low-memory and log-stream subscriptions.
    void UnregisterLogEvents();
    // Stops capture and the writer; lines still pending are not written. Lines that reach the
    // receivers afterwards (FDebug's hooks stay set) are dropped.
    virtual void StopSavingLog();
    // Packs the log files into <persistent-data>/flogs_n.zip and returns its path; none when there is no
    // log folder or packing failed.
    std::optional<std::string> CompressLogs();

    // Name of this start's log file without ".txt" (empty before the start hook ran).
    std::string FileName() const;
    // Full path of this start's log file (empty before the start hook ran).
    std::string LogFilePath() const;
    // The writer's pause; takes effect from the next pause. Default 1000 ms.
    void SetSavingInterval(std::int32_t milliseconds);
    // Blocks until every line queued before the call has been handled by the writer (written, or
    // dropped when saving is off); false on time-out or when no writer runs. The writer makes that
    // pass at once instead of after its pause.
    bool WaitUntilWritten(std::chrono::milliseconds timeout);

    // Start-up clean-up of <persistent-data>/flogs: deletes files over 100000000 bytes and ".zip" files,
    // then the first files in listing order until at most 10 paths are left. Errors throw.
    static void CheckLogAndUpload();

protected:
    void OnStart() override;
    void OnDestroy() override;

private:
    struct StopSignal;

    void StartWriter();

    std::shared_ptr<StopSignal> _cancelTokenSource;
    engine::LogStream::Id logSubscription_ = 0;
    int lowMemorySubscription_ = 0;
    bool captureStarted_ = false;
};
