/*
 * Narrows a display link's range to a single rate, so a 120 Hz screen gives {120, 120, 120}.
 */
#include "Platform/DisplayLinkRate.h"

namespace corvane {

void prefersFullRate(ca::DisplayLink& link, const std::shared_ptr<ns::Screen>& screen)
{
    if (!screen || screen->maximumFramesPerSecond() <= 0)
        return;
    const auto rate = static_cast<float>(screen->maximumFramesPerSecond());
    link.setPreferredFrameRateRange({rate, rate, rate});
}

} // namespace corvane
