/*
 * Keeps one process-wide set of frame values and paces real frames. A clock's BeginFrame gives
 * unscaled seconds; Advance takes such a delta, applies the time scale and updates what the
 * getters read. Each value is a separate atomic, so several getters together are not one snapshot.
 */
#include "engine/Time.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace engine {
namespace {
struct TimeState {
    std::atomic<double> delta{0}, unscaledDelta{0}, scale{1}, time{0}, unscaledTime{0};
    std::atomic<std::int64_t> frames{0};
    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
};
TimeState& S() {
    static TimeState s;
    return s;
}
}  // namespace

RealClock::RealClock(int targetFrameRate) : targetFps_(targetFrameRate) {}

double RealClock::BeginFrame() {
    using namespace std::chrono;
    auto now = steady_clock::now();
    // With no earlier frame to measure from, the first delta is nominal: 1/60 s at a target of 60,
    // or 0 when uncapped.
    if (first_) {
        first_ = false;
        last_ = now;
        return targetFps_ > 0 ? 1.0 / targetFps_ : 0.0;
    }
    if (targetFps_ > 0) {
        auto frame = duration_cast<steady_clock::duration>(duration<double>(1.0 / targetFps_));
        auto next = last_ + frame;
        if (now < next) {
            std::this_thread::sleep_until(next);
            // Read again so that the sleep, with any overshoot, counts in this delta.
            now = steady_clock::now();
        }
    }
    double dt = duration<double>(now - last_).count();
    last_ = now;
    return dt;
}

double Time::DeltaTime() { return S().delta.load(); }
double Time::UnscaledDeltaTime() { return S().unscaledDelta.load(); }
double Time::TimeScale() { return S().scale.load(); }
void Time::SetTimeScale(double scale) { S().scale.store(std::max(0.0, scale)); }
std::int64_t Time::FrameCount() { return S().frames.load(); }
double Time::TimeSinceStart() { return S().time.load(); }
double Time::UnscaledTime() { return S().unscaledTime.load(); }
double Time::RealtimeSinceStartup() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - S().start).count();
}

void Time::Advance(double unscaledDelta) {
    auto& s = S();
    // A delta of 0.02 s at scale 0.5 adds 0.01 to time but 0.02 to unscaledTime.
    double scaled = unscaledDelta * s.scale.load();
    s.unscaledDelta.store(unscaledDelta);
    s.delta.store(scaled);
    s.time.store(s.time.load() + scaled);
    s.unscaledTime.store(s.unscaledTime.load() + unscaledDelta);
    s.frames.fetch_add(1);
}

}  // namespace engine
