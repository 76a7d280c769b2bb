#pragma once
// The content download: every bundle that the labels "Local" and "Loading" depend on and that is not in the
// bundle cache yet, one web request at a time. The bar moves from 0.2 to 0.8 and the description line shows
// the sizes; a download whose bytes do not move for 10 s of game time is released and started over (size
// query included), as often as it stalls. Then LoadDllState. Step events ResDownloadStart (once) and
// ResDownloadEnd (after a download). A failed size query or download ends the road here.
//
// Rules:
// 1. Enter starts the driver as a detached task and returns; the task keeps the state alive and stops,
//    releasing its handles and requesting nothing, once the controller is gone.
// 2. Content calls go through LocalContentCalls; the concurrency limit stays at 1 for the game.
// Threads: main thread only; every wait is one frame (Stage::Update).
#include <exception>
#include <string>
#include <vector>

#include "engine/tasks/Task.h"
#include "launcher/LocalLoadingState.h"

class DownloadState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;

    // Seconds of game time without a new byte after which the download starts over.
    static constexpr float kStallSeconds = 10;

    void Enter() override;

private:
    engine::tasks::Task<> StartDownload();
    std::vector<std::string> PrepareDownload();
    // The size query's or the download's error; null on success.
    engine::tasks::Task<std::exception_ptr> Download(std::vector<std::string> resLables);
    void SetProgress(float value);
    void SetDescriptionText(const std::string& text);
};
