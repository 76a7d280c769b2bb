/*
 * Entry does no work beyond writing one error line.
 */
#include "launcher/states/FinishLoadState.h"

#include "foundation/FDebug.h"

void FinishLoadState::Enter() { FDebug::LogError("FinishLoadState: not built yet"); }
