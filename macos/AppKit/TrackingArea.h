/*
 * Describes one tracked region and does no tracking itself. The rectangle, options, owner and user
 * info are fixed at construction, with no setters. Owner and view are weak links, so an area keeps
 * neither alive and both accessors can return null. The view link starts empty and is private,
 * left for View to fill in as a friend.
 */
#pragma once
// A region of a view that reports the pointer entering, moving in and leaving it
// (NSTrackingArea), with the platform's raw option bits.

#include "CoreGraphics/Rect.h"
#include "Foundation/Any.h"

#include <memory>

namespace ns {

class Responder;
class View;

namespace trackingoption {
// Single bits, joined with |: mouseEnteredAndExited with activeInKeyWindow is 0x01 | 0x20 = 0x21.
inline constexpr unsigned mouseEnteredAndExited = 0x01, mouseMoved = 0x02, cursorUpdate = 0x04,
                          activeWhenFirstResponder = 0x10, activeInKeyWindow = 0x20, activeInActiveApp = 0x40,
                          activeAlways = 0x80, assumeInside = 0x100, inVisibleRect = 0x200,
                          enabledDuringMouseDrag = 0x400;
}

class TrackingArea final {
public:
    static std::shared_ptr<TrackingArea> make(cg::Rect rect, unsigned options, const std::shared_ptr<Responder>& owner,
                                              ns::Any userInfo = {});
    cg::Rect rect() const { return rect_; }
    unsigned options() const { return options_; }
    std::shared_ptr<Responder> owner() const { return owner_.lock(); }
    const ns::Any& userInfo() const { return userInfo_; }
    std::shared_ptr<View> view() const { return view_.lock(); }

    TrackingArea(cg::Rect r, unsigned o, std::weak_ptr<Responder> owner, ns::Any info)
        : rect_(r), options_(o), owner_(std::move(owner)), userInfo_(std::move(info)) {}

private:
    friend class View;
    cg::Rect rect_;
    unsigned options_;
    std::weak_ptr<Responder> owner_;
    ns::Any userInfo_;
    std::weak_ptr<View> view_;
};

} // namespace ns
