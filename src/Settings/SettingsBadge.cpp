/*
 * Paints a number on a capsule, with everything derived from one stored count. setCount() is where
 * the count changes: it shows or hides the view, then asks for a new size and a redraw. Measuring
 * and drawing both build their string through text(), so the width the layout reserves fits what
 * draw() paints.
 */
#include "Settings/SettingsBadge.h"

#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"
#include "Foundation/NumberFormatter.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

const std::shared_ptr<ns::Font>& badgeFont() {
    static const auto font = ns::Font::monospacedDigitSystemFont(12, ct::fontweight::semibold);
    return font;
}

} // namespace

std::shared_ptr<SettingsBadge> SettingsBadge::make() {
    auto badge = std::make_shared<SettingsBadge>();
    // Layer set-up needs the view's shared owner, so it happens here, not in the constructor.
    badge->setWantsLayer(true);
    // Agrees with the initial count of 0: setCount(0) on a new badge returns early and would not
    // hide it.
    badge->setHidden(true);
    badge->setAccessibilityElement(false);
    return badge;
}

SettingsBadge::SettingsBadge() : ns::View(cg::Rect{}) {}

void SettingsBadge::setCount(std::int64_t count) {
    if (count == count_) return;
    count_ = count;
    setHidden(count < 1);
    invalidateIntrinsicContentSize();
    setNeedsDisplay(true);
}

ct::AttributedString SettingsBadge::text() const {
    ns::NumberFormatter formatter;
    formatter.setNumberStyle(ns::NumberFormatter::Style::decimal);
    ct::Attributes a;
    a.font = badgeFont()->ctFont();
    a.foregroundColor = cg::Color::srgb(1, 1, 1);
    return ct::AttributedString(formatter.string(count_), a);
}

cg::Size SettingsBadge::intrinsicContentSize() const {
    // The text gets 9 points of side room in total, and the badge is never narrower than it is
    // tall: a text 20.3 wide gives 30, one 6 wide gives 17, a circle.
    return {std::max<cg::Float>(17, std::ceil(ns::size(text()).width + 9)), 17};
}

void SettingsBadge::draw(const cg::Rect&) {
    auto gc = ns::GraphicsContext::current();
    if (!gc) return;
    auto& cg = gc->cgContext();
    const cg::Rect b = bounds();
    const cg::Float r = b.size.height / 2;
    cg.setFillColor(ns::Color::systemRedColor()->cgColor());
    cg.addPath(cg::Path::roundedRect(b, r, r));
    cg.fillPath();
    const auto t = text();
    const cg::Size s = ns::size(t);
    // On whole device pixels (scale 2 out of a window); std::round takes halves away from zero.
    const double scale = window() ? window()->backingScaleFactor() : 2;
    // At scale 2 an offset of 1.25 becomes 2.5, rounds to 3 and lands on 1.5.
    const auto snap = [scale](cg::Float v) { return std::round(v * scale) / scale; };
    ns::draw(t, cg::Point{snap((b.size.width - s.width) * 0.5), snap((b.size.height - s.height) * 0.5)});
}

} // namespace corvane
