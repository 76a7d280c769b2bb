#pragma once
// The foundation tests' names for the test-support kit.
#include "support/Files.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace testutil {

using testsupport::IsRoot;
using testsupport::LogLine;
using testsupport::ReadBytes;
using testsupport::TempDir;
using testsupport::WriteBytes;
using LogRecorder = testsupport::LogCapture;

}  // namespace testutil
