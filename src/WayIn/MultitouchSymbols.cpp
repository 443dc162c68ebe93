/*
 * Binds a set of private framework functions by name and hands them out as one table of pointers.
 * The load opens the library, resolves each symbol and gives back an empty table unless all the
 * required ones were found. The process-wide accessor runs that load on first use and keeps the
 * result, whether it succeeded or not.
 */
#include "WayIn/MultitouchSymbols.h"

#include "Private/Resolver/Resolver.h"

namespace corvane {

MultitouchSymbols loadMultitouchSymbols()
{
    const priv::Library library = priv::open(MultitouchSymbols::frameworkPath);
    if (!library)
        return {};
    MultitouchSymbols s;
    s.createList = reinterpret_cast<decltype(s.createList)>(library.symbol("MTDeviceCreateList"));
    s.registerCallback = reinterpret_cast<decltype(s.registerCallback)>(library.symbol("MTRegisterContactFrameCallback"));
    s.unregisterCallback = reinterpret_cast<decltype(s.unregisterCallback)>(library.symbol("MTUnregisterContactFrameCallback"));
    s.start = reinterpret_cast<decltype(s.start)>(library.symbol("MTDeviceStart"));
    s.stop = reinterpret_cast<decltype(s.stop)>(library.symbol("MTDeviceStop"));
    s.isRunning = reinterpret_cast<decltype(s.isRunning)>(library.symbol("MTDeviceIsRunning"));
    s.service = reinterpret_cast<decltype(s.service)>(library.symbol("MTDeviceGetService"));
    s.sensorDimensions = reinterpret_cast<decltype(s.sensorDimensions)>(library.symbol("MTDeviceGetSensorSurfaceDimensions"));
    // A partial table must not get out: isLoaded() tests createList alone, so one missing symbol
    // has to empty the rest too.
    if (!s.createList || !s.registerCallback || !s.unregisterCallback || !s.start || !s.stop || !s.isRunning
        || !s.service || !s.sensorDimensions)
        return {};
    // Resolved after the check above, so its absence does not void the table.
    s.releaseList = reinterpret_cast<decltype(s.releaseList)>(library.symbol("MTDeviceListRelease"));
    return s;
}

const MultitouchSymbols& MultitouchSymbols::loaded()
{
    static const MultitouchSymbols symbols = loadMultitouchSymbols();
    return symbols;
}

} // namespace corvane
