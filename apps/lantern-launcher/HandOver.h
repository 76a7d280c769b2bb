#pragma once
// Watches the frame loop for the hand-over: the first full frame of the game's launcher scene, that is a
// frame that began with the scene already loaded.
//
//   HandOverWatch watch(settings->LauncherPath);
//   watch.BeforeFrame(); loop.Tick(); if (watch.AfterFrame()) ...   // true once, after that frame
// Main thread only.
#include <cstdint>
#include <string>

#include "engine/Object.h"

class LocalLoadingController;

class HandOverWatch {
public:
    explicit HandOverWatch(std::string scenePath) : scenePath_(std::move(scenePath)) {}

    void BeforeFrame();
    // True after the first frame that began and ended with the scene loaded.
    bool AfterFrame();
    // The frame (engine::Time::FrameCount()) of the hand-over; 0 before it.
    std::int64_t Frame() const { return frame_; }
    // Name of the launcher's current state, as last seen ("" when no launcher ran).
    const std::string& LastState() const { return lastState_; }

private:
    bool SceneLoaded() const;
    void NoteState();

    std::string scenePath_;
    // Looked up until found once: a scene walk per frame is a large share of an uncapped frame.
    engine::Ref<LocalLoadingController> controller_;
    bool controllerSeen_ = false;
    bool loadedAtStart_ = false;
    std::int64_t frame_ = 0;
    std::string lastState_;
};
