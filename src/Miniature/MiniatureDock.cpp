/*
 * Builds a small Dock out of Core Animation layers and keeps it matched to a stored state. `make`
 * constructs the view, attaches its layers, then subscribes to the icon cache: new icons lead to
 * `refreshPictures`, new glass values to `relayout`. A caller stores a `Shown` and sets the floor
 * before it calls `relayout`, which rebuilds the glass, places the tiles relative to the floor's
 * origin and ends by refreshing the pictures. `loadTrash` only stores its picture, so it must run
 * before one of those two for the picture to appear.
 */
#include "Miniature/MiniatureDock.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Appearance.h"
#include "CoreGraphics/Color.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/Dispatch.h"
#include "ImageIO/ImageSource.h"
#include "Icons/GlassLayers.h"
#include "Icons/IconBitmap.h"
#include "Miniature/DockFloorLayout.h"
#include "Platform/DisplayOptions.h"
#include "Platform/GlassRelease.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <cmath>
#include <string>

namespace corvane {

namespace {

constexpr const char* dockTrashPath = "/System/Library/CoreServices/Dock.app/Contents/Resources/s-trashempty@2x.png";

// Handed out by reference, so the setter and `trashPictureURL` share one value. A change shows at
// the next draw in `loadTrash`, which compares size and colour space only.
std::optional<ns::URL>& trashStandIn()
{
    static std::optional<ns::URL> url;
    return url;
}

// Rounds a length in points to whole pixels: 10.3 at scale 2 is 20.6, rounds to 21 and comes back
// as 10.5. The scale must not be zero.
double pixelGrid(double v, double s) { return std::round(v * s) / s; }

// Compares by value, so another object for the same space does not force a redraw. Two nulls are
// equal; a null and a space are not.
bool sameSpace(const std::shared_ptr<const cg::ColorSpace>& a, const std::shared_ptr<const cg::ColorSpace>& b)
{
    if (!a || !b)
        return a == b;
    return *a == *b;
}

} // namespace

const ns::URL& MiniatureDock::finderURL()
{
    static const ns::URL url = ns::URL::fileURL("/System/Library/CoreServices/Finder.app", true);
    return url;
}

ns::URL MiniatureDock::trashPictureURL()
{
    static const ns::URL dock = ns::URL::fileURL(dockTrashPath, false);
    return trashStandIn().value_or(dock);
}

void MiniatureDock::standInTrashPicture(std::optional<ns::URL> url) { trashStandIn() = std::move(url); }

const ca::Actions& MiniatureDock::quietActions()
{
    // Core Animation animates such changes on a standalone layer by itself, so without this the
    // tiles would slide and cross-fade at each relayout.
    static const ca::Actions actions = GlassLayers::actionsOff(
        {"position", "bounds", "frame", "contents", "backgroundColor", "compositingFilter", "contentsScale"});
    return actions;
}

std::shared_ptr<MiniatureDock> MiniatureDock::make(const ns::URL& app)
{
    auto dock = std::make_shared<MiniatureDock>(app);
    dock->setUp();
    // The Dock owns the cache that keeps these listeners, so a strong capture would make a cycle
    // and neither would be freed.
    std::weak_ptr<MiniatureDock> weak = dock;
    dock->icons_->listen([weak](const std::set<std::string>&) {
        if (auto d = weak.lock())
            d->refreshPictures();
    });
    dock->icons_->listenGlass([weak] {
        if (auto d = weak.lock())
            d->relayout();
    });
    return dock;
}

// The order of `apps_` is the order of the first two tiles; the third tile is the trash.
MiniatureDock::MiniatureDock(const ns::URL& app)
    : ns::View(cg::Rect{}), apps_{finderURL(), app}, icons_(AppIcons::make()), glass_(DockFloorGlass::make()),
      separator_(ca::Layer::make())
{
    dispatch::assertMain();
    for (auto& tile : tiles_)
        tile = ca::Layer::make();
}

void MiniatureDock::setUp()
{
    // Becoming layer-backed needs the view held, so it happens once made.
    setWantsLayer(true);
    icons_->setGlassLive(false);
    // The anchor points are set before anything is shown: never as a motion.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    for (const auto& layer : {tiles_[0], tiles_[1], tiles_[2], separator_}) {
        layer->setActions(quietActions());
        // With the anchor in the corner, a layer's position is its frame's origin, and a new size
        // leaves that corner in place.
        layer->setAnchorPoint({0, 0});
    }
    // Without glass the tiles join no layer tree; `relayout` then returns early and `isReady`
    // reports true, so nobody waits for pictures that cannot show.
    if (glass_) {
        layer()->addSublayer(glass_->layer());
        for (const auto& tile : tiles_)
            glass_->content()->addSublayer(tile);
        glass_->content()->addSublayer(separator_);
        PrivateCA::set(*glass_->content(), "allowsGroupBlending", ns::Any(false));
    }
    ca::Transaction::commit();
}

bool MiniatureDock::isDark() const
{
    const auto appearance = effectiveAppearance();
    if (!appearance)
        return false;
    // Reduces whichever appearance is in force to one of two names. No appearance or no match
    // counts as light.
    const auto match = appearance->bestMatch(
        {std::string(ns::appearancename::aqua), std::string(ns::appearancename::darkAqua)});
    return match && *match == ns::appearancename::darkAqua;
}

void MiniatureDock::viewDidChangeEffectiveAppearance() { relayout(); }

// Moves the view only. The tiles are placed by `relayout`, from the stored `Shown` and not from
// this rectangle.
void MiniatureDock::setFloor(const cg::Rect& floor)
{
    floor_ = floor;
    setFrame(floor);
}

void MiniatureDock::relayout()
{
    dispatch::assertMain();
    if (!glass_ || !shown_)
        return;
    const Shown& shown = *shown_;
    const DockFloorLayout fl(shown.side, 2, shown.display, shown.tileSize);
    const bool dark = isDark();
    const double diffusion = icons_->glassEnvironment() ? icons_->glassEnvironment()->values().diffusion : 0.5;
    const DockFloorRecipe recipe(
        DockFloorRecipe::State(dark, diffusion, shown.scale, fl.thickness(), currentGlassRelease()));
    // The floor starts at zero because the view's own frame already sits at the floor's place.
    glass_->apply(recipe, {0, 0}, fl.floor.size, fl.cornerRadius, shown.scale);

    // A zero, negative or non-finite scale becomes 1, since it is divided by below.
    const double s = std::isfinite(shown.scale) && shown.scale > 0 ? shown.scale : 1;
    const cg::Point origin = fl.floor.origin;
    for (std::size_t i = 0; i < tiles_.size() && i < fl.tiles.size(); ++i) {
        const cg::Rect& r = fl.tiles[i];
        // A whole number of pixels, centred on the tile and on the pixel grid, so the cache's
        // pictures at that size show without resampling.
        const double px = std::max(std::round(s * r.width()), 1.0);
        // For a tile 48.3 points wide at scale 2, 96.6 rounds to 97 pixels, so the side is 48.5.
        // Centring shifts it by -0.1: a tile at 10 goes to 9.9, which snaps back to 10.
        const double side = px / s;
        tiles_[i]->setFrame(cg::Rect(pixelGrid(r.minX() - origin.x + (r.width() - side) / 2, s),
                                     pixelGrid(r.minY() - origin.y + (r.height() - side) / 2, s), side, side));
        tiles_[i]->setContentsScale(shown.scale);
    }

    const cg::Rect line = fl.separator;
    separator_->setFrame(cg::Rect(pixelGrid(line.minX() - origin.x, s), pixelGrid(line.minY() - origin.y, s), line.width(),
                                  line.height()));
    // The grey is an amount to blend, not the colour seen: `plusL` adds 65/255 to what lies
    // behind, `plusD` takes away 57/255, the distance of 198 from white.
    const double grey = (dark ? 65.0 : 198.0) / 255.0;
    separator_->setBackgroundColor(cg::Color::srgb(grey, grey, grey, 1));
    separator_->setCompositingFilter(ns::Any(std::string(dark ? "plusL" : "plusD")));
    refreshPictures();
}

void MiniatureDock::refreshPictures()
{
    dispatch::assertMain();
    for (std::size_t i = 0; i < 2 && i < apps_.size(); ++i) {
        const auto image = icons_->image(apps_[i]);
        // A missing icon clears the tile, so no earlier picture stays; the cache's listener fills
        // it later.
        tiles_[i]->setContents(image ? ns::Any::of(image) : ns::Any());
    }
    tiles_[2]->setContents(trash_ && trash_->image ? ns::Any::of(trash_->image) : ns::Any());
}

void MiniatureDock::loadTrash(long pixels, std::shared_ptr<const cg::ColorSpace> space)
{
    dispatch::assertMain();
    if (trash_ && trash_->pixels == pixels && sameSpace(trash_->space, space))
        return;
    // Dropped before the new attempt, so a failure at any step below leaves no trash picture and
    // `isReady` stays false for a visible Dock.
    trash_.reset();
    if (pixels < 1 || !space)
        return;
    const auto source = cg::ImageSource::make(trashPictureURL());
    const auto picture = source ? source->createImageAtIndex(0) : nullptr;
    if (!picture)
        return;
    const auto context = cg::Context::make(nullptr, std::size_t(pixels), std::size_t(pixels), 8,
                                           IconBitmap::bytesPerRow(pixels), space, IconBitmap::bitmapInfo);
    if (!context)
        return;
    context->setInterpolationQuality(cg::InterpolationQuality::high);
    IconBitmap::draw(*picture, cg::Rect(0, 0, double(pixels), double(pixels)), *context);
    auto image = context->makeImage();
    if (!image)
        return;
    trash_ = Trash{pixels, std::move(space), std::move(image)};
}

void MiniatureDock::setShown(bool shown, bool animated)
{
    dispatch::assertMain();
    const double target = shown ? 1 : 0;
    // Both the hidden flag and the alpha must already match; a Dock caught between the two states
    // still goes on.
    if (shown ? (!isHidden() && alphaValue() == 1) : (isHidden() && alphaValue() == 0))
        return;
    // Unhidden before the fade in, or it would run unseen; hiding waits until the fade out has
    // ended.
    if (shown)
        setHidden(false);
    if (animated && window() && !DisplayOptions::currentReduceMotion()) {
        std::weak_ptr<MiniatureDock> weak = std::static_pointer_cast<MiniatureDock>(self());
        ns::AnimationContext::runAnimationGroup(
            [&](ns::AnimationContext& context) {
                context.setDuration(0.3);
                context.setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
                animator().setAlphaValue(target);
            },
            [weak] {
                // Checks the alpha again, so a Dock shown anew during its fade out is not hidden
                // by the older completion.
                if (auto dock = weak.lock(); dock && dock->alphaValue() == 0)
                    dock->setHidden(true);
            });
        return;
    }
    setAlphaValue(target);
    if (!shown)
        setHidden(true);
}

bool MiniatureDock::isReady() const
{
    // With no glass, nothing to show yet or a hidden view there is nothing to wait for, which
    // counts as ready.
    if (!glass_ || !shown_ || isHidden())
        return true;
    if (!trash_)
        return false;
    for (const auto& app : apps_)
        if (!icons_->image(app))
            return false;
    return true;
}

} // namespace corvane
