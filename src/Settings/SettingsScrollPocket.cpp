/*
 * Draws the scroll-edge effect with two views that share a backdrop group name: a capture below
 * the clip view and a pocket above it. After install and layout, each update turns the scroll
 * offset into a look through lookFor and hands it to the pocket when it differs from the last one.
 * The pocket's apply then turns that look into layer frames, opacity, blur radius and visibility.
 * The gradient masks come from one-pixel-wide images computed here and kept for the process.
 */
#include "Settings/SettingsScrollPocket.h"

#include "AppKit/ClipView.h"
#include "AppKit/Image.h"
#include "AppKit/ScrollView.h"
#include "AppKit/VisualEffectView.h"
#include "AppKit/Window.h"
#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/DataProvider.h"
#include "CoreGraphics/Image.h"
#include "Dispatch/Dispatch.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Transaction.h"
#include "Settings/SettingsFill.h"

#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace corvane {

namespace {

constexpr std::size_t maskRowBytes = 16;
constexpr int rampRows = 128;

// Falls back to a plain layer when the private one cannot be made, so callers need no null check.
std::shared_ptr<ca::Layer> backdropOrPlain() {
    if (auto layer = PrivateCA::makeLayer(PrivateCA::backdropLayerClass)) return layer;
    return ca::Layer::make();
}

// One pixel wide, grey plus alpha (premultiplied, last), 16 bytes a row with the bytes after
// the pixel left 0: the form the masks take on the platform.
std::shared_ptr<cg::Image> alphaColumn(const std::vector<std::uint8_t>& alphas) {
    ns::Data bytes(alphas.size() * maskRowBytes, 0);
    // In each row byte 0 is the grey, left at 0, and byte 1 the alpha; row 2's alpha is at 2 * 16
    // + 1 = 33.
    for (std::size_t i = 0; i < alphas.size(); ++i) bytes[i * maskRowBytes + 1] = alphas[i];
    auto provider = cg::DataProvider::make(std::move(bytes));
    if (!provider) return nullptr;
    return cg::Image::make(1, alphas.size(), 8, 16, maskRowBytes, cg::ColorSpace::deviceGray(),
                           cg::bitmapinfo::premultipliedLast, std::move(provider), true);
}

// Clamping first keeps the result within a byte; 0.5 gives 127.5, which rounds to 128.
std::uint8_t byteOf(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255)); }

double backingScale(const ns::View& view) {
    const auto window = view.window();
    return window ? window->backingScaleFactor() : 1;
}

} // namespace

// Capture.

std::shared_ptr<SettingsScrollPocket::Capture> SettingsScrollPocket::Capture::make() {
    auto capture = std::make_shared<Capture>();
    capture->setWantsLayer(true);
    if (auto layer = capture->layer()) {
        PrivateCA::set(*layer, "captureOnly", ns::Any(true));
        PrivateCA::set(*layer, "windowServerAware", ns::Any(true));
        PrivateCA::set(*layer, "scale", ns::Any(0.5));
    }
    // Stays hidden until update sees a progress above 0.
    capture->setHidden(true);
    return capture;
}

SettingsScrollPocket::Capture::Capture() : ns::View(cg::Rect{}) {}

std::shared_ptr<ca::Layer> SettingsScrollPocket::Capture::makeBackingLayer() { return backdropOrPlain(); }

// The name must match the one given to the pocket's replay layer, which finds the captured
// background by it.
void SettingsScrollPocket::Capture::setGroup(std::string name) {
    group_ = std::move(name);
    if (auto layer = this->layer()) PrivateCA::set(*layer, "groupName", ns::Any(group_));
}

// Pocket.

std::shared_ptr<SettingsScrollPocket::Pocket> SettingsScrollPocket::Pocket::make(const SettingsPocketEdge& edge,
                                                                                  const std::string& group) {
    auto pocket = std::make_shared<Pocket>(edge, group);
    pocket->build(group);
    return pocket;
}

SettingsScrollPocket::Pocket::Pocket(const SettingsPocketEdge& edge, const std::string& group)
    : ns::View(cg::Rect{}),
      edge_(edge),
      blur_(backdropOrPlain()),
      replay_(backdropOrPlain()),
      fadeMask_(ca::Layer::make()),
      solid_(ca::Layer::make()),
      ramp_(ca::Layer::make()),
      separator_(ca::Layer::make()),
      windowShape_(ca::Layer::make()) {
    (void)group;
}

void SettingsScrollPocket::Pocket::build(const std::string& group) {
    setWantsLayer(true);
    setLayer(ca::Layer::make());

    blur_->setMasksToBounds(true);
    blur_->setAllowsGroupOpacity(true);
    blur_->setAllowsEdgeAntialiasing(false);
    for (const char* key : {"windowServerAware", "allowsGroupBlending", "disablesOccludedBackdropBlurs",
                            "ignoresOffscreenGroups", "allowsInPlaceFiltering"})
        PrivateCA::set(*blur_, key, ns::Any(true));
    PrivateCA::set(*blur_, "bleedAmount", ns::Any(12.0));

    // If the filter cannot be made, blur_ keeps an empty filter list and apply leaves it hidden.
    if (auto filter = PrivateCA::makeFilter("variableBlur")) {
        // The key paths in apply, "filters.variableBlur...", find the filter by this name, so the
        // two must stay the same.
        PrivateCA::set(*filter, "name", ns::Any(std::string("variableBlur")));
        PrivateCA::setFilterInput(filter, "inputNormalizeEdges", ns::Any(true));
        PrivateCA::setFilterInput(filter, "inputRadius", ns::Any(0.0));
        blur_->setFilters({filter});
    }

    PrivateCA::set(*replay_, "groupName", ns::Any(group));
    PrivateCA::set(*replay_, "windowServerAware", ns::Any(true));
    PrivateCA::set(*replay_, "scale", ns::Any(0.5));

    // A mask counts only alpha, so the black is never seen.
    solid_->setBackgroundColor(cg::Color::srgb(0, 0, 0, 1));
    ramp_->setContents(ns::Any::of(rampImage()));
    fadeMask_->addSublayer(solid_);
    fadeMask_->addSublayer(ramp_);
    replay_->setMask(fadeMask_);

    const auto root = layer();
    // The order is the stacking order: the replayed background covers the blur, and the separator
    // lies on top.
    root->addSublayer(blur_);
    root->addSublayer(replay_);
    root->addSublayer(separator_);

    recolor();
}

void SettingsScrollPocket::Pocket::setLook(const SettingsPocketLook& look) {
    look_ = look;
    apply();
}

// Recomputes every layer from the bounds, the backing scale, the edge and the look, so it can run
// again whenever one of them changes.
void SettingsScrollPocket::Pocket::apply() {
    ca::ActionsOff quiet;
    const cg::Float W = bounds().size.width, H = bounds().size.height;
    const double scale = backingScale(*this);

    const int rows = edge_.maskRows(scale);
    if (!blur_->filters().empty()) {
        // The mask depends on the row count, which follows the backing scale. blurRows_ is stored
        // only once an image exists, so a failed attempt is repeated on the next apply.
        if (rows != blurRows_) {
            // The held part as a fraction of the band: a hold of 10 in a depth of 40 gives 0.25. A
            // band without depth gives 0 instead of dividing by zero.
            const double hold = edge_.blurDepth > 0 ? edge_.blurHold / edge_.blurDepth : 0;
            if (auto mask = blurMaskImage(rows, hold)) {
                blurRows_ = rows;
                blur_->setValueForKeyPath("filters.variableBlur.inputMaskImage", ns::Any::of(mask));
            }
        }
        // The y axis points up here, so a band at the top starts at H minus its depth: H 60 and
        // depth 40 give y 20.
        blur_->setFrame({0, H - edge_.blurDepth, W, edge_.blurDepth});
        blur_->setValueForKeyPath("filters.variableBlur.inputRadius", ns::Any(double(look_.blurRadius)));
        blur_->setHidden(look_.blurRadius <= 0);
    } else {
        blur_->setFrame({0, H - edge_.blurDepth, W, edge_.blurDepth});
        blur_->setHidden(true);
    }

    // Soft, with fadeDepth 50 and fadeShift 6, the replay is 56 high: the ramp fills 0 to 50 and
    // the solid part the 6 above it. Hard, m equals g, so the solid part fills the whole inset
    // band and the ramp is hidden.
    const cg::Float g = look_.hard ? edge_.inset : edge_.fadeDepth + look_.fadeShift;
    replay_->setFrame({0, H - g, W, g});
    fadeMask_->setFrame(replay_->bounds());
    const cg::Float m = look_.hard ? g : look_.fadeShift;
    solid_->setFrame({0, g - m, W, m});
    ramp_->setFrame({0, 0, W, edge_.fadeDepth});
    ramp_->setHidden(look_.hard);
    replay_->setOpacity(float(look_.fadeOpacity));
    replay_->setHidden(!(look_.progress > 0));

    // One device pixel in points: 0.5 at a scale of 2. It sits directly under the inset band.
    const double t = 1 / std::max(1.0, scale);
    separator_->setFrame({0, H - edge_.inset - t, W, t});
    separator_->setHidden(!(look_.progress > 0 && look_.hard));

    fitWindowShape();
}

// Masks the whole pocket with the mask image of the window's visual effect view, so the strip does
// not draw outside the window's shape. Without a window, such a content view or an image, the mask
// is removed.
void SettingsScrollPocket::Pocket::fitWindowShape() {
    const auto root = layer();
    const auto window = this->window();
    const auto effect = window ? std::dynamic_pointer_cast<ns::VisualEffectView>(window->contentView()) : nullptr;
    const auto image = effect ? effect->maskImage() : nullptr;
    if (!root || !image) {
        if (root) root->setMask(nullptr);
        return;
    }
    const double scale = window->backingScaleFactor();
    // The contents are rebuilt only for a new image or scale; the frame below is refitted each
    // time, as the pocket may have moved or resized.
    if (image != shapeImage_ || scale != shapeScale_) {
        const double r = image->recommendedLayerContentsScale(scale);
        windowShape_->setContents(ns::Any::of(image->layerContents(r)));
        windowShape_->setContentsScale(r);
        const cg::Size size = image->size();
        const ns::EdgeInsets caps = image->capInsets();
        // The stretchable centre is given in fractions of the image: 40 wide with caps of 19 on
        // both sides gives x 0.475 and width 0.05. An empty image would divide by zero, so it
        // stretches as a whole.
        if (size.width > 0 && size.height > 0)
            windowShape_->setContentsCenter({caps.left / size.width, caps.bottom / size.height,
                                             std::max<cg::Float>(0, size.width - caps.left - caps.right) / size.width,
                                             std::max<cg::Float>(0, size.height - caps.top - caps.bottom) / size.height});
        else
            windowShape_->setContentsCenter({0, 0, 1, 1});
        shapeImage_ = image;
        shapeScale_ = scale;
    }
    windowShape_->setFrame(convertFrom(effect->bounds(), effect.get()));
    root->setMask(windowShape_);
}

void SettingsScrollPocket::Pocket::recolor() {
    separator_->setBackgroundColor(SettingsFill(SettingsFill::separator).color(*effectiveAppearance()));
}

// Claims only the top edge_.cover points, although the strip reaches lower: with a height of 60
// and a cover of 40, points from y 20 up hit the pocket and lower ones pass to the content
// beneath.
std::shared_ptr<ns::View> SettingsScrollPocket::Pocket::hitTest(cg::Point pointInSuperview) {
    if (isHidden()) return nullptr;
    const auto superview = this->superview();
    const cg::Point p = superview ? convertFrom(pointInSuperview, superview.get()) : pointInSuperview;
    const cg::Rect b = bounds();
    const bool inside = p.x >= b.minX() && p.x < b.maxX() && p.y >= b.minY() && p.y <= b.maxY();
    if (inside && p.y >= b.size.height - edge_.cover) return self();
    return nullptr;
}

void SettingsScrollPocket::Pocket::layout() {
    ns::View::layout();
    apply();
}

void SettingsScrollPocket::Pocket::viewDidChangeBackingProperties() {
    ns::View::viewDidChangeBackingProperties();
    // The separator's thickness, the blur mask's rows and the window shape all depend on the
    // backing scale.
    apply();
}

void SettingsScrollPocket::Pocket::viewDidMoveToWindow() {
    ns::View::viewDidMoveToWindow();
    // The window's scale and mask image can be read only once the view is in a window.
    apply();
}

void SettingsScrollPocket::Pocket::viewDidChangeEffectiveAppearance() {
    ns::View::viewDidChangeEffectiveAppearance();
    recolor();
}

// The pocket.

std::shared_ptr<SettingsScrollPocket> SettingsScrollPocket::make(const SettingsPocketEdge& edge) {
    return std::make_shared<SettingsScrollPocket>(edge);
}

SettingsScrollPocket::SettingsScrollPocket(const SettingsPocketEdge& edge) : capture_(Capture::make()) {
    // A group per pane, so one pane's pocket never replays another's background.
    const std::string group = "gg.velk.corvane.settings.pocket-" +
                              std::to_string(std::hash<const void*>{}(static_cast<const void*>(capture_.get())));
    // The name is built from the capture's address, so the capture is made first, in the
    // initialiser list. Both views must get the same string.
    capture_->setGroup(group);
    pocket_ = Pocket::make(edge, group);
}

void SettingsScrollPocket::install(ns::ScrollView& scroll) {
    PrivateCA::set(scroll, "allowedPocketEdges", ns::Any(std::int64_t(0)));
    const auto clip = scroll.contentView();
    scroll.addSubview(capture_, ns::WindowOrderingMode::below, clip);
    scroll.addSubview(pocket_, ns::WindowOrderingMode::above, clip);
}

void SettingsScrollPocket::layout(ns::ScrollView& scroll) {
    const cg::Float depth = pocket_->edge().depth();
    const cg::Float width = scroll.bounds().size.width;
    // The top edge is y 0 in a flipped scroll view; otherwise, a height of 500 and a depth of 60
    // give 440.
    const cg::Float y = scroll.isFlipped() ? 0 : scroll.bounds().size.height - depth;
    capture_->setFrame({0, y, width, depth});
    pocket_->setFrame({0, y, width, depth});
}

SettingsPocketLook SettingsScrollPocket::lookFor(const SettingsPocketEdge& edge, const DisplayOptions& options,
                                                 double offset) {
    SettingsPocketLook look;
    // The effect is complete after 8 points: an offset of 4 gives 0.5, and a blur radius of 10 is
    // then 5. Negative and non-finite offsets count as being at rest.
    look.progress = std::isfinite(offset) ? std::clamp(offset / 8, 0.0, 1.0) : 0;
    look.hard = options.increaseContrast;
    look.blurRadius = options.reduceTransparency || options.increaseContrast ? 0 : edge.blurRadius * look.progress;
    look.fadeShift = look.hard ? 0 : edge.fadeShift * look.progress;
    // At full strength or with increased contrast the opacity is 1 even at rest; apply hides the
    // replay by progress instead.
    look.fadeOpacity = look.hard || edge.fadeStrength >= 1 ? 1 : edge.fadeStrength * look.progress;
    return look;
}

void SettingsScrollPocket::update(std::optional<DisplayOptions> options, double offset) {
    const auto look = lookFor(pocket_->edge(), options ? *options : DisplayOptions::current(), offset);
    // Past 8 points the look no longer changes with the offset, so further scrolling ends here
    // without touching the layers.
    if (look == look_) return;
    look_ = look;
    capture_->setHidden(look.progress <= 0);
    pocket_->setLook(look);
}

double SettingsScrollPocket::fadeCurve(double x) {
    // The first point starts the rise; the other 13 run from (0.35, 0.15) to (0.8, 1), the middle
    // one being (0.575, 0.60875). The x values must ascend for the search below.
    static const std::array<cg::Point, 14> points = [] {
        std::array<cg::Point, 14> p;
        p[0] = {0.1, 0};
        for (int k = 0; k <= 12; ++k) {
            const double d = k / 12.0;
            p[std::size_t(k) + 1] = {0.35 + 0.45 * d, 0.15 + 0.85 * d * d * (3 - 2 * d) + 0.27 * d * (1 - d) * (1 - d)};
        }
        return p;
    }();
    // Written as a negation so that NaN also gives 0.
    if (!(x > points.front().x)) return 0;
    for (std::size_t i = 1; i < points.size(); ++i) {
        if (points[i].x >= x) {
            const auto& a = points[i - 1];
            const auto& b = points[i];
            // Straight line between neighbours: x 0.225 is halfway from 0.1 to 0.35, so the result
            // is 0.075.
            return a.y + (b.y - a.y) * (x - a.x) / (b.x - a.x);
        }
    }
    return 1;
}

std::shared_ptr<cg::Image> SettingsScrollPocket::rampImage() {
    dispatch::assertMain();
    static const std::shared_ptr<cg::Image> image = [] {
        std::vector<std::uint8_t> alphas(rampRows);
        // Samples each row at its centre and inverts the curve: row 0 gives 255 and row 127 gives
        // 0.
        for (int i = 0; i < rampRows; ++i) alphas[std::size_t(i)] = byteOf(1 - fadeCurve((i + 0.5) / rampRows));
        return alphaColumn(alphas);
    }();
    return image;
}

std::shared_ptr<cg::Image> SettingsScrollPocket::blurMaskImage(int rows, double hold) {
    // The cache below has no lock and relies on the main thread.
    dispatch::assertMain();
    // Kept for the process: a handful of (rows, hold) pairs ever occur.
    static std::map<std::pair<int, double>, std::shared_ptr<cg::Image>> cache;
    const auto key = std::make_pair(rows, hold);
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    if (rows <= 0) return nullptr;
    std::vector<std::uint8_t> alphas(static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        // Full strength over the held part, then falling, smoothed by the next line. With 4 rows
        // and a hold of 0.25, b is 1, 0.833, 0.5 and 0.167, which become the bytes 255, 236, 128
        // and 19. A hold of 1 or more keeps every row full and avoids dividing by zero.
        double b = hold < 1 ? std::min(1.0, (1 - (i + 0.5) / rows) / (1 - hold)) : 1;
        b = b * b * (3 - 2 * b);
        alphas[std::size_t(i)] = byteOf(b);
    }
    auto image = alphaColumn(alphas);
    // Failures are not cached, so a later call tries again.
    if (image) cache.emplace(key, image);
    return image;
}

} // namespace corvane
