// Cell glass: an app's icon on the grid as a glass tree masked by its glass art or live surface,
// the fall-back to a plain picture, glass following a change of look, and the glass minis of
// folder faces. Glass trees of one page share one backdrop capture through their group name.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>

namespace corvane {

namespace {

// The glass's own root stands in the cell as its icon art.
void install(LaunchpadCell& cell, const std::shared_ptr<IconGlass>& glass)
{
    cell.setArt(LaunchpadCell::Art::icon(glass->layer()), glass->layer(), glass);
}

// Sets everything but the mask; each caller shows its own mask afterwards, because the source
// differs between cells, minis and loose glass.
void dress(IconGlass& glass, const IconGlassLook& look, const IconGlassRecipe& recipe, const cg::Rect& frame, double scale)
{
    glass.apply(recipe);
    glass.setBlend(look.blend());
    glass.place(frame, scale);
}

} // namespace

// More than a question: a key that has to wait is also noted in relayoutFlight.waiting. It waits
// while the time is before the hold's end plus the slack; a key without a hold never waits.
bool LaunchpadCellsView::waitsForRelayout(const std::string& key)
{
    const auto hold = relayoutFlight.holds.find(key);
    if (hold == relayoutFlight.holds.end() || !(ca::currentMediaTime() < hold->second + relayoutSlack))
        return false;
    relayoutFlight.waiting.insert(key);
    return true;
}

void LaunchpadCellsView::refreshGlass(const ns::URL& app, const std::shared_ptr<LaunchpadCell>& cell)
{
    dispatch::assertMain();
    if (waitsForRelayout(cell->key))
        return;
    // A grid that shows no icons keeps its cells bare.
    if (!parts_.contains(Parts::icons))
        return;
    const auto frame = slotFrame(cell->slot);
    // Without a slot frame there is no icon box to place glass in, so only the picture is brought
    // up to date.
    if (!frame) {
        cell->setPicture(picture(app));
        return;
    }
    placeGlass(app, cell, iconBox(*frame));
}

// Picks the best art available, in this order: glass already in the cell is updated, new glass is
// made, and failing both the plain picture is shown. A live surface goes before the app's glass
// art as the mask.
void LaunchpadCellsView::placeGlass(const ns::URL& app, const std::shared_ptr<LaunchpadCell>& cell, const cg::Rect& box)
{
    const auto art = icons_->glass(app);
    const auto surface = live.find(app.path());
    const bool isLive = surface != live.end() && surface->second;
    // Without glass art a live tile still takes the glass of the look in force.
    const std::optional<IconGlassLook> look = art ? std::optional(art->look()) : icons_->glassLook();
    if (look && (art || isLive)) {
        // The outer condition guarantees one of the two: when the tile is not live, the art is
        // there.
        const ns::Any source = isLive ? ns::Any::of(surface->second) : ns::Any::of(art->mask());
        const IconGlassRecipe recipe = icons_->glassRecipe(*look, scale);
        // Existing glass is changed in place, which keeps its layers in the cell. The box plays no
        // part on this path.
        if (cell->glass) {
            cell->applyGlass(*look, source, recipe);
            return;
        }
        // Without the private glass pieces the cell keeps (or gets) its plain picture below.
        if (auto glass = IconGlass::make(glassGroup(cell->slot))) {
            dress(*glass, *look, recipe, box, scale);
            glass->showMask(source, false);
            install(*cell, glass);
            return;
        }
    }
    // A cell with glass, with no art or with a folder face needs a new icon layer; a cell that
    // already shows a plain icon only needs new contents.
    if (cell->glass || !cell->art || cell->art->faceLayer())
        cell->makeIcon(picture(app), box, scale);
    else
        cell->setPicture(picture(app));
}

// Gives glass to an app's cell that has none, with a mask chosen by the caller. It returns false
// and leaves the cell as it was when glass is already there, the slot holds no app, no look is in
// force, there is no art layer to measure, or the glass cannot be made.
bool LaunchpadCellsView::freshGlass(const std::shared_ptr<LaunchpadCell>& cell, ns::Any source)
{
    dispatch::assertMain();
    if (cell->glass || cell->slot < 0 || std::size_t(cell->slot) >= contents.size())
        return false;
    const auto& content = contents[std::size_t(cell->slot)];
    if (!content || !content->asApp())
        return false;
    const auto& look = icons_->glassLook();
    if (!look)
        return false;
    const auto layer = cell->art ? cell->art->layer() : nullptr;
    if (!layer)
        return false;
    auto glass = IconGlass::make(glassGroup(cell->slot));
    if (!glass)
        return false;
    // The new glass takes the frame of the art it replaces, so the icon does not shift.
    dress(*glass, *look, icons_->glassRecipe(*look, scale), layer->frame(), scale);
    glass->showMask(std::move(source), false);
    install(*cell, glass);
    return true;
}

void LaunchpadCellsView::restyleGlass()
{
    dispatch::assertMain();
    ca::ActionsOff off;
    for (const auto& [key, cell] : made) {
        if (!cell->glass || cell->slot < 0 || std::size_t(cell->slot) >= contents.size())
            continue;
        const auto& content = contents[std::size_t(cell->slot)];
        if (!content || !content->asApp())
            continue;
        // Blend and mask stay; only the recipe follows the look.
        if (const auto art = icons_->glass(content->asApp()->url))
            cell->glass->apply(icons_->glassRecipe(art->look(), scale));
    }
    // No path set means every folder face: minis are built anew for the look, not given a new
    // recipe.
    refreshGlassMinis(std::nullopt);
}

// Rebuilds the glass minis of faces that show at least one of the given apps. Without a set all
// faces qualify, while an empty set matches none. With only app B in the set, a folder showing A
// and C is skipped.
void LaunchpadCellsView::refreshGlassMinis(const std::optional<std::set<std::string>>& paths)
{
    if (!placement)
        return;
    for (const auto& [key, cell] : made) {
        if (!cell->art || cell->slot < 0 || std::size_t(cell->slot) >= contents.size())
            continue;
        const auto* faceRef = cell->art->faceLayer();
        // A face in mid-slide is passed over and keeps the minis it has.
        if (!faceRef || !*faceRef || (*faceRef)->isSliding())
            continue;
        const auto& content = contents[std::size_t(cell->slot)];
        const auto* folder = content ? content->asFolder() : nullptr;
        if (!folder)
            continue;
        const auto& face = *faceRef;
        const auto shown = shownMinis(*folder);
        if (paths && std::none_of(shown.begin(), shown.end(), [&](const ns::URL& app) { return paths->count(app.path()); }))
            continue;
        // Stays empty when glass minis are off, the face has no glass or one app lacks art; the
        // face is then told to show none.
        std::optional<FolderFaceLayer::Layers> minis;
        if (glassMinis_ && face->glass())
            minis = glassMinis(shown, folder->id, *placement);
        face->setGlassMinis(std::move(minis));
        // The layers are new, so places hidden for icons still in flight have to be hidden again.
        applyHolds(face, *folder, *placement);
    }
}

// Builds all the minis or none. The result keeps the order of the apps, so entry 2 belongs at
// place 2, and apps beyond the number of places are left out. The group name carries the folder's
// identifier, so minis of one folder share a group.
std::optional<FolderFaceLayer::Layers> LaunchpadCellsView::glassMinis(const std::vector<ns::URL>& apps,
                                                                      const std::string& folder,
                                                                      const FolderFacePlacement& facePlacement)
{
    FolderFaceLayer::Layers out;
    const std::size_t count = std::min<std::size_t>(apps.size(), FolderFacePlacement::count);
    for (std::size_t i = 0; i < count; ++i) {
        // One app without glass art leaves the whole face to its drawn picture.
        const auto art = icons_->glass(apps[i]);
        if (!art)
            return std::nullopt;
        auto glass = IconGlass::make("corvane.minis." + folder);
        if (!glass)
            return std::nullopt;
        dress(*glass, art->look(), icons_->glassRecipe(art->look(), scale), facePlacement.miniRect(long(i)), scale);
        // The live surface comes first, then the art's mini mask, then its full mask. The flag is
        // true for the surface and the full mask, though a cell's own glass shows the same two
        // with false.
        if (auto surface = live.find(apps[i].path()); surface != live.end() && surface->second)
            glass->showMask(ns::Any::of(surface->second), true);
        else if (art->mini())
            glass->showMask(ns::Any::of(art->mini()), false);
        else
            glass->showMask(ns::Any::of(art->mask()), true);
        // Callers get only the layer and no glass object to apply a recipe to, which is why a
        // change of look goes through a rebuild.
        out.push_back(glass->layer());
    }
    return out;
}

// Makes loose glass that joins no group and is not put into a cell. Its frame starts at zero and
// its scale is the caller's, not the grid's. An app without glass art gives null, even when it has
// a live surface.
std::shared_ptr<IconGlass> LaunchpadCellsView::glass(const ns::URL& app, ns::Any source, cg::Size size, double glassScale)
{
    dispatch::assertMain();
    const auto art = icons_->glass(app);
    if (!art)
        return nullptr;
    auto glass = IconGlass::make(std::nullopt);
    if (!glass)
        return nullptr;
    dress(*glass, art->look(), icons_->glassRecipe(art->look(), glassScale), {0, 0, size.width, size.height}, glassScale);
    // An empty source leaves the choice to this method; a given one is used even when a live
    // surface exists.
    if (source.isEmpty()) {
        if (auto surface = live.find(app.path()); surface != live.end() && surface->second)
            source = ns::Any::of(surface->second);
        else
            source = ns::Any::of(art->mask());
    }
    glass->showMask(std::move(source), false);
    return glass;
}

// Counts mini layers, not faces: a folder with four glass minis adds four.
long LaunchpadCellsView::glassMiniCount() const
{
    long count = 0;
    for (const auto& [key, cell] : made)
        if (cell->art)
            if (const auto* face = cell->art->faceLayer(); face && *face)
                count += long((*face)->glassMinis().size());
    return count;
}

// Counts cells with glass of their own; the minis in folder faces are not part of it.
long LaunchpadCellsView::glassCellCount() const
{
    return long(std::count_if(made.begin(), made.end(), [](const auto& entry) { return entry.second->glass != nullptr; }));
}

// Goes straight to placing the art in the given box, without the relayout wait and the icons check
// that refreshGlass makes first.
void LaunchpadCellsView::showAppArt(const Content::App& app, const std::shared_ptr<LaunchpadCell>& cell, const cg::Rect& box)
{
    placeGlass(app.url, cell, box);
}

} // namespace corvane
