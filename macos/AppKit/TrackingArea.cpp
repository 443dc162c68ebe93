/*
 * Builds tracking areas as shared objects; the owner is passed on to a weak link, not kept alive.
 */
#include "AppKit/TrackingArea.h"

#include "AppKit/Responder.h"

namespace ns {

std::shared_ptr<TrackingArea> TrackingArea::make(cg::Rect rect, unsigned options, const std::shared_ptr<Responder>& owner,
                                                 ns::Any userInfo) {
    return std::make_shared<TrackingArea>(rect, options, owner, std::move(userInfo));
}

} // namespace ns
