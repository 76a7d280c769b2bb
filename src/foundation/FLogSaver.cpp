#include "foundation/FLogSaver.h"

#include <cxxabi.h>
#include <execinfo.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "engine/App.h"
#include "engine/SceneObject.h"
#include "foundation/FDataSaver.h"
#include "foundation/LogRecords.h"
#include "foundation/ZipWrapper.h"
#include "common/Error.h"

namespace fs = std::filesystem;

namespace {

// "   at symbol" lines of the calling thread's stack, innermost first, without this helper's frames.
std::string CurrentStackTrace(int skip) {
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::unique_ptr<char*, void (*)(void*)> symbols(backtrace_symbols(frames, count), std::free);
    std::string out;
    for (int i = skip; symbols && i < count; ++i) {
        std::string line = symbols.get()[i];
        // "module(mangled+0x12) [0x...]": show the demangled function when there is one.
        const auto open = line.find('(');
        const auto plus = line.find('+', open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            const std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status),
                                                        std::free);
            if (status == 0 && name) line = std::string(name.get()) + " in " + line.substr(0, open);
        }
        if (!out.empty()) out += '\n';
        out += "   at " + line;
    }
    return out;
}

}  // namespace

// State shared by the component, the writer and FDebug's hooks; outlives the component while the hooks
// point to it.
struct FLogSaver::Capture {
    std::recursive_mutex lock;
    LogInfo logs;
    LogInfo _preLogs;
    std::atomic<bool> enableSave{true};
    std::atomic<bool> capturing{false};
    std::atomic<std::int32_t> _savingInterval{1000};
    std::string _fileName;  // set before the writer starts

    // Progress, for WaitUntilWritten.
    std::uint64_t queued = 0;   // guarded by lock
    std::uint64_t handled = 0;  // guarded by progressMutex
    std::mutex progressMutex;
    std::condition_variable progressChanged;

    void LogCallback(const std::string& condition, const std::string& stackTrace, engine::LogType type) {
        if (!capturing.load(std::memory_order_relaxed)) return;
        // Time text is cached per second per thread: formatting local time is the dearest part.
        thread_local std::time_t cachedSecond = -1;
        thread_local std::string cachedTime;
        const auto now = std::chrono::system_clock::now();
        const std::time_t second = std::chrono::system_clock::to_time_t(now);
        if (second != cachedSecond) {
            cachedTime = foundation::FormatCaptureTime(now);
            cachedSecond = second;
        }
        std::string record = foundation::BuildLogRecord(cachedTime, type, condition, stackTrace);
        std::lock_guard guard(lock);
        logs.logInfoList.push_back(std::move(record));
        ++queued;
    }

    void RecvLog(const std::string& msg) { LogCallback(msg, "", engine::LogType::Log); }
    void RecvWarning(const std::string& msg) { LogCallback(msg, "", engine::LogType::Warning); }
    void RecvError(const std::string& msg) {
        if (!capturing.load(std::memory_order_relaxed)) return;
        LogCallback(msg, CurrentStackTrace(3), engine::LogType::Error);
    }

    void SaveBatch() {
        if (!enableSave.load()) return;
        try {
            FDataSaver::saveLogData(_preLogs.logInfoList, _fileName);
        } catch (const std::exception& e) {
            FDebug::LogError("save log error -> " + foundation::FullText(e));
        }
    }

    // One pass of the writer: move the pending lines to the batch and write it, under the lock.
    void Pass() {
        std::uint64_t done;
        {
            std::lock_guard guard(lock);
            auto& pending = logs.logInfoList;
            auto& batch = _preLogs.logInfoList;
            batch.insert(batch.end(), std::make_move_iterator(pending.begin()), std::make_move_iterator(pending.end()));
            pending.clear();
            done = queued;
            if (!batch.empty()) {
                SaveBatch();
                batch.clear();
            }
        }
        {
            std::lock_guard guard(progressMutex);
            handled = done;
        }
        progressChanged.notify_all();
    }
};

struct FLogSaver::StopSignal {
    std::mutex mutex;
    std::condition_variable wake;
    bool stopRequested = false;
    bool passRequested = false;  // a waiter wants the next pass now, not after the pause
    std::thread thread;

    bool Stopped() {
        std::lock_guard guard(mutex);
        return stopRequested;
    }
};

FLogSaver::FLogSaver() : capture_(std::make_shared<Capture>()), enableSave(capture_->enableSave) {}

FLogSaver::~FLogSaver() = default;

void FLogSaver::OnStart() { StartCapture(); }

void FLogSaver::StartCapture() {
    if (captureStarted_) return;
    captureStarted_ = true;
    FDebug::Init(LogLevel, -1);
    // Capture from the moment the hooks are set: lines reaching them from other threads are kept.
    capture_->capturing.store(true);
    // The hooks keep the capture state alive for as long as they point to it.
    auto capture = capture_;
    FDebug::OnLog = [capture](const std::string& msg) { capture->RecvLog(msg); };
    FDebug::OnWarning = [capture](const std::string& msg) { capture->RecvWarning(msg); };
    FDebug::OnError = [capture](const std::string& msg) { capture->RecvError(msg); };
    if (Owner().Parent() == nullptr) Owner().KeepAcrossSceneLoads();

    capture_->_fileName = "Log_" + foundation::FormatFileTime(std::chrono::system_clock::now());
    lowMemorySubscription_ = engine::App::AddLowMemoryListener([] { engine::Log::Warning("lowMemory"); });
    logSubscription_ = engine::LogStream::Subscribe(
        [capture](const std::string& condition, const std::string& stackTrace, engine::LogType type) {
            capture->LogCallback(condition, stackTrace, type);
        });
    FDataSaver::Init(engine::App::PersistentDataPath());
    try {
        CheckLogAndUpload();
    } catch (const std::exception& e) {
        // The start goes on: lines are queued from now on and must have a writer.
        FDebug::LogError("check log error -> " + foundation::FullText(e));
    }
    StartWriter();
}

void FLogSaver::OnDestroy() { StopSavingLog(); }

void FLogSaver::StartWriter() {
    auto signal = std::make_shared<StopSignal>();
    _cancelTokenSource = signal;
    auto capture = capture_;
    signal->thread = std::thread([capture, signal] {
        while (!signal->Stopped()) {
            capture->Pass();
            std::unique_lock guard(signal->mutex);
            signal->wake.wait_for(guard, std::chrono::milliseconds(capture->_savingInterval.load()),
                                  [&] { return signal->stopRequested || signal->passRequested; });
            signal->passRequested = false;
        }
    });
}

void FLogSaver::UnregisterLogEvents() {
    if (lowMemorySubscription_ != 0) {
        engine::App::RemoveLowMemoryListener(lowMemorySubscription_);
        lowMemorySubscription_ = 0;
    }
    if (logSubscription_ != 0) {
        engine::LogStream::Unsubscribe(logSubscription_);
        logSubscription_ = 0;
    }
}

void FLogSaver::StopSavingLog() {
    UnregisterLogEvents();
    capture_->capturing.store(false);
    auto signal = std::move(_cancelTokenSource);
    _cancelTokenSource = nullptr;
    if (!signal) return;
    try {
        {
            std::lock_guard guard(signal->mutex);
            signal->stopRequested = true;
        }
        signal->wake.notify_all();
        if (signal->thread.joinable()) {
            if (signal->thread.get_id() == std::this_thread::get_id()) {
                signal->thread.detach();
            } else {
                signal->thread.join();
            }
        }
    } catch (...) {
        // Stopping never fails the caller.
    }
    {
        std::lock_guard guard(capture_->progressMutex);
    }
    capture_->progressChanged.notify_all();
}

std::string FLogSaver::FileName() const { return capture_->_fileName; }

std::string FLogSaver::LogFilePath() const {
    if (capture_->_fileName.empty()) return {};
    return (fs::path(FDataSaver::RootFolder()) / "flogs" / (capture_->_fileName + ".txt")).string();
}

void FLogSaver::SetSavingInterval(std::int32_t milliseconds) { capture_->_savingInterval.store(milliseconds); }

bool FLogSaver::WaitUntilWritten(std::chrono::milliseconds timeout) {
    std::uint64_t target;
    {
        std::lock_guard guard(capture_->lock);
        target = capture_->queued;
    }
    auto signal = _cancelTokenSource;
    if (!signal) return false;
    {
        std::lock_guard wakeGuard(signal->mutex);
        signal->passRequested = true;
    }
    signal->wake.notify_all();
    std::unique_lock guard(capture_->progressMutex);
    return capture_->progressChanged.wait_for(guard, timeout, [&] {
        return capture_->handled >= target || signal->Stopped();
    }) && capture_->handled >= target;
}

void FLogSaver::CheckLogAndUpload() {
    const fs::path folder = fs::path(engine::App::PersistentDataPath()) / "flogs";
    std::error_code missing;
    if (!fs::is_directory(folder, missing)) return;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.is_regular_file()) paths.push_back(entry.path());
    }
    for (const auto& path : paths) {
        if (!fs::exists(path)) continue;
        if (fs::file_size(path) > 100000000u || path.string().ends_with(".zip")) fs::remove(path);
    }
    std::size_t first = 0;
    while (paths.size() - first > 10) {
        fs::remove(paths[first]);  // a path deleted above is simply gone already
        ++first;
    }
}

std::optional<std::string> FLogSaver::CompressLogs() {
    const fs::path root(engine::App::PersistentDataPath());
    const fs::path logFolder = root / "flogs";
    const fs::path tmp = root / "flogs_n";
    std::optional<std::string> result;
    try {
        if (fs::exists(tmp)) fs::remove_all(tmp);
        fs::create_directories(tmp);
        std::error_code missing;
        if (fs::is_directory(logFolder, missing)) {
            for (const auto& entry : fs::directory_iterator(logFolder)) {
                if (!entry.is_regular_file() || !entry.path().string().ends_with(".txt")) continue;
                std::ifstream in(entry.path(), std::ios::binary);
                if (!in) throw std::runtime_error("cannot read " + entry.path().string());
                std::string text(std::istreambuf_iterator<char>(in), {});
                if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
                // The copy goes into the packing folder under the same file name.
                const fs::path copy = tmp / entry.path().filename();
                std::ofstream out(copy, std::ios::binary | std::ios::trunc);
                out << "\xEF\xBB\xBF" << text;
                out.close();
                if (!out) throw std::runtime_error("cannot write " + copy.string());
            }
            const std::string output = (root / "flogs_n.zip").string();
            ZipWrapper::Zip({tmp.string()}, output);
            result = output;
        }
    } catch (const std::exception& e) {
        engine::Log::Error("压缩log文件Error:" + foundation::FullText(e));
        result.reset();
    }
    std::error_code ignored;
    if (fs::exists(tmp, ignored)) fs::remove_all(tmp, ignored);
    return result;
}
