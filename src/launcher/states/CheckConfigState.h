#pragma once
// The configuration state: a placeholder remote configuration (one frame), then the local one: the
// placeholder prefix of the content catalogs and LocalResCatalog.json of the content runtime path, which,
// when it has text, installs the content redirection (LocalAddressableHelper::SetRemoteConfig with the
// content address and online version of the global settings). Then CheckCatalogState with remote content
// on, LoadDllState without.
//
// Rules:
// 1. Enter starts the work as a detached task and returns; the task keeps the state alive and stops,
//    requesting nothing, once the controller is gone.
// 2. A catalog file that is absent, empty or unreadable is a warning and installs no hook; reading it
//    never fails the state.
// Threads: main thread only.
#include <string>

#include "engine/tasks/Task.h"
#include "launcher/LocalLoadingState.h"

class CheckConfigState : public LocalLoadingState {
public:
    using LocalLoadingState::LocalLoadingState;
    void Init() override;
    void Enter() override;

private:
    engine::tasks::Task<> LoadConfigAsync();
    engine::tasks::Task<> LoadRemoteConfig();
    engine::tasks::Task<> LoadLocalConfig();
    engine::tasks::Task<> LoadLocalResCatalog();
};
