#include "launcher/states/CheckCatalogState.h"

#include "foundation/FDebug.h"

void CheckCatalogState::Enter() { FDebug::LogError("CheckCatalogState: not built yet"); }
