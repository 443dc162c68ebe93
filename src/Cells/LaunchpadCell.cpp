/*
 * Builds and rearranges the layers of a single grid slot. The art, its glass and the badge each
 * have a setter that takes the old layer out of the tree before or while the new one goes in, so
 * the members and the root's sublayers stay in step. Picture changes and presses go through
 * pictureLayer(), which picks the layer that really carries the image. Layers made here get a
 * table of null actions, and the take methods detach layers and hand them to the caller.
 */
#include "Cells/LaunchpadCell.h"

#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Platform/PrivateCA.h"
#include "Platform/Tuning.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

namespace {

std::shared_ptr<ca::Layer> plainLayer()
{
    auto layer = ca::Layer::make();
    layer->setActions(LaunchpadCell::noActions());
    return layer;
}

bool startsWith(const std::string& s, const std::string& prefix)
{
    return s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

std::shared_ptr<ca::Layer> LaunchpadCell::Art::layer() const
{
    if (const auto* icon = iconLayer())
        return *icon;
    // The art holds one of two kinds, so without an icon layer the face pointer is valid, though
    // the face it points to may be null.
    const auto& face = *faceLayer();
    return face ? face->root() : nullptr;
}

const ca::Actions& LaunchpadCell::noActions()
{
    static const ca::Actions actions = [] {
        ca::Actions a;
        for (const char* key : {"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers", "onOrderIn",
                                "onOrderOut", "transform", "filters", "cornerRadius", "backgroundColor"})
            a.emplace(key, nullptr);
        return a;
    }();
    return actions;
}

double LaunchpadCell::pressedBrightness()
{
    static const Tuning::Kept brightness("pressedBrightness", 0.4, {0, 1});
    return brightness.get();
}

const std::shared_ptr<objc::Object>& LaunchpadCell::pressedFilter()
{
    // A null result is kept too, so a missing filter type is not asked for again on each press.
    static const std::shared_ptr<objc::Object> filter = [] {
        auto f = PrivateCA::makeFilter("multiplyColor");
        if (f) {
            const double b = pressedBrightness();
            // At 0.4 a colour component of 0.5 shows as 0.2; alpha 1 leaves the picture's opacity
            // alone.
            PrivateCA::setFilterInput(f, "inputColor", ns::Any::of(cg::Color::srgb(b, b, b, 1)));
        }
        return f;
    }();
    return filter;
}

std::shared_ptr<LaunchpadCell> LaunchpadCell::make(std::string key, long slot, cg::Point origin, cg::Size size)
{
    return std::make_shared<LaunchpadCell>(std::move(key), slot, origin, size);
}

LaunchpadCell::LaunchpadCell(std::string key, long slot, cg::Point origin, cg::Size size)
    : root(plainLayer()), key(std::move(key)), slot(slot)
{
    dispatch::assertMain();
    // The anchor is not among the keys of the action table.
    ca::ActionsOff off;
    // With the anchor in the origin corner, the position is the cell's origin. A centred anchor
    // would shift the cell by half its size.
    root->setAnchorPoint({0, 0});
    root->setPosition(origin);
    root->setBounds({0, 0, size.width, size.height});
    root->setValue("allowsGroupBlending", ns::Any(false));
}

LaunchpadCell::~LaunchpadCell()
{
    dispatch::assertMain();
}

// Replaces art and glass together, because pictureLayer() reads both and a stale glass would send
// the picture to the wrong mask.
void LaunchpadCell::setArt(Art newArt, std::shared_ptr<ca::Layer> layer, std::shared_ptr<IconGlass> newGlass)
{
    if (art)
        if (auto old = art->layer())
            old->removeFromSuperlayer();
    art = std::move(newArt);
    glass = std::move(newGlass);
    if (layer)
        root->insertSublayer(std::move(layer), artIndex());
    // The press look lives on the picture's layer or face, not on the root, so new art has to be
    // given it again.
    if (isPressed)
        showPressed(true);
}

void LaunchpadCell::makeIcon(ns::Any picture, const cg::Rect& frame, double scale)
{
    auto layer = plainLayer();
    layer->setContentsScale(scale);
    layer->setFrame(frame);
    layer->setContents(std::move(picture));
    setArt(Art::icon(layer), layer, nullptr);
}

// The glass is asked before the icon, since with glass the picture is the mask's contents and the
// art's own layer may be just the glass.
std::shared_ptr<ca::Layer> LaunchpadCell::pictureLayer() const
{
    if (!art)
        return nullptr;
    if (const auto* face = art->faceLayer())
        return *face ? (*face)->picture() : nullptr;
    if (glass)
        return glass->mask();
    return *art->iconLayer();
}

void LaunchpadCell::setPicture(ns::Any picture)
{
    if (auto layer = pictureLayer())
        layer->setContents(std::move(picture));
}

ns::Any LaunchpadCell::picture() const
{
    auto layer = pictureLayer();
    return layer ? layer->contents() : ns::Any();
}

bool LaunchpadCell::showsPicture() const
{
    const auto layer = pictureLayer();
    return layer && !layer->contents().isEmpty();
}

// Handles a surface redrawn in place: the contents are still the same object, so the layer has to
// be told. Returns true only when this cell shows that very surface; folder faces always answer
// false.
bool LaunchpadCell::surfaceChanged(const std::shared_ptr<io::Surface>& surface)
{
    if (!art || !art->iconLayer() || !surface)
        return false;
    auto layer = pictureLayer();
    if (!layer || layer->contentsSurface() != surface)
        return false;
    PrivateCA::contentsChanged(*layer);
    return true;
}

// Detaches the art and gives its layer to the caller, who then keeps it alive. The glass is
// released here, and the result is null without art.
std::shared_ptr<ca::Layer> LaunchpadCell::takeArt()
{
    if (!art)
        return nullptr;
    auto layer = art->layer();
    if (layer)
        layer->removeFromSuperlayer();
    art.reset();
    glass.reset();
    return layer;
}

void LaunchpadCell::applyGlass(const IconGlassLook& look, ns::Any picture, const IconGlassRecipe& recipe)
{
    if (!glass)
        return;
    glass->apply(recipe);
    const IconGlassBlend blend = look.blend();
    if (blend != glass->blend())
        glass->setBlend(blend);
    glass->showMask(std::move(picture), false);
}

void LaunchpadCell::setName(std::shared_ptr<ca::Layer> newName, std::shared_ptr<ca::Layer> newDot)
{
    if (name)
        name->removeFromSuperlayer();
    if (dot)
        dot->removeFromSuperlayer();
    name = std::move(newName);
    dot = std::move(newDot);
    if (name)
        root->addSublayer(name);
    if (dot)
        root->addSublayer(dot);
}

// Both members end up null, so a later setName() will not pull the taken layers out of wherever
// they have gone.
std::vector<std::shared_ptr<ca::Layer>> LaunchpadCell::takeName()
{
    std::vector<std::shared_ptr<ca::Layer>> taken;
    for (auto* layer : {&name, &dot}) {
        if (!*layer)
            continue;
        (*layer)->removeFromSuperlayer();
        taken.push_back(std::move(*layer));
        layer->reset();
    }
    return taken;
}

// A face shades itself, while an icon or glass mask gets the multiply filter. Releasing clears the
// layer's whole filter list, so no other filter can be kept there across a press.
void LaunchpadCell::showPressed(bool on)
{
    if (!art)
        return;
    if (const auto* face = art->faceLayer()) {
        if (*face)
            (*face)->setShade(on ? std::optional<double>(pressedBrightness()) : std::nullopt);
        return;
    }
    auto layer = pictureLayer();
    if (!layer)
        return;
    if (on && pressedFilter())
        layer->setFilters({pressedFilter()});
    else
        layer->setFilters({});
}

void LaunchpadCell::setBadge(BadgeRef picture, const cg::Rect& frame)
{
    if (!picture) {
        if (badge)
            badge->removeFromSuperlayer();
        badge.reset();
        badgePicture.reset();
        badgeStandIn.reset();
        return;
    }
    const bool isNew = !badge;
    if (isNew) {
        badge = plainLayer();
        // Names may be added to the root after the badge; the raised z position keeps it in front
        // of them whatever the sublayer order.
        badge->setZPosition(1);
    }
    if (picture != badgePicture || badgeStandIn) {
        badge->setContents(ns::Any::of(picture->surface()));
        badge->setContentsScale(picture->scale());
        badgePicture = std::move(picture);
        badgeStandIn.reset();
    }
    badge->setFrame(frame);
    badgeFrame = frame;
    const auto* face = art ? art->faceLayer() : nullptr;
    // The badge is a sibling of the face, not its child, so it has to follow the face's hidden
    // state by hand.
    badge->setHidden(face && *face && (*face)->isHidden());
    if (isNew)
        root->addSublayer(badge);
}

void LaunchpadCell::standInBadge(const BadgeRef& picture)
{
    if (!badge || !badgePicture || !picture || picture == badgePicture)
        return;
    const cg::Rect n = picture->capsule();
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes,
    // before the divisions below.
    if (!(n.width() > 0) || !(n.height() > 0))
        return;
    const cg::Rect old = badgePicture->capsule();
    const cg::Rect c{old.minX() + badgeFrame.minX(), old.minY() + badgeFrame.minY(), old.width(), old.height()};
    const cg::Size s = picture->size();
    const double fx = c.width() / n.width(), fy = c.height() / n.height();
    // Take a current capsule at x 100, 20 wide, and a new picture 48 wide whose capsule starts at
    // 4 and is 40 wide. The factor is 0.5, so the layer sits at 98 and is 24 wide, and its capsule
    // again covers 100 to 120.
    badge->setFrame({c.minX() - fx * n.minX(), c.minY() - fy * n.minY(), fx * s.width, fy * s.height});
    badge->setContents(ns::Any::of(picture->surface()));
    badge->setContentsScale(picture->scale());
    badgeStandIn = picture;
}

// Gives the capsule's rectangle in the root's space as it would be under the transform, using only
// its scale and translation terms; rotation is not accounted for.
std::optional<cg::Rect> LaunchpadCell::badgeInkFrame(const ca::Transform3D& transform) const
{
    const BadgeRef& picture = badgeStandIn ? badgeStandIn : badgePicture;
    if (!badge || !picture)
        return std::nullopt;
    const cg::Size s = picture->size();
    if (!(s.width > 0) || !(s.height > 0))
        return std::nullopt;
    const cg::Rect k = picture->capsule();
    const double w = badge->bounds().width() * transform.m11;
    const double h = badge->bounds().height() * transform.m22;
    // A layer 24 wide at position 110 with a middle anchor and no transform starts at 98. With a
    // 48 wide picture and a capsule from 4, the result begins at 100.
    const double x = badge->position().x + transform.m41 - badge->anchorPoint().x * w;
    const double y = badge->position().y + transform.m42 - badge->anchorPoint().y * h;
    return cg::Rect{x + w / s.width * k.minX(), y + h / s.height * k.minY(), w / s.width * k.width(),
                    h / s.height * k.height()};
}

void LaunchpadCell::clearDecorations()
{
    if (plate)
        plate->removeFromSuperlayer();
    plate.reset();
    removeBand();
    // The loop walks its own copy of the list, as each removal changes the root's sublayers. Only
    // direct children are looked at, so a plate inside a folder face is not reached.
    const auto sublayers = root->sublayers();
    for (const auto& layer : sublayers)
        if (!layer->compositingFilter().isEmpty() || startsWith(layer->name(), "corvane.SBIconFolderImage."))
            layer->removeFromSuperlayer();
}

void LaunchpadCell::removeBand()
{
    if (band)
        band->removeFromSuperlayer();
    band.reset();
    // Forgotten along with the band, so an equal look is not taken as already applied to the next
    // one.
    bandLook.reset();
}

int LaunchpadCell::layerCount() const
{
    // Starts at 1 for the root: a cell with a plain icon, a name and a badge counts 4. The dot is
    // counted apart because it has sublayers of its own.
    int n = 1;
    for (const auto* layer : {&plate, &band, &name, &badge})
        if (*layer)
            ++n;
    if (dot)
        n += 1 + int(dot->sublayers().size());
    if (art) {
        if (const auto* face = art->faceLayer())
            n += *face ? (*face)->layerCount() : 0;
        else
            n += glass ? glass->layerCount() : 1;
    }
    return n;
}

} // namespace corvane
