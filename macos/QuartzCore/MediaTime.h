#pragma once
// Media time (CACurrentMediaTime): the process clock, so animations, display links and
// dispatch timers share one timeline, virtual under dispatch::TestClock.

namespace ca {

double currentMediaTime();

} // namespace ca
