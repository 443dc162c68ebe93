#pragma once
// The Dispatch stand-in: clock, queues, main loop, timers, parallel loops and the test clock.

#include "Clock.h"
#include "ConcurrentPerform.h"
#include "FileSystemSource.h"
#include "Lock.h"
#include "MainLoop.h"
#include "QoS.h"
#include "Queue.h"
#include "TestClock.h"
#include "TimerSource.h"
#include "WorkItem.h"
