// Making a folder: when a carried app is dropped on another app, the reflow that follows does
// not shrink the target away. Its icon art leaves the cell, stays on screen and springs down
// into its mini place on the new folder's face while the face grows in from the glow's size;
// once the spring has settled and the face is drawn with the new mini, the flying art goes.

#include "Cells/CellReflow.h"
#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Names/NameFade.h"
#include "Names/NameRoll.h"
#include "Platform/DisplayOptions.h"
#include "Platform/LetterRoll.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/SpringAnimation.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

namespace {

// Carries a drop through four steps that share folderMadeNext, arrivingArt and flyingMinis.
// prepareFolderMade records the motion while the target still has its own cell, and folderMadeArt
// later strips that cell of its art and lets the rest fade. makeFolder needs the folder's cell and
// face in place: it hides the new mini, puts the art into the folder's cell and starts the
// springs. finishFolderMade swaps the art for the mini, unless a newer flight to the same folder
// has replaced it.
constexpr const char* growKey = "corvane.folderMade.grow";
constexpr const char* fadeKey = "corvane.folderMade.fade";
constexpr const char* flightKey = "corvane.folderMade";
constexpr const char* wholeKey = "corvane.folderMade.whole";
// The departing target outlives its name fade by this much.
constexpr double leaveSlack = 0.05;

// Only the animation is made here; the layer's own value is the caller's to set. With the
// backwards fill the start value already shows before the animation begins, and after its end the
// layer shows its own value, so that value should equal the end value.
std::shared_ptr<ca::BasicAnimation> eased(const std::string& keyPath, ns::Any from, ns::Any to, double duration)
{
    auto animation = ca::BasicAnimation::make(keyPath);
    animation->setFromValue(std::move(from));
    animation->setToValue(std::move(to));
    animation->setDuration(duration);
    animation->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
    animation->setFillMode(ca::FillMode::backwards);
    return animation;
}

// Rolls a made folder's name in letter by letter on a turn of its own; when the roll is over
// and nothing newer touched the name, it settles as shown, without the roll's blur.
void rollIn(const std::shared_ptr<ca::Layer>& name)
{
    const long turn = NameFade::bumpTurn(*name);
    // Opacity and transform are put at rest first, so the roll starts from a fully shown name
    // whatever an earlier motion left behind.
    name->setOpacity(1);
    name->setTransform(ca::Transform3D::identity());
    const double rolls = LetterRoll::play(*name, true, 0, 13, 1, NameRoll::key, NameRoll::blurKeyPath);
    // A negative length counts as no wait. The name is held weakly, so a name that goes during the
    // roll is not kept alive by the callback.
    NameRoll::after(std::max(rolls, 0.0), [weak = std::weak_ptr<ca::Layer>(name), turn] {
        NameRoll::resetIfTurn(weak, turn);
    });
}

// Trilinear filtering keeps art clean when it is drawn far below its own size, and the negative
// bias leans to the sharper level. The descent follows sublayers that have contents and stops at
// one without.
void smoothMinification(ca::Layer& layer)
{
    layer.setMinificationFilter("trilinear");
    layer.setMinificationFilterBias(-0.5f);
    for (const auto& sub : layer.sublayers())
        if (!sub->contents().isEmpty())
            smoothMinification(*sub);
}

} // namespace

// Decides whether the coming reflow may use this motion. It arms only with motion allowed, a
// placement, a grid, and a target cell on the current page that shows an icon. Otherwise
// folderMadeNext stays empty. A glow taken from the target either travels with the armed motion or
// is removed here, so it cannot stay behind on screen.
void LaunchpadCellsView::prepareFolderMade(const std::string& folder, const std::string& target, double stiffness,
                                           double damping)
{
    dispatch::assertMain();
    std::shared_ptr<DropGlow> taken;
    // A glow on some other key is left with the view.
    if (glow && glow->key == target)
        taken = std::exchange(glow, nullptr);
    // A motion armed earlier and not yet used still owns its glow; resetting it alone would drop
    // the last handle to that glow without taking it off the screen.
    if (folderMadeNext && folderMadeNext->glow)
        folderMadeNext->glow->remove();
    folderMadeNext.reset();

    const auto cell = made.find(target);
    bool arms = !DisplayOptions::currentReduceMotion() && cell != made.end() && placement && grid;
    if (arms) {
        // The range is half open: for a page of slots 20 to 40, slot 20 arms and slot 40 does not.
        const auto range = grid->range(page, long(contents.size()));
        const long slot = cell->second->slot;
        arms = slot >= range.lowerBound && slot < range.upperBound && cell->second->art &&
               cell->second->art->iconLayer();
    }
    if (arms)
        folderMadeNext = FolderMade{folder, target, stiffness, damping, std::move(taken)};
    else if (taken)
        taken->remove();
}

// Both empty returns come before the first change, so a refused cell is untouched. Past them the
// cell is stripped for good: its art belongs to the result and its badge is gone.
std::optional<LaunchpadCellsView::FolderMadeArt> LaunchpadCellsView::folderMadeArt(
    const FolderMade& folderMade, const std::shared_ptr<LaunchpadCell>& cell)
{
    const auto frame = slotFrame(cell->slot);
    if (!frame || !cell->art)
        return std::nullopt;
    const auto art = cell->art->layer();
    if (!art)
        return std::nullopt;
    // The presentation layers tell what is on screen in mid-animation; the model values stand in
    // when there are none. Without this a target caught while moving or fading would jump.
    const auto shownArt = art->presentation();
    const auto shownRoot = cell->root->presentation();
    const float opacity = (shownArt ? *shownArt : *art).opacity();
    const cg::Point from = (shownRoot ? *shownRoot : *cell->root).position();

    const double fade = DropGlow::duration();
    // The glow's plate fades and leaves by itself; the target's art and names are this
    // motion's own.
    if (folderMade.glow)
        folderMade.glow->show(false, true);
    NameFade::fade(DropGlow::nameLayers(*cell), true, NameFade::Ease{fade});
    if (cell->badge)
        cell->badge->removeFromSuperlayer();
    cell->badge.reset();
    cell->badgePicture.reset();
    cell->badgeStandIn.reset();
    auto layer = cell->takeArt();

    // The cell stays in leaving until its name has faded. The callback holds the cell strongly, so
    // the address used as key stays valid, but the view only weakly.
    leaving[cell.get()] = cell;
    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    dispatch::main().asyncAfter(fade + leaveSlack, [weak, cell] {
        if (auto view = weak.lock())
            view->finishLeaving(cell);
    });
    // The box is the icon's place in the old slot; makeFolder needs it to shift the art into the
    // new one.
    return FolderMadeArt{std::move(layer), iconBox(*frame), opacity, from, cell};
}

// Every early return comes before the first layer change, so a folder that lacks its cell, face,
// frame or the target among its minis is left as the reflow made it.
void LaunchpadCellsView::makeFolder(const FolderMade& folderMade, const FolderMadeArt& art)
{
    const auto found = made.find(folderMade.folder);
    if (found == made.end() || !found->second->art || !found->second->art->faceLayer() || !placement)
        return;
    const auto cell = found->second;
    const auto face = *cell->art->faceLayer();
    const Content* held = content(cell->slot);
    const LaunchpadFolder* folder = held ? held->asFolder() : nullptr;
    const auto frame = slotFrame(cell->slot);
    if (!folder || !frame)
        return;
    const auto minis = folder->minis();
    const auto at = std::find_if(minis.begin(), minis.end(), [&](const ns::URL& url) { return url.path() == folderMade.target; });
    if (at == minis.end())
        return;
    const long index = long(at - minis.begin());
    const cg::Point origin = frame->origin;
    const double now = ca::currentMediaTime();
    const double fade = DropGlow::duration();

    ca::ActionsOff off;
    // The folder's cell must not also fade and grow as a new cell of the reflow, since its face
    // has its own entrance below.
    cell->root->removeAnimation("reflow.fade");
    cell->root->removeAnimation("reflow.grow");
    cell->root->setOpacity(1);
    // Both cells slide from the target's last shown position to the same origin, so the departing
    // name and the new folder travel together.
    slide(*cell->root, art.from, origin);
    art.cell->root->setPosition(origin);
    slide(*art.cell->root, art.from, origin);
    cell->movesUntil = now + CellReflow::duration();

    // The face grows in from the glow's size about its centre.
    const auto& faceRoot = face->root();
    const cg::Rect f = faceRoot->frame();
    const double grow = DropGlow::scale() - 1;
    // The inset is negative and so enlarges: with a glow scale of 1.2 a face 100 wide gains 10 on
    // each side and starts 120 wide.
    const cg::Rect g = f.insetBy(-grow * f.width() / 2, -grow * f.height() / 2);
    faceRoot->add(eased("transform", ns::Any::of(boxTransform(f, g, *faceRoot)), ns::Any::of(ca::Transform3D::identity()),
                        fade),
                  growKey);
    faceRoot->add(eased("opacity", ns::Any(0.0), ns::Any(1.0), fade), fadeKey);

    // The mini's rectangle is in the face's space; the offset brings it into the cell root's
    // space, where the art is inserted.
    const cg::Rect mini = placement->miniRect(index).offsetBy(f.minX(), f.minY());

    // A folder has one arriving layer at most, so an earlier one leaves before its entry is
    // overwritten.
    if (auto previous = arrivingArt.find(folder->id); previous != arrivingArt.end() && previous->second)
        previous->second->removeFromSuperlayer();
    arrivingArt[folder->id] = art.layer;
    // The hold goes on before the flight starts; otherwise the mini could show in the face while
    // its icon is still in the air.
    flyingMinis[folder->id].insert(folderMade.target);
    applyHolds(face, *folder, *placement);

    ca::Layer& layer = *art.layer;
    // Motions left from the old cell would otherwise combine with the flight.
    layer.removeAllAnimations();
    smoothMinification(layer);
    const cg::Rect icon = iconBox(*frame);
    const cg::Point p = layer.position();
    // The art keeps its offset within the icon box: if the box moves from x 10 to x 14, the layer
    // moves by 4. This comes before the transform, which is worked out from the position.
    layer.setPosition({p.x + icon.minX() - art.box.minX(), p.y + icon.minY() - art.box.minY()});
    layer.setOpacity(1);
    layer.setTransform(boxTransform(icon, mini, layer));
    cell->root->insertSublayerAbove(art.layer, faceRoot);

    auto flight = ca::SpringAnimation::make("transform");
    flight->setMass(1);
    flight->setStiffness(folderMade.stiffness);
    flight->setDamping(folderMade.damping);
    // The settling time follows from mass, stiffness and damping, so it is read only after all
    // three are set.
    const double springFor = flight->settlingDuration();
    flight->setDuration(springFor);
    flight->setFromValue(ns::Any::of(ca::Transform3D::identity()));
    flight->setToValue(ns::Any::of(layer.transform()));
    flight->setFillMode(ca::FillMode::backwards);
    layer.add(flight, flightKey);
    // Starts from the opacity the art had on screen, so a dimmed icon brightens without a jump.
    layer.add(eased("opacity", ns::Any(double(art.opacity)), ns::Any(1.0), fade), wholeKey);

    cell->movesUntil = std::max(cell->movesUntil, now + springFor);
    const double length = std::max(springFor, CellReflow::duration());
    if (length > 0 && onMoves)
        onMoves(length);

    if (cell->name)
        rollIn(cell->name);

    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    // Holding the flying layer strongly keeps its address from being reused, so the later
    // comparison with arrivingArt is sound.
    dispatch::main().asyncAfter(springFor, [weak, id = folder->id, target = folderMade.target, flying = art.layer] {
        if (auto view = weak.lock())
            view->finishFolderMade(id, target, flying);
    });
}

void LaunchpadCellsView::finishFolderMade(const std::string& folder, const std::string& target,
                                          const std::shared_ptr<ca::Layer>& flying)
{
    // Settles once the face shows the new mini, or when waiting for it has run out.
    const std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(self());
    afterFaceDrawn(folder, [weak, folder, target, flying] {
        auto view = weak.lock();
        if (!view)
            return;
        // A different layer under this folder means a newer flight, which settles by its own
        // callback.
        const auto entry = view->arrivingArt.find(folder);
        if (entry == view->arrivingArt.end() || entry->second != flying)
            return;
        ca::ActionsOff off;
        view->arrivingArt.erase(entry);
        // The mini appears and the flying art goes in one transaction, so no frame shows neither
        // of them.
        view->landMini(target);
        flying->removeFromSuperlayer();
    });
}

// Expects the layer's own position to be at the end point already. The additive spring runs from
// the difference to zero: from x 100 to x 160 it starts at -60. Each slide has its own numbered
// key, so a new one adds to those still running instead of replacing them.
void LaunchpadCellsView::slide(ca::Layer& layer, cg::Point from, cg::Point to)
{
    if (from == to)
        return;
    auto animation = CellReflow::spring("position", ns::Any::of(cg::Point{from.x - to.x, from.y - to.y}),
                                        ns::Any::of(cg::Point{0, 0}));
    animation->setAdditive(true);
    layer.add(animation, "reflow.slide." + std::to_string(++slides));
}

// Gives the transform that draws a box of the layer's parent space at another place and width,
// whatever the anchor. From x 20, width 60, to x 100, width 15, with position 50, the scale is
// 0.25 and the shift 57.5, and the left edge lands at 50 - 7.5 + 57.5 = 100. Height follows the
// width's scale, and a box without width is only moved.
ca::Transform3D LaunchpadCellsView::boxTransform(const cg::Rect& from, const cg::Rect& to, const ca::Layer& layer)
{
    const double s = from.width() > 0 ? to.width() / from.width() : 1;
    const cg::Point p = layer.position();
    return ca::Transform3D::makeScale(s, s, 1).concat(ca::Transform3D::makeTranslation(
        to.minX() + s * (p.x - from.minX()) - p.x, to.minY() + s * (p.y - from.minY()) - p.y));
}

} // namespace corvane
