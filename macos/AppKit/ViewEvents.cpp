// The key-view loop, hit testing, key equivalents, the contextual menu and tracking areas.

#include "AppKit/View.h"

#include "AppKit/Event.h"
#include "AppKit/Menu.h"
#include "AppKit/TrackingArea.h"
#include "AppKit/Window.h"

#include <algorithm>
#include <vector>

namespace ns {

// ---- Key views

void View::setNextKeyView(const std::shared_ptr<View>& v) {
    if (auto old = nextKeyView(); old && old->previousKeyView().get() == this) old->previousKeyView_.reset();
    nextKeyView_ = v;
    if (v) v->previousKeyView_ = std::static_pointer_cast<View>(std::const_pointer_cast<objc::Object>(weak_from_this().lock()));
}

namespace {
// Follows one kind of link from `from`, skipping views that cannot become key, and stops on
// coming round again.
std::shared_ptr<View> followKeyLinks(const View& from, std::shared_ptr<View> (View::*link)() const) {
    std::vector<const View*> seen{&from};
    for (auto v = (from.*link)(); v; v = (v.get()->*link)()) {
        if (std::find(seen.begin(), seen.end(), v.get()) != seen.end()) return nullptr;
        seen.push_back(v.get());
        if (v->canBecomeKeyView()) return v;
    }
    return nullptr;
}
} // namespace

std::shared_ptr<View> View::nextValidKeyView() const { return followKeyLinks(*this, &View::nextKeyView); }
std::shared_ptr<View> View::previousValidKeyView() const { return followKeyLinks(*this, &View::previousKeyView); }

// ---- Events

void View::rightMouseDown(const Event& e) {
    // A contextual menu, when the view has one, takes the click.
    if (auto m = menuForEvent(e)) {
        Menu::popUpContextMenu(m, e, self());
        return;
    }
    Responder::rightMouseDown(e);
}

std::shared_ptr<View> View::hitTest(cg::Point p) {
    if (hidden_) return nullptr;
    const bool flippedSuper = superFlipped();
    const bool inside = p.x >= frame_.minX() && p.x < frame_.maxX() &&
                        (flippedSuper ? (p.y >= frame_.minY() && p.y < frame_.maxY()) : (p.y > frame_.minY() && p.y <= frame_.maxY()));
    if (!inside) return nullptr;
    const cg::Point q = fromSuperview(p);
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
        if (auto hit = (*it)->hitTest(q)) return hit;
    return self();
}

bool View::mouse(cg::Point p, const cg::Rect& r) const {
    if (p.x < r.minX() || p.x >= r.maxX()) return false;
    return isFlipped() ? (p.y >= r.minY() && p.y < r.maxY()) : (p.y > r.minY() && p.y <= r.maxY());
}

bool View::performKeyEquivalent(const Event& e) {
    // A subview that takes the key may close or rebuild the views around it; walk a copy.
    const std::vector<std::shared_ptr<View>> views(subviews_);
    for (auto it = views.rbegin(); it != views.rend(); ++it) {
        const auto& v = *it;
        if (v->superview().get() != this) continue;  // taken away by a sibling meanwhile
        if (!v->hidden_ && v->performKeyEquivalent(e)) return true;
    }
    return false;
}

void View::addTrackingArea(std::shared_ptr<TrackingArea> area) {
    if (!area) return;
    area->view_ = self();
    trackingAreas_.push_back(std::move(area));
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    std::erase(trackingAreas_, area);
}

} // namespace ns
