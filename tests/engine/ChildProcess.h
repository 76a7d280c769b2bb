#pragma once
// The kit's child processes (support/ChildProcess.h) and this binary's child side.
#include "support/ChildProcess.h"

namespace testutil {

using testsupport::Child;
using testsupport::ChildResult;
using testsupport::FinishChild;
using testsupport::KillChild;
using testsupport::RunChild;
using testsupport::StartChild;
using testsupport::WaitForLine;

// Entry of the child side, called from main() for "--child".
int ChildMain(int argc, char** argv);

}  // namespace testutil
