/*
 * Entering this state writes one error line and nothing else.
 */
#include "launcher/states/DownloadState.h"

#include "foundation/FDebug.h"

void DownloadState::Enter() { FDebug::LogError("DownloadState: not built yet"); }
