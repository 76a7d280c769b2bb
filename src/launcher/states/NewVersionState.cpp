#include "launcher/states/NewVersionState.h"

#include "foundation/FDebug.h"

void NewVersionState::Enter() { FDebug::LogError("NewVersionState: not built yet"); }
