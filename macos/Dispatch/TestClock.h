#pragma once
// Virtual time for tests. While one exists, dispatch::now() and wallNow() stand still except
// through advance(), which runs the main queue's due blocks and timers at their own times.

namespace dispatch {

class TestClock final {
public:
    // Installs virtual time for the whole process. `wallStart` is the wall-clock reading at
    // `start` (default 2026-01-01 00:00:00 UTC).
    explicit TestClock(double start = 1000.0, double wallStart = 1767225600.0);
    // Restores the real clock, dropping the blocks and timer fires still waiting for a virtual
    // time that will now never come.
    ~TestClock();
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    double now() const;

    // Moves time forward by `seconds` (to the nearest nanosecond; NaN moves nothing), step by
    // step: every main-queue block and timer that falls due within the window runs on the
    // calling thread, in deadline then FIFO order, with the clock reading its deadline, and
    // each step ends with the main loop's before-waiting phase (a first turn runs at the
    // current time, so advance(0) commits what the caller changed). Blocks posted meanwhile
    // that fall inside the window run too. Background queues see each step.
    void advance(double seconds);
};

} // namespace dispatch
