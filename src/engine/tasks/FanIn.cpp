/*
 * Counts arrivals on the main thread down to a single ending. With three parts, onArrived sees 2,
 * 1 and 0 left, and then End runs; an error goes straight to End instead.
 */
#include "engine/tasks/FanIn.h"

#include "engine/FrameLoop.h"

namespace engine::tasks {

FanIn::FanIn(Made, std::size_t parts, Ending ending, Arrived onArrived)
    : parts_(parts), left_(parts), ending_(std::move(ending)), onArrived_(std::move(onArrived)) {}

std::shared_ptr<FanIn> FanIn::Start(std::size_t parts, Ending ending, Arrived onArrived) {
    auto fanIn = std::make_shared<FanIn>(Made{}, parts, std::move(ending), std::move(onArrived));
    if (parts == 0) fanIn->End(nullptr);
    return fanIn;
}

void FanIn::Arrive(std::exception_ptr error) {
    if (!FrameLoop::IsMainThread()) {
        // The captured shared pointer keeps the object alive until the posted arrival runs.
        FrameLoop::Instance().Post(Stage::Update, [self = shared_from_this(), error] { self->Arrive(error); });
        return;
    }
    if (!open_) return;
    if (error) return End(error);
    --left_;
    if (onArrived_) onArrived_(left_, parts_);
    // onArrived may have abandoned it.
    if (open_ && left_ == 0) End(nullptr);
}

void FanIn::Abandon() {
    open_ = false;
    ending_ = nullptr;
    onArrived_ = nullptr;
}

void FanIn::End(std::exception_ptr error) {
    open_ = false;
    // Closed and moved out before the call, so an ending that calls Arrive or Abandon finds
    // nothing left to run.
    auto ending = std::move(ending_);
    ending_ = nullptr;
    onArrived_ = nullptr;
    if (ending) ending(error);
}

}  // namespace engine::tasks
