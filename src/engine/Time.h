#pragma once
// Game time: scaled and unscaled deltas, time scale, frame count; and the clocks that drive it.
#include <chrono>
#include <cstdint>

namespace engine {

class Clock {
public:
    virtual ~Clock() = default;
    // Called at the start of each frame; returns the unscaled seconds since the previous frame.
    virtual double BeginFrame() = 0;
};

// Fixed delta per frame, never sleeps (tests).
class ManualClock final : public Clock {
public:
    explicit ManualClock(double deltaSeconds = 1.0 / 60.0) : delta_(deltaSeconds) {}
    void SetDelta(double deltaSeconds) { delta_ = deltaSeconds; }
    double BeginFrame() override { return delta_; }

private:
    double delta_;
};

// Wall clock capped at a target frame rate (the app).
class RealClock final : public Clock {
public:
    explicit RealClock(int targetFrameRate = 60);
    void SetTargetFrameRate(int fps) { targetFps_ = fps; }
    double BeginFrame() override;

private:
    int targetFps_;
    bool first_ = true;
    std::chrono::steady_clock::time_point last_;
};

class Time {
public:
    static double DeltaTime();          // scaled seconds of the current frame
    static double UnscaledDeltaTime();  // real seconds of the current frame
    static double TimeScale();
    static void SetTimeScale(double scale);  // negative values are clamped to 0
    static std::int64_t FrameCount();   // frames started so far; the first frame is 1
    static double TimeSinceStart();     // scaled seconds summed over frames
    static double UnscaledTime();       // unscaled seconds summed over frames
    static double RealtimeSinceStartup();  // wall clock since process start

private:
    friend class FrameLoop;
    static void Advance(double unscaledDelta);
};

}  // namespace engine
