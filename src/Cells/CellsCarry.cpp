// Supporting the launcher's carry: hiding the lifted cell, a free-standing copy of a cell's
// picture placed where the cell is drawn, where a slot's icon stands on any page, the drop
// glow under the cell beneath the carried item, the spring-load blink, and probes of the
// names' drawn state. Nothing here starts by itself; the launcher asks.

#include "Cells/LaunchpadCellsView.h"
#include "Cells/Shown.h"

#include "AppKit/Appearance.h"
#include "Dispatch/Dispatch.h"
#include "Icons/IconPlacement.h"
#include "Names/NameFade.h"
#include "Names/NewAppDot.h"
#include "Platform/GlassRelease.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

namespace {

// The hold lasts exactly as long as the whole blink: a leg of 0.1 s out and 0.1 s back, run twice,
// makes 0.4 s. Change the leg or the repeat count and this must follow, or the glow returns during
// the blink or stays away after it.
constexpr double springLoadHold = 0.4;
constexpr double springLoadLeg = 0.1;
constexpr const char* springLoadKey = "springLoad";

// Works from bounds, position and anchor and leaves the transform out: a 20 by 10 layer with its
// anchor at the middle and its position at (50, 40) gives the origin (40, 35), however it is
// scaled. nameProbe reports the scale separately for that reason.
cg::Rect presentedFrame(const ca::Layer& layer)
{
    const cg::Size size = layer.bounds().size;
    const cg::Point p = layer.position(), a = layer.anchorPoint();
    return {p.x - size.width * a.x, p.y - size.height * a.y, size.width, size.height};
}

bool wearsNameBlur(const std::shared_ptr<ca::Layer>& layer)
{
    return layer && NameFade::blurFilter(*layer);
}

// A folder face's plate square inside its icon box: whole pixels, halved toward zero.
struct Plate {
    cg::Rect rect;
    double corner;
};
// With a box of 135 pixels, a plate of 128 and a scale of 2, the 7 spare pixels give an inset of 3
// pixels, so 1.5 points; the side is 64 points and the corner 16.64. The division has to happen
// before the cast to double, or the inset would become 1.75.
Plate facePlate(const FolderFacePlacement& placement, double scale, cg::Point boxOrigin)
{
    const double side = double(placement.platePixels) / scale;
    const double inset = double((placement.boxPixels - placement.platePixels) / 2) / scale;
    return {{boxOrigin.x + inset, boxOrigin.y + inset, side, side}, std::min(side / 2, side * 0.26)};
}

} // namespace

// One cell at most is hidden for the carry: the earlier one is shown again before the new one is
// hidden. Passing no key just puts the lifted cell back.
void LaunchpadCellsView::setLiftedKey(std::optional<std::string> key)
{
    dispatch::assertMain();
    if (key == liftedKey)
        return;
    // Without this the hiding and showing could run as implicit fades, and the cell would be seen
    // under its carried copy.
    ca::ActionsOff off;
    if (liftedKey)
        if (const auto old = made.find(*liftedKey); old != made.end())
            old->second->root->setHidden(false);
    // Stored even when no cell is made for the key; the steps below then find nothing to hide.
    liftedKey = std::move(key);
    if (!liftedKey)
        return;
    const std::string& lifted = *liftedKey;
    endRoll(lifted);
    // Art still arriving for this key has a layer and an entry of its own, so hiding the cell's
    // root is not relied on to take it away; both go here.
    if (const auto art = arrivingArt.find(lifted); art != arrivingArt.end()) {
        art->second->removeFromSuperlayer();
        arrivingArt.erase(art);
    }
    if (const auto flying = flyingMinis.find(lifted); flying != flyingMinis.end()) {
        flyingMinis.erase(flying);
        // The folder's face shows its minis again, as no icon flies to it any more.
        if (const auto cell = made.find(lifted); cell != made.end() && cell->second->art && placement)
            if (const auto* face = cell->second->art->faceLayer(); face && *face)
                (*face)->hold({}, *placement);
    }
    if (const auto cell = made.find(lifted); cell != made.end())
        cell->second->root->setHidden(true);
}

// A made cell answers with the slot it stands at, which can differ from its place in the contents
// while it moves. Keys without a cell fall back to a search through the contents, where empty
// slots are skipped.
std::optional<long> LaunchpadCellsView::slot(const std::string& key) const
{
    if (const auto cell = made.find(key); cell != made.end())
        return cell->second->slot;
    for (std::size_t i = 0; i < contents.size(); ++i)
        if (contents[i] && contents[i]->key() == key)
            return long(i);
    return std::nullopt;
}

// The copies are placed relative to the icon box, since they will sit in a layer whose origin is
// the box's corner: with the box at (20, 10), a name at (5, 90) lands at (-15, 80). A cell without
// a name yields no copies, not even of its dot.
std::vector<std::shared_ptr<ca::Layer>> LaunchpadCellsView::nameCopies(const LaunchpadCell& cell, const cg::Rect& box) const
{
    if (!cell.name)
        return {};
    auto copy = ca::Layer::make();
    copy->setActions(LaunchpadCell::noActions());
    copy->setContentsScale(cell.name->contentsScale());
    copy->setContents(cell.name->contents());
    copy->setContentsRect(cell.name->contentsRect());
    // A blur the name wears at this moment comes along, so the copy looks like the name it
    // replaces.
    copy->setFilters(cell.name->filters());
    copy->setFrame(cell.name->frame().offsetBy(-box.minX(), -box.minY()));
    std::vector<std::shared_ptr<ca::Layer>> copies{std::move(copy)};
    if (cell.dot)
        if (auto dot = NewAppDot::layer(cell.dot->frame().offsetBy(-box.minX(), -box.minY())))
            copies.push_back(std::move(dot));
    return copies;
}

// Builds a separate layer tree and leaves the cell's own layers where they are. It gives nothing
// when the cell, grid, slot frame or content is absent, when a folder has no placement, or when an
// app has neither glass nor a picture.
std::optional<LaunchpadCellsView::CarriedPicture> LaunchpadCellsView::carriedPicture(const std::string& key)
{
    dispatch::assertMain();
    const auto found = made.find(key);
    if (found == made.end() || !grid)
        return std::nullopt;
    const auto& cell = found->second;
    const auto frame = slotFrame(cell->slot);
    const Content* held = content(cell->slot);
    if (!frame || !held)
        return std::nullopt;
    const cg::Rect box = iconBox(*frame);
    // The presentation state is read so that a cell caught in motion, or a strip in mid-scroll,
    // gives the place where it is drawn and not the place it is heading for.
    const auto root = shown(cell->root), strip = shown(strip_);
    // The root's position serves as the cell's corner, and the box is measured from it. With the
    // root at x 1500, the strip scrolled to 1440 and the box 20 in, the picture's frame starts at
    // x 80.
    const cg::Point at{root->position().x - strip->bounds().minX(), root->position().y - strip->bounds().minY()};

    ca::ActionsOff off;
    CarriedPicture carried;
    carried.frame = box.offsetBy(at.x, at.y);
    carried.layer = ca::Layer::make();
    carried.layer->setActions(LaunchpadCell::noActions());
    carried.layer->setBounds({0, 0, box.width(), box.height()});
    carried.layer->setContentsScale(scale);
    const cg::Rect bounds = carried.layer->bounds();

    if (const auto* folder = held->asFolder()) {
        if (!placement)
            return std::nullopt;
        auto face = FolderFaceLayer::make(*placement, showsGlass_, std::nullopt, faceImage(folder->id), bounds, scale);
        // The prefix keeps this request apart from the one showGlassMinis makes under the plain
        // folder id for the face on the grid.
        if (glassMinis_ && face->glass())
            face->setGlassMinis(glassMinis(shownMinis(*folder), "carried." + folder->id, *placement));
        carried.layer->addSublayer(face->root());
        // The origin is zero because artBox is measured inside the carried layer, unlike the frame
        // above.
        const Plate plate = facePlate(*placement, scale, {0, 0});
        carried.artBox = plate.rect;
        carried.corner = plate.corner;
    } else {
        const auto& app = *held->asApp();
        // The live tile, else the glass art's mask, shown through a tree of its own.
        if (const auto tree = glass(app.url, ns::Any(), bounds.size, scale)) {
            carried.layer->addSublayer(tree->layer());
            carried.artBox = IconPlacement::plate(bounds, scale, currentGlassRelease());
            carried.corner = IconPlacement::plateCorner(carried.artBox);
        } else {
            ns::Any shownPicture = picture(app.url);
            if (shownPicture.isEmpty())
                return std::nullopt;
            carried.layer->setContents(std::move(shownPicture));
            // For a box 100 wide and a ratio of 0.8 the art is 80 wide, starts 10 in from each
            // edge and has a corner of 18. setDropGlow uses the same shares, so the two outlines
            // agree.
            const double side = grid->iconArtRatio * bounds.width();
            carried.artBox = {bounds.midX() - side / 2, bounds.midY() - side / 2, side, side};
            carried.corner = side * 0.225;
        }
    }

    // The list and the layer tree hold the same layers, so a change made through nameLayers shows
    // in the carried picture.
    carried.nameLayers = nameCopies(*cell, box);
    for (const auto& copy : carried.nameLayers)
        carried.layer->addSublayer(copy);
    // Added last, so it lies above the art and the name. It is also stored under badgeKey, from
    // where it can be fetched without searching the sublayers.
    if (auto badge = badgeLayer(key, box.size, scale)) {
        carried.layer->addSublayer(badge);
        carried.layer->setValue(badgeKey, ns::Any::object(badge));
    }
    return carried;
}

// Needs no cell for the slot, as the place is computed from the grid alone. Given a page, it
// answers as if the strip rested there: with a stride of 1000, a slot on page 2 seen from page 1
// lies 1000 to the right of its place on its own page. Without one it follows the strip's drawn
// scroll.
std::optional<cg::Rect> LaunchpadCellsView::iconFrame(long slot, std::optional<long> shownPage) const
{
    if (!grid)
        return std::nullopt;
    const auto at = LaunchpadLayout::slot(slot, grid->columns, grid->rows);
    cg::Rect cell = grid->cellFrame(at.row, at.column);
    cell.origin.x += grid->pageStride() * double(at.page);
    const cg::Rect box = IconPlacement::frame(cell, *grid, scale);
    const auto strip = shown(strip_);
    const double x0 = shownPage ? grid->pageStride() * double(*shownPage) : strip->bounds().minX();
    return box.offsetBy(-x0, -strip->bounds().minY());
}

bool LaunchpadCellsView::isDarkAppearance() const
{
    const auto appearance = effectiveAppearance();
    if (!appearance)
        return false;
    const std::string dark(ns::appearancename::darkAqua);
    return appearance->bestMatch({std::string(ns::appearancename::aqua), dark}) == dark;
}

// The old glow is told to go before the new one is made. A key whose glow could not be made leaves
// none behind, so asking again with that key tries afresh instead of returning early.
void LaunchpadCellsView::setDropGlow(std::optional<std::string> key)
{
    dispatch::assertMain();
    if ((glow && key == glow->key) || (!key && !glow))
        return;
    // Announced before the glow changes, for the old one's going as well as the new one's coming.
    if (DropGlow::duration() > 0 && onMoves)
        onMoves(DropGlow::duration());
    if (glow) {
        glow->show(false, false);
        glow.reset();
    }
    if (!key)
        return;
    endRoll(*key);
    const auto found = made.find(*key);
    if (found == made.end() || !grid)
        return;
    const auto& cell = found->second;
    const auto frame = slotFrame(cell->slot);
    if (!frame)
        return;
    const cg::Rect box = iconBox(*frame);
    cg::Rect rect;
    double corner = 0;
    if (cell->art && cell->art->faceLayer() && placement) {
        // Here the box's own origin is passed, since the glow's rectangle is measured in the cell
        // and not in the box.
        const Plate plate = facePlate(*placement, scale, box.origin);
        rect = plate.rect;
        corner = plate.corner;
    } else {
        const double side = grid->iconArtRatio * box.width();
        rect = {box.midX() - side / 2, box.midY() - side / 2, side, side};
        corner = side * 0.225;
    }
    glow = DropGlow::make(cell, isDarkAppearance(), rect, corner);
    if (glow)
        glow->show(true, false);
}

// Unlike setDropGlow with no key, this calls remove on the glow and announces no movement.
void LaunchpadCellsView::removeDropGlow()
{
    dispatch::assertMain();
    if (glow)
        glow->remove();
    glow.reset();
}

void LaunchpadCellsView::springLoad(const std::string& key)
{
    dispatch::assertMain();
    const auto found = made.find(key);
    if (found == made.end() || !found->second->art)
        return;
    const auto& art = *found->second->art;
    const auto target = art.layer();
    if (!target)
        return;
    // The pointer and the shared pointer behind it can each be null, so both are tested. The name
    // test at position 0 is a prefix match.
    if (const auto* face = art.faceLayer(); face && *face) {
        const auto& sublayers = (*face)->root()->sublayers();
        const bool glowing = std::any_of(sublayers.begin(), sublayers.end(), [](const auto& layer) {
            return layer->opacity() > 0 && layer->name().rfind("corvane.SBIconFolderImage.", 0) == 0;
        });
        if (glowing)
            for (const auto& glass : (*face)->glowLayers()) {
                // Running from 0 to 0 pins the glow layer at nothing for the length of the blink.
                // The model opacity is untouched, so the glow comes back by itself when the
                // animation ends.
                auto hide = ca::BasicAnimation::make("opacity");
                hide->setFromValue(ns::Any(0.0));
                hide->setToValue(ns::Any(0.0));
                hide->setDuration(springLoadHold);
                glass->add(std::move(hide), springLoadKey);
            }
    }
    auto blink = ca::BasicAnimation::make("opacity");
    blink->setFromValue(ns::Any(1.0));
    blink->setToValue(ns::Any(0.2));
    blink->setDuration(springLoadLeg);
    blink->setAutoreverses(true);
    blink->setRepeatCount(2);
    // Adding under the same key replaces a blink that is still running, so quick repeats start
    // over instead of piling up.
    target->add(std::move(blink), springLoadKey);
}

std::optional<LaunchpadCellsView::NameProbe> LaunchpadCellsView::nameProbe(const std::string& key) const
{
    const auto found = made.find(key);
    if (found == made.end() || !found->second->name)
        return std::nullopt;
    const auto& cell = found->second;
    const auto root = shown(cell->root), strip = shown(strip_), name = shown(cell->name);
    NameProbe probe;
    // Hidden comes from the model layer, while the values below come from what is drawn.
    probe.cellHidden = cell->root->isHidden();
    probe.frame = presentedFrame(*name).offsetBy(root->position().x - strip->bounds().minX(),
                                                 root->position().y - strip->bounds().minY());
    // The name sits inside the root, so their opacities multiply: 0.5 in a root at 0.5 shows as
    // 0.25.
    probe.opacity = name->opacity() * root->opacity();
    probe.blur = name->valueForKeyPath(NameFade::blurKeyPath).number().value_or(0);
    probe.scale = name->transform().m11;
    return probe;
}

// Counts layers, not cells: a cell whose name and dot both wear the blur adds two.
long LaunchpadCellsView::blurredNameCount() const
{
    long count = 0;
    for (const auto& [key, cell] : made)
        count += long(wearsNameBlur(cell->name)) + long(wearsNameBlur(cell->dot));
    return count;
}

} // namespace corvane
