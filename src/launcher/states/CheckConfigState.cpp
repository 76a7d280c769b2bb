#include "launcher/states/CheckConfigState.h"

#include "foundation/FDebug.h"

void CheckConfigState::Init() { FDebug::Log("CheckConfigState: Init"); }

void CheckConfigState::Enter() { FDebug::LogError("CheckConfigState: not built yet"); }
