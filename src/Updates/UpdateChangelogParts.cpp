/*
 * Builds the changelog's small views and the layers that soften its scroll edges. The views create
 * their subviews in make() and place them in layout(), while heightForWidth() tells the container
 * how tall a row has to be. A header holds the open state and hands it to its chevron, which keeps
 * a copy so that layout can apply the rotation again. Clicks and accessibility presses leave
 * through onClick; whoever handles them sets expanded and then calls applyExpanded.
 */
#include "Updates/UpdateChangelogParts.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/AnimationContext.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ImageView.h"
#include "AppKit/TextField.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "Foundation/NumberFormatter.h"
#include "ObjC/Runtime.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"
#include "Updates/UpdateKit.h"

#include <cmath>

namespace corvane {

namespace {

std::shared_ptr<ns::TextField> plainLabel(const std::string& text, double size, double weight, std::shared_ptr<ns::Color> color) {
    auto l = ns::TextField::label(text);
    l->setFont(ns::Font::systemFont(size, weight));
    l->setTextColor(std::move(color));
    l->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    l->setSelectable(false);
    l->setDrawsBackground(false);
    return l;
}

// Decimal style inserts the locale's separators, so 1234 reads 1,234 in US English.
std::string grouped(std::size_t n) {
    ns::NumberFormatter f;
    f.setNumberStyle(ns::NumberFormatter::Style::decimal);
    return f.string(std::int64_t(n));
}

} // namespace

// ---- Chevron

std::shared_ptr<UpdateChevron> UpdateChevron::make() {
    auto c = std::make_shared<UpdateChevron>();
    c->image = makeSymbolView("chevron.right", ns::Color::tertiaryLabelColor(), 11, ct::fontweight::semibold);
    c->image->setWantsLayer(true);
    // The alignment rectangle leaves out the padding around the symbol, so this is the width the
    // eye sees. The rotation centre and the header's right alignment both use it; without an image
    // the frame width stands in.
    c->alignedWidth = c->image->image() ? c->image->image()->alignmentRect().width() : c->image->frame().width();
    c->setFrame({0, 0, c->image->frame().width(), c->image->frame().height()});
    c->setWantsLayer(true);
    c->addSubview(c->image);
    return c;
}

// The layer applies a sublayer transform about its anchor point, but the chevron has to turn about
// its visible centre (w/2, H/2). Read from the last step to the first, the matrix moves that
// centre onto the anchor, rotates, and moves it back. With W 10, w 8 and an anchor x of 0.5, the
// shift is 4 - 5 = -1, so the turn is about x = 4 and not x = 5.
ca::Transform3D UpdateChevron::turnTransform(bool on) const {
    auto l = layer();
    if (!on || !l) return ca::Transform3D::identity();
    const cg::Point a = l->anchorPoint();
    const double W = l->bounds().width(), H = l->bounds().height(), w = alignedWidth;
    // A positive angle turns clockwise only where y grows downward, so the sign follows the flip;
    // either way the right-pointing chevron ends up pointing down.
    const double angle = isFlipped() ? M_PI / 2 : -M_PI / 2;
    return ca::Transform3D::makeTranslation(w / 2 - a.x * W, H / 2 - a.y * H, 0)
        .rotate(angle, 0, 0, 1)
        .translate(a.x * W - w / 2, a.y * H - H / 2, 0);
}

void UpdateChevron::setTurned(bool on, bool animated) {
    turned = on;
    auto l = layer();
    // Without a layer only the flag is kept, and the next layout applies it.
    if (!l) return;
    const ca::Transform3D to = turnTransform(on);
    if (animated) {
        // Starting from the presentation layer lets a second click in mid-turn continue from the
        // angle on screen instead of jumping to the end value.
        auto shown = l->presentation();
        auto spin = ca::BasicAnimation::make("sublayerTransform");
        spin->setFromValue(ns::Any::of(shown ? shown->sublayerTransform() : l->sublayerTransform()));
        spin->setToValue(ns::Any::of(to));
        spin->setDuration(0.25);
        spin->setTimingFunction(ca::MediaTimingFunction::make(0.2, 0.9, 0.3, 1));
        l->add(spin, "spin");
    }
    ca::Transaction::begin();
    // The final value must be in the model layer, or the chevron would snap back once the
    // animation is removed. Actions are off so that this assignment adds no implicit animation of
    // its own.
    ca::Transaction::setDisableActions(true);
    l->setSublayerTransform(to);
    ca::Transaction::commit();
}

void UpdateChevron::layout() {
    KitFlippedView::layout();
    image->setFrame(bounds());
    // The rotation centre depends on the bounds, so a new size needs a new matrix. A running spin
    // is left in place.
    setTurned(turned, false);
}

// ---- Header

std::shared_ptr<UpdateSectionHeader> UpdateSectionHeader::make(const UpdateSectionStyle& style, std::size_t n, bool open) {
    auto h = std::make_shared<UpdateSectionHeader>();
    h->chevron = UpdateChevron::make();
    h->icon = UpdateSectionIcon::make(style.symbol, style.colors, 20);
    h->title = plainLabel(style.title, 13, ct::fontweight::semibold, ns::Color::labelColor());
    h->count = plainLabel(grouped(n), 13, ct::fontweight::regular, ns::Color::secondaryLabelColor());
    h->expanded = open;
    for (auto& v : std::vector<std::shared_ptr<ns::View>>{h->icon, h->title, h->count, h->chevron}) h->addSubview(v);
    h->setAccessibilityElement(true);
    h->setAccessibilityRole(ns::accessibilityrole::button);
    h->setAccessibilityLabel(style.title);
    h->applyExpanded(false);
    return h;
}

// Reads expanded, so set that first. The note count shows only while the section is closed, and it
// fades over the same 0.25 seconds as the chevron's turn.
void UpdateSectionHeader::applyExpanded(bool animated) {
    setAccessibilityValue(ns::Any(std::string(expanded ? "expanded" : "collapsed")));
    chevron->setTurned(expanded, animated);
    const double alpha = expanded ? 0 : 1;
    if (!animated) {
        count->setAlphaValue(alpha);
        return;
    }
    ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
        context.setDuration(0.25);
        count->animator().setAlphaValue(alpha);
    });
}

void UpdateSectionHeader::layout() {
    KitFlippedView::layout();
    const double W = bounds().width();
    icon->setFrame({0, 0, 20, 20});
    title->setFrame({26, 2, textWidth(*title) + 4, 16});
    const cg::Size cs = chevron->frame().size;
    // Lines up the visible glyph, not its padded frame, with the right edge, and centres it on y =
    // 10, the middle of the 20-point header.
    chevron->setFrame({halfRound(W - chevron->alignedWidth), halfRound(10 - cs.height / 2), cs.width, cs.height});
    const double c = textWidth(*count);
    // The field is 2 points wider than its text on both sides, which puts the text's end 8 points
    // before the chevron. With W 372, a chevron of 8 and text of 20, the field spans 334 to 358,
    // the text ends at 356 and the chevron starts at 364.
    count->setFrame({W - chevron->alignedWidth - 8 - c - 2, 2, c + 4, 16});
}

void UpdateSectionHeader::mouseDown(const ns::Event&) {
    // Calls a copy, so the function stays alive even if the handler replaces onClick or drops this
    // header.
    if (auto click = onClick) click();
}

bool UpdateSectionHeader::accessibilityPerformPress() {
    if (auto click = onClick) click();
    return true;
}

// ---- Note line

std::shared_ptr<UpdateNoteLine> UpdateNoteLine::make(const std::string& note, const std::optional<std::string>& bulletName) {
    auto line = std::make_shared<UpdateNoteLine>();
    // A note without a bullet name gets no image, but layout still indents its text by the same
    // amount.
    if (bulletName)
        line->bullet = makeSymbolView(*bulletName, ns::Color::tertiaryLabelColor(), *bulletName == "circle.fill" ? 6 : 10,
                                      ct::fontweight::semibold);
    line->text = ns::TextField::wrappingLabel(note);
    line->text->setFont(ns::Font::systemFont(13));
    line->text->setTextColor(ns::Color::labelColor());
    line->text->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
    line->text->setSelectable(true);
    line->text->setDrawsBackground(false);
    if (line->bullet) line->addSubview(line->bullet);
    line->addSubview(line->text);
    return line;
}

double UpdateNoteLine::heightForWidth(double width) {
    // The wrapping width has to be set before the fitting size is read, and has to equal the one
    // in layout, or the row's height would not fit its text.
    text->setPreferredMaxLayoutWidth(width - 24);
    return text->fittingSize().height;
}

void UpdateNoteLine::layout() {
    KitFlippedView::layout();
    const double W = bounds().width();
    text->setPreferredMaxLayoutWidth(W - 24);
    text->setFrame({26, 0, W - 24, text->fittingSize().height});
    if (bullet) {
        auto img = bullet->image();
        const cg::Size s = img ? img->size() : bullet->frame().size;
        const double aligned = img ? img->alignmentRect().width() : bullet->frame().width();
        // Centres the bullet on x = 10, the middle of the header's 20-point icon above it, and on
        // y = 9.25 beside the first line of text.
        bullet->setFrame({halfRound(10 - aligned / 2), halfRound(9.25 - s.height / 2), s.width, s.height});
    }
}

// ---- Edge blur

std::shared_ptr<cg::Image> edgeBlurMask(bool top) {
    auto context = cg::Context::make(nullptr, 1, 64, 8, 4, cg::ColorSpace::sRGB(), cg::BitmapInfo(cg::ImageAlphaInfo::noneSkipFirst));
    if (!context) return nullptr;
    for (int i = 0; i < 64; ++i) {
        // Smoothstep: s is 0 at i = 0, 1 at i = 63, and flat at both ends, so the blur starts and
        // stops without a visible line.
        const double x = i / 63.0, s = x * x * (3 - 2 * x);
        context->setFillColor(kitColor(1 - s, 1, 0, 1));
        // Bitmap contexts count y from the bottom, so the top mask puts its strongest row at y =
        // 63 and the bottom mask at y = 0.
        context->fill(cg::Rect(0, top ? 63 - i : i, 1, 1));
    }
    return context->makeImage();
}

// The classes are looked up by name at run time, and a failed step gives null, which leaves the
// strip without a backdrop.
std::shared_ptr<ca::Layer> makeEdgeBlurLayer(bool top) {
    auto backdropClass = objc::lookUpClass("CABackdropLayer");
    if (!backdropClass || !backdropClass->isSubclassOf("CALayer")) return nullptr;
    auto filterClass = objc::lookUpClass("CAFilter");
    if (!filterClass || !filterClass->responds("filterWithType:")) return nullptr;
    auto filter = filterClass->perform("filterWithType:", {ns::Any(std::string("variableBlur"))}).object<objc::Object>();
    if (!filter) return nullptr;
    auto mask = edgeBlurMask(top);
    if (!mask) return nullptr;
    auto layer = std::dynamic_pointer_cast<ca::Layer>(backdropClass->make());
    if (!layer) return nullptr;
    layer->setValue("scale", ns::Any(0.5));
    filter->setValue("inputRadius", ns::Any(3.0));
    filter->setValue("inputNormalizeEdges", ns::Any(true));
    filter->setValue("inputDither", ns::Any(true));
    filter->setValue("inputMaskImage", ns::Any::of(mask));
    layer->setFilters({filter});
    return layer;
}

std::shared_ptr<UpdateScrollEdgeBlur> UpdateScrollEdgeBlur::make(bool top) {
    auto strip = std::make_shared<UpdateScrollEdgeBlur>();
    strip->backdrop = makeEdgeBlurLayer(top);
    strip->setWantsLayer(true);
    if (strip->backdrop) strip->layer()->addSublayer(strip->backdrop);
    return strip;
}

void UpdateScrollEdgeBlur::layout() {
    ns::View::layout();
    if (!backdrop) return;
    ca::Transaction::begin();
    // A layer that backs no view animates frame changes by default; without this the blur would
    // trail behind the strip on resize.
    ca::Transaction::setDisableActions(true);
    backdrop->setFrame(bounds());
    ca::Transaction::commit();
}

std::vector<std::shared_ptr<const cg::Color>> fadeColors(double x) {
    std::vector<std::shared_ptr<const cg::Color>> colors;
    // The list holds smoothstep at 0, 0.25, 0.5, 0.75 and 1, from the outer edge inward. Amount 0
    // gives alpha 1 throughout, so nothing fades; amount 0.5 gives 0.5, 0.578, 0.75, 0.922 and 1.
    for (double s : {0.0, 0.15625, 0.5, 0.84375, 1.0}) colors.push_back(kitColor(0, 0, 0, 1 - x * (1 - s)));
    return colors;
}

} // namespace corvane
