#pragma once
// FanIn: one ending for many parts that finish through callbacks.
//
//   auto fanIn = FanIn::Start(parts.size(), [op](std::exception_ptr error) { error ? op->Fail(error) : op->Succeed(); });
//   for (auto& part : parts) part.Begin([fanIn](std::exception_ptr error) { fanIn->Arrive(error); });
//
// The ending runs exactly once: at the first failure, or once every part has arrived (inside Start for zero
// parts). onArrived(left, parts) runs after each part that arrived without error, before the ending. Arrivals
// after the ending, or after Abandon(), are dropped. Ending and onArrived run on the main thread: an arrival
// on another thread is posted to the frame loop's update stage. Everything else is main thread only.
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace engine::tasks {

class FanIn : public std::enable_shared_from_this<FanIn> {
public:
    using Ending = std::function<void(std::exception_ptr error)>;
    using Arrived = std::function<void(std::size_t left, std::size_t parts)>;

    static std::shared_ptr<FanIn> Start(std::size_t parts, Ending ending, Arrived onArrived = {});

    // One part ended, with its failure or null. Any thread.
    void Arrive(std::exception_ptr error = nullptr);
    // Drops every later arrival; the ending will not run.
    void Abandon();

    // Neither ended nor abandoned: parts are still awaited.
    bool IsOpen() const { return open_; }
    std::size_t Left() const { return left_; }
    std::size_t Parts() const { return parts_; }

private:
    struct Made {};  // only Start constructs one: arrivals from other threads need shared_from_this

public:
    FanIn(Made, std::size_t parts, Ending ending, Arrived onArrived);

private:
    void End(std::exception_ptr error);

    std::size_t parts_;
    std::size_t left_;
    bool open_ = true;
    Ending ending_;
    Arrived onArrived_;
};

}  // namespace engine::tasks
