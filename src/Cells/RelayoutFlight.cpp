#include "Cells/RelayoutFlight.h"

#include "Dispatch/Dispatch.h"

namespace corvane {

RelayoutFlight RelayoutFlight::next()
{
    // Flights are made on the main thread only, so a plain counter is enough.
    dispatch::assertMain();
    static long counter = 0;
    RelayoutFlight flight;
    flight.id = ++counter;
    return flight;
}

} // namespace corvane
