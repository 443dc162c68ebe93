/*
 * Reads each recognizer threshold by key, with a default and a range. The pinch range stays below
 * 1 and the spread range above it, so the one always means shrinking and the other growing.
 */
#include "WayIn/PinchTuning.h"

#include <cmath>

#include "Platform/Tuning.h"

namespace corvane {

PinchTuning PinchTuning::load()
{
    PinchTuning t;
    t.pinchRatio = float(Tuning::value("trackpadPinchRatio", 0.65, {0.2, 0.95}));
    t.spreadRatio = float(Tuning::value("trackpadSpreadRatio", 1.5, {1.05, 5}));
    t.travel = float(Tuning::value("trackpadPinchTravel", 8, {1, 80}));
    t.drift = float(Tuning::value("trackpadPinchDrift", 30, {5, 200}));
    t.gap = Tuning::value("trackpadPinchGap", 0.25, {0.05, 5});
    t.contacts = std::lround(Tuning::value("trackpadPinchContacts", 4, {4, 5}));
    t.movers = std::lround(Tuning::value("trackpadPinchMovers", 3, {1, 5}));
    return t;
}

} // namespace corvane
