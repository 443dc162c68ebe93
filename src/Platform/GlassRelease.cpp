/*
 * Chooses the glass look by the running system's version: 26.4 gives macOS26 and 27.1 gives
 * macOS27.
 */
#include "Platform/GlassRelease.h"

#include "Foundation/ProcessInfo.h"

namespace corvane {

GlassRelease currentGlassRelease()
{
    return ns::ProcessInfo::processInfo().isOperatingSystemAtLeast({27, 0, 0}) ? GlassRelease::macOS27
                                                                                : GlassRelease::macOS26;
}

} // namespace corvane
