#include "launcher/states/PrivacyState.h"

#include "foundation/FDebug.h"

void PrivacyState::Enter() { FDebug::LogError("PrivacyState: not built yet"); }
