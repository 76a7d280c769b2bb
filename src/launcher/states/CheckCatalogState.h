#pragma once
// The catalog update: waits for the bundle cache, asks the content system which catalogs changed on the
// CDN, updates those (removing bundles no catalog names any more) while the bar moves from 0.1 to 0.2, then
// requests DownloadState. Sends step event ResCheckStart. A failed check or update ends the road here.
//
// Rules:
// 1. Enter starts the driver as a detached task and returns; the task keeps the state alive and stops,
//    releasing its handles and requesting nothing, once the controller is gone.
// 2. Content calls go through LocalContentCalls. Reading a handle that is not valid raises, which ends the
//    task as an unobserved-task error.
// Threads: main thread only; every wait is one frame (Stage::Update).
#include <exception>

#include "engine/tasks/Task.h"
#include "launcher/LocalLoadingState.h"

class CheckCatalogState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Enter() override;

private:
    engine::tasks::Task<> StartCheckCatalog();
    // The check's or the update's error; null on success.
    engine::tasks::Task<std::exception_ptr> CheckCatalog();
    void SetProgress(float value);
};
