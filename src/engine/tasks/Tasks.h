#pragma once
// The task library bound to the frame loop, in one include:
//   Task.h         Task<T>, Forget(), awaiting engine::AsyncOperation types
//   Waits.h        Yield, NextFrame, Delay, DelayFrames, WaitUntil, ResumeOnMainThread
//   Cancellation.h CancellationTokenSource, CancellationToken, registrations, DestroyToken
//   Combinators.h  WhenAll, WithTimeout, StartHosted
//   FanIn.h        FanIn: one ending for parts that finish through callbacks
#include "engine/tasks/Cancellation.h"
#include "engine/tasks/Combinators.h"
#include "engine/tasks/FanIn.h"
#include "engine/tasks/Task.h"
#include "engine/tasks/Waits.h"
