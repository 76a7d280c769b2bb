#include "launcher/LocalLoadingState.h"

#include "launcher/LocalLoadingController.h"

LocalLoadingState::LocalLoadingState(LocalLoadingController& agent) : m_Agent(agent) {}
