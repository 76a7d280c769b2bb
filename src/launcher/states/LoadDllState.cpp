/*
 * The only effect of entering is one error line.
 */
#include "launcher/states/LoadDllState.h"

#include "foundation/FDebug.h"

void LoadDllState::Enter() { FDebug::LogError("LoadDllState: not built yet"); }
