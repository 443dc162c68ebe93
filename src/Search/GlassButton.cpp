/*
 * Draws two symbol views: a pressable button on glass and a small clear glyph. The button stacks
 * glass, symbol and glass again; its symbol is a plain coloured layer whose mask is redrawn from
 * layout when the pixel scale changes, while its colour follows the glass's dark or light verdict.
 * The clear glyph instead renders its symbol into a surface that becomes its layer's contents, and
 * draws again when asked for a new scale. Both remember the scale they last handled, so repeated
 * layouts or draws cost little.
 */
#include "Search/GlassButton.h"

#include "AppKit/AccessibilityElement.h"
#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/Image.h"
#include "AppKit/SymbolConfiguration.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "CoreText/Font.h"
#include "Dispatch/Dispatch.h"
#include "Platform/PrivateCA.h"
#include "Platform/SurfaceBitmap.h"
#include "QuartzCore/Transaction.h"

#include <cmath>

namespace corvane {

namespace {

// Maps each key to an empty action, so that changing these properties on a layer starts no
// implicit animation.
ca::Actions quiet(std::initializer_list<const char*> keys)
{
    ca::Actions actions;
    for (const char* key : keys)
        actions.emplace(key, nullptr);
    return actions;
}

constexpr double glyphPoints = 17;
constexpr float pressedOpacity = 0.55f;

} // namespace

// Glass button ----------------------------------------------------------------------------

GlassButton::GlassButton(std::string symbol, std::string label)
    : ns::View(cg::Rect{}), symbol_(std::move(symbol)), label_(std::move(label))
{
}

// Builds the button bottom to top: under-glass view, symbol view, over-glass view. The order of
// the addSubview calls is the stacking order. When no glass can be made, the symbol view is the
// sole subview.
std::shared_ptr<GlassButton> GlassButton::make(std::string symbol, std::string label, const std::string& group)
{
    dispatch::assertMain();
    auto button = std::make_shared<GlassButton>(std::move(symbol), std::move(label));
    button->glass_ = PillGlass::make(true, group);
    button->setWantsLayer(true);
    if (button->glass_) {
        button->underGlass_ = GlassLayerView::make(button->glass_->under());
        button->overGlass_ = GlassLayerView::make(button->glass_->over());
        button->addSubview(button->underGlass_);
        // The button owns the glass and the glass owns this callback, so a strong capture would
        // keep both alive forever.
        std::weak_ptr<GlassButton> weak = button;
        button->glass_->onVerdict = [weak] {
            if (auto b = weak.lock())
                b->colourGlyph();
        };
    }
    button->glyphView_ = std::make_shared<ns::View>(cg::Rect{});
    button->glyphView_->setWantsLayer(true);
    button->glyphView_->layer()->addSublayer(button->glyph_);
    button->addSubview(button->glyphView_);
    if (button->overGlass_)
        button->addSubview(button->overGlass_);
    {
        ca::ActionsOff quietly;
        const auto actions = quiet({"contents", "bounds", "position"});
        button->glyph_->setActions(actions);
        button->mask_->setActions(actions);
        button->glyph_->setMask(button->mask_);
        button->colourGlyph();
    }
    button->setAccessibilityElement(true);
    button->setAccessibilityRole(ns::accessibilityrole::button);
    button->setAccessibilityLabel(button->label_);
    return button;
}

double GlassButton::scale() const
{
    const auto win = window();
    return win ? win->backingScaleFactor() : 2;
}

// Black needs a glass that judged itself light; with dark glass or none the symbol is white.
void GlassButton::colourGlyph()
{
    const bool black = glass_ && !glass_->isDark;
    glyph_->setBackgroundColor(black ? cg::Color::srgb(0, 0, 0, 1) : cg::Color::srgb(1, 1, 1, 1));
}

void GlassButton::layout()
{
    ns::View::layout();
    ca::ActionsOff quietly;
    const cg::Rect b = bounds();
    for (const auto& v : {std::static_pointer_cast<ns::View>(underGlass_), std::static_pointer_cast<ns::View>(overGlass_), glyphView_})
        if (v)
            v->setFrame(b);
    const double s = scale();
    if (glass_)
        glass_->layout(b.size, s);
    // Must come before the mask's bounds are read, because drawing sets them. drawnScale_ starts
    // at 0, so the first layout draws.
    if (drawnScale_ != s)
        drawMask();
    const cg::Size m = mask_->bounds().size;
    // The centred origin is rounded to whole pixels to keep the symbol's edges sharp. At scale 2,
    // a 17.5 point mask in a 40 point button starts at 11.25 points, which is 22.5 pixels, rounded
    // to 23, so 11.5 points.
    glyph_->setFrame({std::round((b.width() - m.width) / 2 * s) / s, std::round((b.height() - m.height) / 2 * s) / s,
                      m.width, m.height});
    // A mask is placed in its layer's own coordinates, hence the glyph's bounds and not its frame.
    mask_->setFrame(glyph_->bounds());
}

// Renders the symbol's alpha into the mask layer and sizes the mask to match. If a step fails, the
// earlier contents and bounds stay in place.
void GlassButton::drawMask()
{
    const double s = scale();
    // Marked first, so a symbol that cannot be drawn is not tried again at this scale.
    drawnScale_ = s;
    auto image = ns::Image::systemSymbol(symbol_, label_);
    if (!image)
        return;
    image = image->withSymbolConfiguration(ns::SymbolConfiguration::make(glyphPoints, ct::fontweight::semibold));
    if (!image)
        return;
    const cg::Size size = image->size();
    // Rounded up so no partly covered pixel is lost: 17.3 points at scale 2 is 34.6, so 35 pixels,
    // and the mask becomes 17.5 points wide.
    const double W = std::ceil(s * size.width), H = std::ceil(s * size.height);
    const cg::Rect proposed{0, 0, size.width, size.height};
    const auto bitmap = image->cgImage(&proposed, nullptr, s);
    if (!(W >= 1) || !(H >= 1) || !bitmap)
        return;
    // An alpha-only bitmap is enough, since a mask uses nothing but alpha; the colour comes from
    // the glyph's background.
    auto context = cg::Context::make(nullptr, static_cast<std::size_t>(W), static_cast<std::size_t>(H), 8, 0,
                                     cg::ColorSpace::deviceGray(), static_cast<cg::BitmapInfo>(cg::ImageAlphaInfo::alphaOnly));
    if (!context)
        return;
    context->setInterpolationQuality(cg::InterpolationQuality::high);
    context->draw(*bitmap, {0, 0, W, H});
    mask_->setContents(ns::Any::of(context->makeImage()));
    mask_->setContentsScale(s);
    mask_->setBounds({0, 0, W / s, H / s});
    ++maskDraws_;
}

void GlassButton::viewDidChangeBackingProperties()
{
    ns::View::viewDidChangeBackingProperties();
    // The new scale is picked up in layout, which redraws the mask if it differs and realigns the
    // glyph to the new pixel grid.
    setNeedsLayout(true);
}

void GlassButton::viewDidChangeEffectiveAppearance()
{
    ns::View::viewDidChangeEffectiveAppearance();
    // Only until the glass has sampled what lies behind it.
    if (!glass_ || glass_->luma())
        return;
    const auto appearance = effectiveAppearance();
    const auto match = appearance ? appearance->bestMatch({std::string(ns::appearancename::darkAqua),
                                                           std::string(ns::appearancename::aqua)})
                                  : std::nullopt;
    // No appearance or no match counts as light.
    const bool dark = match && *match == ns::appearancename::darkAqua;
    if (dark == glass_->isDark)
        return;
    glass_->isDark = dark;
    glass_->apply();
    // isDark was set from outside the glass here, so the callback is run by hand to recolour the
    // symbol.
    if (glass_->onVerdict)
        glass_->onVerdict();
}

bool GlassButton::inside(const ns::Event& e) const
{
    // A null view makes convert read the point as window coordinates, which is what the event
    // carries.
    return bounds().contains(convert(e.locationInWindow(), nullptr));
}

void GlassButton::mouseDown(const ns::Event&)
{
    pressed_ = true;
    glyph_->setOpacity(pressedOpacity);
}

// Dragging out restores full opacity and dragging back in dims again, showing whether a release
// would count.
void GlassButton::mouseDragged(const ns::Event& e)
{
    pressed_ = inside(e);
    glyph_->setOpacity(pressed_ ? pressedOpacity : 1);
}

void GlassButton::mouseUp(const ns::Event& e)
{
    // The release point alone decides, not pressed_. The pressed look is cleared before onPress
    // runs, so the handler sees a button at rest.
    const bool in = inside(e);
    pressed_ = false;
    glyph_->setOpacity(1);
    if (in && onPress)
        onPress();
}

// Runs the same handler as a click, without the dimming, and reports success even when no handler
// is set.
bool GlassButton::accessibilityPerformPress()
{
    if (onPress)
        onPress();
    return true;
}

// Clear glyph -----------------------------------------------------------------------------

ClearGlyphView::ClearGlyphView() : ns::View(cg::Rect{}) {}

// If the symbol is unavailable the view is still returned, but symbol_ stays null and draw does
// nothing.
std::shared_ptr<ClearGlyphView> ClearGlyphView::make(double pointSize)
{
    dispatch::assertMain();
    auto view = std::make_shared<ClearGlyphView>();
    if (auto symbol = ns::Image::systemSymbol("xmark.circle.fill")) {
        const auto configuration = ns::SymbolConfiguration::palette({ns::Color::whiteColor()})
                                       .applying(ns::SymbolConfiguration::preferringMonochrome())
                                       .applying(ns::SymbolConfiguration::make(pointSize, ct::fontweight::regular));
        view->symbol_ = symbol->withSymbolConfiguration(configuration);
    }
    // Setting the layer before asking for one makes the view host glyph_ itself, so contents set
    // on glyph_ are the view's own picture.
    view->setLayer(view->glyph_);
    view->setWantsLayer(true);
    ca::ActionsOff quietly;
    // Centred contents keep their size instead of being stretched when the frame is a little
    // larger than the symbol.
    view->glyph_->setContentsGravity("center");
    if (auto plus = PrivateCA::makeFilter("plusL"))
        view->glyph_->setCompositingFilter(ns::Any::object(plus));
    view->glyph_->setActions(quiet({"position", "bounds", "hidden", "contents", "contentsScale"}));
    view->setHidden(true);
    return view;
}

void ClearGlyphView::place(const cg::Rect& r, double scale)
{
    const double e = scale <= 1 ? 1 : scale;
    const cg::Rect aligned{std::round(e * r.minX()) / e, std::round(e * r.minY()) / e, std::ceil(e * r.width()) / e,
                           std::ceil(e * r.height()) / e};
    if (!(aligned == frame()))
        setFrame(aligned);
}

void ClearGlyphView::draw(double s)
{
    // drawnScale_ is updated only after a successful draw, so a failed one is tried again on the
    // next call, unlike the button's mask.
    if (!(s > 0) || s == drawnScale_ || !symbol_)
        return;
    const cg::Size size = symbol_->size();
    const double W = std::ceil(s * size.width), H = std::ceil(s * size.height);
    auto space = cg::ColorSpace::sRGB();
    if (!space || !(W >= 1) || !(H >= 1))
        return;
    auto made = SurfaceBitmap::make(static_cast<int>(W), static_cast<int>(H), space);
    if (!made)
        return;
    auto graphics = ns::GraphicsContext::make(made->context, false);
    // The symbol draws into the current graphics context, so ours is made current for the call and
    // the previous one is put back afterwards.
    ns::GraphicsContext::saveGraphicsStateOfCurrent();
    ns::GraphicsContext::setCurrent(graphics);
    // Lets the symbol be drawn in points while the surface is measured in pixels.
    made->context->scaleBy(s, s);
    symbol_->draw({0, 0, size.width, size.height});
    ns::GraphicsContext::restoreGraphicsStateOfCurrent();
    // Called for its unlocking and colour tagging, and needed before the surface is shown. The
    // returned image is dropped because the layer takes the surface directly.
    SurfaceBitmap::finish(made->surface, made->context, space);
    {
        ca::ActionsOff quietly;
        glyph_->setContents(ns::Any::of(made->surface));
        glyph_->setContentsScale(s);
    }
    drawnScale_ = s;
    ++draws_;
}

void ClearGlyphView::viewDidChangeBackingProperties()
{
    ns::View::viewDidChangeBackingProperties();
    const auto win = window();
    draw(win ? win->backingScaleFactor() : 2);
}

} // namespace corvane
