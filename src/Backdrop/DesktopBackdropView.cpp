/*
 * Draws the desktop behind other content from one of three sources: a wallpaper picture, a live
 * backdrop layer or a radial gradient. A show request first asks for the picture of the wallpaper
 * window, then for the desktop's own file or video frame, and falls back to the live layer or the
 * gradient. Lookups that are still pending call back later, and an accepted answer replays the
 * last request. The dim is a filtered copy of the visible layer laid over it, so it is rebuilt
 * whenever that layer changes. Entry points that change layers do so with implicit actions off.
 */
#include "Backdrop/DesktopBackdropView.h"

#include "AppKit/Color.h"
#include "AppKit/Window.h"
#include "Backdrop/DesktopPictures.h"
#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "Platform/Tuning.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"
#include "QuartzCore/Transition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace corvane {

namespace {

// Gives null when the filter type cannot be made. append() drops such a null, so a chain comes out
// shorter instead of holding an empty entry.
std::shared_ptr<objc::Object> filter(const std::string& type, std::initializer_list<std::pair<const char*, ns::Any>> inputs)
{
    auto made = PrivateCA::makeFilter(type);
    if (!made)
        return nullptr;
    for (const auto& [key, value] : inputs)
        PrivateCA::setFilterInput(made, key, value);
    return made;
}

void append(std::vector<std::shared_ptr<objc::Object>>& chain, std::shared_ptr<objc::Object> f)
{
    if (f)
        chain.push_back(std::move(f));
}

const std::vector<double>& luminanceCurve()
{
    static const std::vector<double> values{0, 0.544601, 0.0657277, 0.366197};
    return values;
}

// The two skip formats have a fourth channel, but its value is ignored, so they count as opaque
// like a picture with no alpha at all.
bool isOpaqueAlpha(cg::ImageAlphaInfo alpha)
{
    return alpha == cg::ImageAlphaInfo::none || alpha == cg::ImageAlphaInfo::noneSkipLast ||
           alpha == cg::ImageAlphaInfo::noneSkipFirst;
}

// Two absent addresses are equal and one absent address differs from a present one. Only the paths
// are compared, so a difference elsewhere in the address does not count.
bool sameURL(const std::optional<ns::URL>& a, const std::optional<ns::URL>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->path() == b->path();
}

// Seventeen significant digits tell any two different doubles apart, so a slight change of fill
// colour still gives another variant text. The longest such text has 24 characters, which fits the
// buffer.
std::string numberText(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", v);
    return text;
}

cg::Rect grown(const cg::Rect& r)
{
    return r.insetBy(-0.5, -0.5);
}

} // namespace

std::string DesktopBackdropView::rawValue(Source source)
{
    switch (source) {
    case Source::wallpaper: return "wallpaper";
    case Source::live: return "live";
    case Source::gradient: return "gradient";
    }
    // Reached only by a value outside the enumeration. The reverse lookup below is strict instead
    // and returns nothing for unknown text.
    return "gradient";
}

std::optional<DesktopBackdropView::Source> DesktopBackdropView::source(std::string_view raw)
{
    if (raw == "wallpaper") return Source::wallpaper;
    if (raw == "live") return Source::live;
    if (raw == "gradient") return Source::gradient;
    return std::nullopt;
}

// A null entry tells the layer to run no implicit animation for that key. Explicit animations,
// such as the spring on the dim's opacity, still run.
const ca::Actions& DesktopBackdropView::noActions()
{
    static const ca::Actions actions = [] {
        ca::Actions a;
        for (const char* key : {"contents", "bounds", "position", "frame", "hidden", "opacity", "transform"})
            a.emplace(key, nullptr);
        return a;
    }();
    return actions;
}

// The order matters, since each filter works on the result of the one before: blur, then
// saturation, then darkening. The matrix scales each colour by 0.55 and adds 0.05292, so white
// ends near 0.603 and black near 0.053.
std::vector<std::shared_ptr<objc::Object>> DesktopBackdropView::blurFilters()
{
    PrivateCA::ColorMatrix darken;
    darken.m11 = darken.m22 = darken.m33 = 0.55f;
    darken.m15 = darken.m25 = darken.m35 = 0.05292f;
    std::vector<std::shared_ptr<objc::Object>> chain;
    append(chain, filter(PrivateCA::gaussianBlurFilter, {{"inputRadius", ns::Any(30)}, {"inputHardEdges", ns::Any(true)}}));
    append(chain, filter("colorSaturate", {{"inputAmount", ns::Any(1.8)}}));
    append(chain, filter("colorMatrix", {{"inputColorMatrix", ns::Any::of(darken.value())}}));
    return chain;
}

std::vector<std::shared_ptr<objc::Object>> DesktopBackdropView::dimFilters()
{
    PrivateCA::ColorMatrix lower;
    lower.m15 = lower.m25 = lower.m35 = -0.05f;
    std::vector<std::shared_ptr<objc::Object>> chain;
    append(chain, filter("colorMatrix", {{"inputColorMatrix", ns::Any::of(lower.value())}}));
    if (auto curve = PrivateCA::makeFilter("luminanceCurveMap")) {
        const auto keys = PrivateCA::inputKeys(curve);
        // The curve joins the chain only when the filter lists both inputs set below; otherwise
        // the dim goes on with the matrix and the saturation alone.
        const bool usable = std::find(keys.begin(), keys.end(), "inputValues") != keys.end() &&
                            std::find(keys.begin(), keys.end(), "inputAmount") != keys.end();
        if (usable) {
            PrivateCA::setFilterInput(curve, "inputValues", ns::Any::of(luminanceCurve()));
            PrivateCA::setFilterInput(curve, "inputAmount", ns::Any(0.65));
            chain.push_back(std::move(curve));
        }
    }
    append(chain, filter("colorSaturate", {{"inputAmount", ns::Any(2.2)}}));
    return chain;
}

// Factor on the screen scale for rasterizing blurred and live content. With the default of 0.5, a
// screen of scale 2 rasterizes its blurred picture at 1.
double DesktopBackdropView::backdropScale()
{
    return Tuning::value("launchpadBackdropScale", 0.5, {0.1, 1});
}

// Setup happens here and not in the constructor because registering the view needs a shared
// pointer that already owns it. Registration comes last, when the layers are complete.
std::shared_ptr<DesktopBackdropView> DesktopBackdropView::make(const cg::Rect& frame)
{
    dispatch::assertMain();
    auto view = std::make_shared<DesktopBackdropView>(frame);
    view->setWantsLayer(true);
    {
        ca::ActionsOff quiet;
        const auto& own = view->layer();
        own->setMasksToBounds(true);
        own->setAllowsGroupOpacity(false);
        auto& picture = *view->picture_;
        picture.setActions(noActions());
        picture.setContentsGravity("resizeAspectFill");
        picture.setMagnificationFilter("linear");
        picture.setMinificationFilter("linear");
        picture.setFilters(blurFilters());
        own->addSublayer(view->picture_);
    }
    DesktopPictures::addView(view);
    return view;
}

DesktopBackdropView::DesktopBackdropView(const cg::Rect& frame) : ns::View(frame) {}

// Variants -------------------------------------------------------------------------------

std::string DesktopBackdropView::desktopVariant(const ns::DesktopImageOptions& options) const
{
    // The option keys sorted by plain comparison: allow clipping, fill colour, scaling.
    std::vector<std::string> parts;
    // An option that is not set adds no part at all, so unset and false give different texts.
    if (options.allowClipping)
        parts.push_back(std::string(ns::desktopimagekey::allowClipping) + "=" + (*options.allowClipping ? "1" : "0"));
    if (options.fillColor) {
        std::string colour;
        if (const auto cg = options.fillColor->cgColor())
            for (double c : cg->srgbComponents()) {
                // Appended piece by piece: GCC 12 warns (-Wrestrict) about a text put in front
                // of a temporary string, wrongly.
                if (!colour.empty())
                    colour += ' ';
                colour += numberText(c);
            }
        parts.push_back(std::string(ns::desktopimagekey::fillColor) + "=" + colour);
    }
    if (options.scaling)
        parts.push_back(std::string(ns::desktopimagekey::scaling) + "=" + std::to_string(*options.scaling));
    std::sort(parts.begin(), parts.end());
    std::string joined;
    for (const auto& p : parts)
        joined += (joined.empty() ? "" : ",") + p;
    // show() compares this whole text, so a change of appearance, of one option or of the blur
    // alone forces a rebuild even when address, size and scale stay the same.
    return std::string(DesktopPictures::isDark() ? "dark" : "light") + "|" + joined + (blurs_ ? "|blur" : "|sharp");
}

// Showing --------------------------------------------------------------------------------

void DesktopBackdropView::show(const std::shared_ptr<ns::Screen>& screen, bool reread, cg::Size size, cg::Point offset,
                               double scale)
{
    dispatch::assertMain();
    // Without a screen the call changes nothing, and the previous request stays the one that
    // callbacks replay.
    if (!screen)
        return;
    ca::ActionsOff quiet;
    // Stored before any early return, so that a late callback or a blur change repeats the newest
    // request.
    lastShow_ = LastShow{screen, size, offset, scale};
    // True means the window picture has dealt with the request, even if it is still pending. Only
    // an unavailable one lets the desktop record below decide.
    if (showWallpaperWindow(screen, reread, size, offset, scale))
        return;
    readsWindow_ = false;

    const auto record = DesktopPictures::desktop(*screen, reread);
    const std::string variant = desktopVariant(record.options);
    const cg::Rect rect{offset, size};
    // The live layer and the gradient are reset whenever the picture takes over, so the first one
    // that exists is what is on screen. The frame has to be compared because the stored request
    // holds no offset: a pure move would otherwise look unchanged.
    const cg::Rect shownFrame = live_ ? live_->frame() : gradient_ ? gradient_->frame() : picture_->frame();
    if (shown_ && sameURL(shown_->url, record.url) && shown_->size == size && shown_->scale == scale &&
        shown_->variant == variant && rect == shownFrame)
        return;
    // Set before the lookup, because pictureReady() compares an arriving address with this one.
    shown_ = Shown{record.url, size, scale, variant};

    const std::string gravity = DesktopPictures::gravity(record.options);
    const double r = backdropScale();
    double s = scale;
    // Blurred pictures need few pixels, so their scale is capped at 0.25: at scale 2 and factor
    // 0.5 the product is 1, and a 1440 by 900 view asks for 360 by 225. A centred picture is not
    // stretched to its layer, so fewer pixels would make it appear smaller; it keeps the uncapped
    // product.
    if (blurs_)
        s = !record.aerial && gravity == "center" ? scale * r : std::min(scale * r, 0.25);
    const double width = std::ceil(size.width * s), height = std::ceil(size.height * s);

    // Held weakly so that a pending lookup does not keep the view alive.
    std::weak_ptr<DesktopBackdropView> weak = std::static_pointer_cast<DesktopBackdropView>(self());
    std::optional<DesktopPictures::Lookup> answer;
    bool video = false;
    if (record.aerial) {
        video = true;
        const ns::URL url = *record.aerial;
        answer = DesktopPictures::videoFrame(url, width, height, [weak, url] {
            if (auto view = weak.lock())
                view->pictureReady(url);
        });
    } else if (record.url && !DesktopPictures::isProtectedLocation(*record.url)) {
        const ns::URL url = *record.url;
        answer = DesktopPictures::picture(url, gravity, width, height, [weak, url] {
            if (auto view = weak.lock())
                view->pictureReady(url);
        });
    }

    using Kind = DesktopPictures::Lookup::Kind;
    // No lookup was made when there is no address or when the file lies in a protected location,
    // which is not read here.
    bool fallBack = !answer;
    if (answer && answer->kind == Kind::picture) {
        // A video frame counts as opaque without a look at its alpha, and it takes the default
        // gravity and no fill colour.
        const bool opaque = video || isOpaqueAlpha(answer->image->alphaInfo());
        ca::ColorRef fill;
        if (!video && record.options.fillColor)
            fill = record.options.fillColor->cgColor();
        showPicture(answer->image, opaque, video ? DesktopPictures::gravity({}) : gravity, fill, rect,
                    blurs_ ? scale * r : scale);
    } else if (answer && answer->kind == Kind::pending) {
        // While the new picture loads, the old one stays if it already fills the same rectangle;
        // otherwise the fallback stands in for it.
        fallBack = !keepsPendingPicture(rect);
    } else {
        fallBack = true;
    }

    if (fallBack) {
        // Emptied as well as hidden, so that a later pending lookup cannot take the old picture
        // for one worth keeping.
        picture_->setContents({});
        picture_->setHidden(true);
        std::shared_ptr<ca::Layer> layer;
        // Only a protected file gets the live layer. If that layer cannot be made, the pointer
        // stays null and the gradient is used.
        if (!record.aerial && record.url && DesktopPictures::isProtectedLocation(*record.url))
            layer = liveLayer();
        if (layer) {
            // A gradient left from an earlier show would lie above the live layer.
            if (gradient_) {
                gradient_->removeFromSuperlayer();
                gradient_.reset();
            }
            layer->setFrame(rect);
            source_ = Source::live;
        } else {
            showGradient(rect);
        }
    }
    // The dim copies contents, frame and filters of the layer chosen above, so it is rebuilt only
    // now. Listeners are told after that, when coversOpaquely() answers for the final state.
    rebuildDim();
    changed();
    DesktopPictures::trim();
}

bool DesktopBackdropView::keepsPendingPicture(const cg::Rect& rect) const
{
    return source_ == Source::wallpaper && !picture_->contents().isEmpty() && !picture_->isHidden() &&
           picture_->frame() == rect;
}

// Makes the picture the only source on display. The other two layers are reset, not just hidden,
// because the unchanged tests read their frames before the picture's.
void DesktopBackdropView::showPicture(const std::shared_ptr<cg::Image>& image, bool opaque, const std::string& gravity,
                                      const ca::ColorRef& fill, const cg::Rect& rect, double rasterScale)
{
    pictureIsOpaque_ = opaque;
    if (live_) {
        live_->removeFromSuperlayer();
        live_.reset();
    }
    if (gradient_) {
        gradient_->removeFromSuperlayer();
        gradient_.reset();
    }
    picture_->setHidden(false);
    if (auto held = DesktopPictures::surface(*image))
        picture_->setContents(ns::Any::of(held));
    else
        picture_->setContents(ns::Any::of(image));
    picture_->setContentsGravity(gravity);
    // A null fill also clears the colour left by an earlier picture.
    picture_->setBackgroundColor(fill);
    picture_->setFrame(rect);
    picture_->setFilters(blurs_ ? blurFilters() : std::vector<std::shared_ptr<objc::Object>>{});
    // Rasterizing caches the filtered result, so the blur is not worked out again for each frame.
    // A sharp picture has no filters and needs no cache.
    picture_->setShouldRasterize(blurs_);
    picture_->setRasterizationScale(rasterScale);
    source_ = Source::wallpaper;
}

bool DesktopBackdropView::showWallpaperWindow(const std::shared_ptr<ns::Screen>& screen, bool reread, cg::Size size,
                                              cg::Point offset, double scale)
{
    const double r = backdropScale();
    const double rasterScale = blurs_ ? scale * r : scale;
    // Two scales are in play: at scale 2 and factor 0.5 a blurred picture is fetched at 0.25
    // pixels per point but rasterized at 1.
    const double pixelScale = blurs_ ? std::min(scale * r, 0.25) : scale;
    const cg::Rect rect{offset, size};
    const double width = std::ceil(rect.width() * pixelScale), height = std::ceil(rect.height() * pixelScale);

    std::weak_ptr<DesktopBackdropView> weak = std::static_pointer_cast<DesktopBackdropView>(self());
    const auto answer = DesktopPictures::windowPicture(*screen, reread, width, height, [weak] {
        if (auto view = weak.lock())
            view->windowPictureReady();
    });
    using Kind = DesktopPictures::Lookup::Kind;
    // Leaves before any state is touched, so show() can carry on with the desktop record.
    if (answer.kind == Kind::unavailable)
        return false;

    std::string variant;
    if (answer.kind == Kind::pending) {
        // Pending and finished answers get different texts, so the arrival of the picture is not
        // mistaken for an unchanged request.
        variant = std::string("window|pending|") + (blurs_ ? "true" : "false");
    } else {
        char address[32];
        // The image object's address stands for its identity: a lookup that returns another object
        // gives another text and replaces the picture.
        std::snprintf(address, sizeof address, "%p", static_cast<const void*>(answer.image.get()));
        variant = std::string("window|") + address + "|" + (blurs_ ? "true" : "false");
    }
    // The live layer is left out because show() makes one only for a desktop with an address,
    // while the test below needs a stored request without one.
    const cg::Rect frame = gradient_ ? gradient_->frame() : picture_->frame();
    if (shown_ && !shown_->url && shown_->size == size && shown_->scale == scale && shown_->variant == variant &&
        rect == frame)
        return true;
    // The empty address marks a window picture. A late answer for a desktop file then fails the
    // comparison in pictureReady() and is ignored.
    shown_ = Shown{std::nullopt, size, scale, variant};

    if (answer.kind == Kind::pending) {
        // If the old picture stays, readsWindow_ stays with it and still describes what is on
        // screen.
        if (!keepsPendingPicture(rect)) {
            readsWindow_ = false;
            showGradient(rect);
        }
    } else {
        showPicture(answer.image, true, DesktopPictures::gravity({}), nullptr, rect, rasterScale);
        readsWindow_ = true;
    }
    rebuildDim();
    changed();
    DesktopPictures::trim();
    return true;
}

void DesktopBackdropView::pictureReady(const ns::URL& url)
{
    // Drops an answer whose path is not that of the desktop now shown, as after a change of
    // wallpaper during loading.
    if (!shown_ || !sameURL(shown_->url, url) || !lastShow_)
        return;
    reshowFromLast();
}

void DesktopBackdropView::windowPictureReady()
{
    // There is no address to compare here; it is enough that something is shown and a request can
    // be replayed. After letGo() nothing is shown, so a late answer does nothing.
    if (!shown_ || !lastShow_)
        return;
    reshowFromLast();
}

void DesktopBackdropView::reshowFromLast()
{
    // Clearing what is shown defeats the unchanged test: the request now finds the cached picture.
    shown_.reset();
    // Added before the contents change, so that the transition runs from the old look to the new
    // one.
    crossFade();
    // A copy is needed because show() takes the screen by reference and overwrites lastShow_ while
    // it runs.
    const LastShow last = *lastShow_;
    show(last.screen, false, last.size, last.offset, last.scale);
}

void DesktopBackdropView::setBlurs(bool on)
{
    if (on == blurs_)
        return;
    blurs_ = on;
    // The blur is part of both variant texts, so the replay is not taken for unchanged. With
    // nothing shown, the flag just waits for the next request.
    if (shown_ && lastShow_) {
        crossFade();
        const LastShow last = *lastShow_;
        show(last.screen, false, last.size, last.offset, last.scale);
    }
}

void DesktopBackdropView::crossFade()
{
    const auto win = window();
    // Skips the fade when nobody could see it or when the user has asked for reduced motion; the
    // change then appears at once.
    if (!win || !win->isVisible() || isHiddenOrHasHiddenAncestor() || DisplayOptions::currentReduceMotion())
        return;
    auto fade = ca::Transition::make("fade");
    fade->setDuration(0.3);
    fade->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
    layer()->add(fade, "corvane.wallpaperLook");
}

// Makes a new layer on each call, because the dim needs one of its own beside the visible one.
// Null when the backdrop class cannot be made.
std::shared_ptr<ca::Layer> DesktopBackdropView::makeLiveLayer(std::vector<std::shared_ptr<objc::Object>> filters) const
{
    auto made = PrivateCA::makeLayer(PrivateCA::backdropLayerClass);
    if (!made)
        return nullptr;
    made->setActions(noActions());
    PrivateCA::set(*made, "windowServerAware", ns::Any(true));
    PrivateCA::set(*made, "scale", ns::Any(backdropScale()));
    made->setFilters(std::move(filters));
    return made;
}

std::shared_ptr<ca::Layer> DesktopBackdropView::liveLayer()
{
    if (live_)
        return live_;
    // A failure is not remembered, so the next request tries again. Index 0 puts the layer below
    // the hidden picture and the dim.
    live_ = makeLiveLayer(blurFilters());
    if (live_)
        layer()->insertSublayer(live_, 0);
    return live_;
}

void DesktopBackdropView::showGradient(const cg::Rect& rect)
{
    picture_->setContents({});
    picture_->setHidden(true);
    if (live_) {
        live_->removeFromSuperlayer();
        live_.reset();
    }
    if (!gradient_) {
        gradient_ = ca::GradientLayer::make();
        gradient_->setActions(noActions());
        layer()->insertSublayer(gradient_, 0);
    }
    gradient_->setType("radial");
    // The centre lies at 0.5, 0.6 and the radii are 0.7 of the width and 0.9 of the height. The
    // farthest corner is about 0.98 of the way out, so the second colour is almost reached there.
    gradient_->setStartPoint({0.5, 0.6});
    gradient_->setEndPoint({1.2, 1.5});
    gradient_->setColors({cg::Color::srgb(0.251, 0.254, 0.284, 1), cg::Color::srgb(0.132, 0.132, 0.147, 1)});
    gradient_->setFrame(rect);
    source_ = Source::gradient;
}

// Dimming --------------------------------------------------------------------------------

void DesktopBackdropView::removeDim()
{
    if (dimming_)
        dimming_->removeFromSuperlayer();
    dimming_.reset();
}

void DesktopBackdropView::rebuildDim()
{
    // The old dim goes first, together with any fade running on it; the new one starts at its full
    // 0.5.
    removeDim();
    if (!isDimmed_)
        return;
    // When there is nothing to copy, the view stays flagged as dimmed without a dim layer, and the
    // next request tries again.
    if (auto made = makeDimLayer()) {
        made->setOpacity(0.5);
        layer()->addSublayer(made);
        dimming_ = std::move(made);
    }
}

// Copies the visible layer and puts the dim filters after its own, so at opacity 0.5 the result is
// an even mix of the plain and the dimmed look. Returns null when the current source has no layer
// or contents to copy.
std::shared_ptr<ca::Layer> DesktopBackdropView::makeDimLayer() const
{
    std::shared_ptr<ca::Layer> made;
    auto withDim = [](std::vector<std::shared_ptr<objc::Object>> chain) {
        for (auto& f : dimFilters())
            chain.push_back(std::move(f));
        return chain;
    };
    switch (source_) {
    case Source::wallpaper: {
        if (picture_->contents().isEmpty() || picture_->isHidden())
            return nullptr;
        made = ca::Layer::make();
        made->setActions(noActions());
        made->setContents(picture_->contents());
        made->setContentsGravity(picture_->contentsGravity());
        made->setBackgroundColor(picture_->backgroundColor());
        made->setMagnificationFilter(picture_->magnificationFilter());
        made->setMinificationFilter(picture_->minificationFilter());
        made->setGeometryFlipped(picture_->isGeometryFlipped());
        made->setFrame(picture_->frame());
        made->setFilters(withDim(picture_->filters()));
        if (picture_->shouldRasterize()) {
            made->setShouldRasterize(true);
            made->setRasterizationScale(picture_->rasterizationScale());
        }
        return made;
    }
    case Source::live:
        if (!live_)
            return nullptr;
        // Repeats the blur chain that liveLayer() uses, so both layers match apart from the dim
        // filters.
        made = makeLiveLayer(withDim(blurFilters()));
        if (made)
            made->setFrame(live_->frame());
        return made;
    case Source::gradient: {
        if (!gradient_)
            return nullptr;
        auto copy = ca::GradientLayer::make();
        copy->setActions(noActions());
        copy->setType(gradient_->type());
        copy->setStartPoint(gradient_->startPoint());
        copy->setEndPoint(gradient_->endPoint());
        copy->setColors(gradient_->colors());
        copy->setGeometryFlipped(gradient_->isGeometryFlipped());
        copy->setFrame(gradient_->frame());
        copy->setFilters(dimFilters());
        if (shown_) {
            copy->setShouldRasterize(true);
            copy->setRasterizationScale(shown_->scale * backdropScale());
        }
        return copy;
    }
    }
    return nullptr;
}

void DesktopBackdropView::setDimmed(bool dimmed, bool animated)
{
    dispatch::assertMain();
    if (dimmed == isDimmed_)
        return;
    isDimmed_ = dimmed;
    if (!animated) {
        ca::ActionsOff quiet;
        rebuildDim();
        return;
    }
    {
        ca::ActionsOff quiet;
        // A dim that is still fading out is used again, so a quick reversal does not jump or stack
        // two layers.
        if (dimmed && !dimming_) {
            if (auto made = makeDimLayer()) {
                made->setOpacity(0);
                layer()->addSublayer(made);
                dimming_ = std::move(made);
            }
        }
        if (dimming_) {
            const auto shownLayer = dimming_->presentation();
            // Starts from the opacity now on screen: a fade-out turned round at 0.3 climbs from
            // 0.3 to 0.5. Without a presentation copy, as for a layer just added, the stored
            // opacity is used.
            const double from = shownLayer ? shownLayer->opacity() : dimming_->opacity();
            const double target = dimmed ? 0.5 : 0;
            // The layer itself takes the end value at once, so it stays there when the spring is
            // removed on completion.
            dimming_->setOpacity(static_cast<float>(target));
            if (from != target) {
                if (!dimmed) {
                    std::weak_ptr<DesktopBackdropView> weak = std::static_pointer_cast<DesktopBackdropView>(self());
                    std::weak_ptr<ca::Layer> weakLayer = dimming_;
                    // Set before the spring is added, since a completion block covers only
                    // animations added after it. It removes the dim only if the same layer is
                    // still in place and dimming has not been switched on again meanwhile.
                    ca::Transaction::setCompletionBlock([weak, weakLayer] {
                        auto view = weak.lock();
                        auto layer = weakLayer.lock();
                        if (view && layer && view->dimming_ == layer && !view->isDimmed_)
                            view->removeDim();
                    });
                }
                auto spring = ca::SpringAnimation::make("opacity");
                spring->setMass(1);
                spring->setStiffness(343.985);
                // Twice the square root of 343.985 is 37.0937, so with mass 1 the spring is
                // critically damped: the opacity settles without passing its target.
                spring->setDamping(37.0937);
                spring->setInitialVelocity(0);
                spring->setFromValue(ns::Any(static_cast<float>(from)));
                spring->setToValue(ns::Any(static_cast<float>(target)));
                // Without this the default duration would apply and could cut the spring off
                // before it settles.
                spring->setDuration(spring->settlingDuration());
                // The fixed key makes a new spring replace one that is still running.
                dimming_->add(spring, "corvane.backgroundDim");
            } else if (!dimmed) {
                // The dim is already invisible, so no spring runs and no completion would remove
                // it.
                removeDim();
            }
        }
    }
    changed();
}

// Releases the picture but keeps the last request and the dimmed flag. The dim layer holds the
// same contents, so it goes too before the trim. With shown_ empty, the next request rebuilds
// everything.
void DesktopBackdropView::letGo()
{
    {
        ca::ActionsOff quiet;
        picture_->setContents({});
        shown_.reset();
        removeDim();
    }
    DesktopPictures::trim();
}

// True only when the visible layer surely hides all that lies behind the view; every doubtful case
// answers false.
bool DesktopBackdropView::coversOpaquely() const
{
    const cg::Rect b = bounds();
    if (!shown_ || isHidden() || b.width() < 1 || b.height() < 1)
        return false;
    switch (source_) {
    case Source::wallpaper: {
        if (picture_->contents().isEmpty() || picture_->isHidden() || !grown(picture_->frame()).contains(b))
            return false;
        // An opaque fill covers whatever the picture leaves free or lets through, so gravity and
        // alpha no longer matter.
        if (const auto& fill = picture_->backgroundColor(); fill && fill->alpha() >= 1)
            return true;
        const auto& g = picture_->contentsGravity();
        // These two gravities fill the whole frame; others can leave margins, so an opaque picture
        // alone is not enough.
        return (g == "resizeAspectFill" || g == "resize") && pictureIsOpaque_;
    }
    case Source::gradient:
        return gradient_ && !gradient_->isHidden() && grown(gradient_->frame()).contains(b);
    case Source::live:
        // Nothing here tells whether live content is opaque, so it is not relied on.
        return false;
    }
    return false;
}

void DesktopBackdropView::viewDidChangeEffectiveAppearance()
{
    ns::View::viewDidChangeEffectiveAppearance();
    // Dark or light is part of the variant text, so what is shown no longer matches the new
    // appearance. With nothing shown there is nothing to renew.
    if (shown_)
        DesktopPictures::invalidate();
}

void DesktopBackdropView::changed()
{
    if (onChange)
        onChange();
}

} // namespace corvane
