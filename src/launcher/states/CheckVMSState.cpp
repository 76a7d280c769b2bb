#include "launcher/states/CheckVMSState.h"

#include "foundation/FDebug.h"

void CheckVMSState::Enter() { FDebug::LogError("CheckVMSState: not built yet"); }
