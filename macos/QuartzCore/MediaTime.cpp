/*
 * Reads the dispatch clock afresh on every call, caching nothing.
 */
#include "QuartzCore/MediaTime.h"

#include "Dispatch/Clock.h"

namespace ca {

double currentMediaTime() { return dispatch::now(); }

} // namespace ca
