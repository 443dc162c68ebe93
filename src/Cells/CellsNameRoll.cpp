// The grid's name rolls: when the name under a slot changes (the cell that takes an ungrouped
// folder's slot), its letters roll from the old name into the new one on a layer of the strip
// while the cell's own name waits hidden. One roll per key; every motion that moves, covers or
// rebuilds the cell ends it at once.

#include "Cells/LaunchpadCellsView.h"

#include "Dispatch/Dispatch.h"
#include "Names/NameFade.h"
#include "Names/NameLayers.h"
#include "Names/NameRoll.h"
#include "Platform/LetterRoll.h"
#include "QuartzCore/Transaction.h"

namespace corvane {

void LaunchpadCellsView::rollName(const std::shared_ptr<LaunchpadCell>& cell, const std::shared_ptr<ca::Layer>& oldLayer,
                                  const NameLabel& oldName)
{
    dispatch::assertMain();
    if (!grid || !cell || !cell->name || !oldLayer)
        return;
    const Content* shown = content(cell->slot);
    if (!shown)
        return;
    NameLabel newName;
    if (const auto* app = shown->asApp())
        newName = {app->name, app->isNew};
    else
        newName = {shown->asFolder()->name, false};
    if (newName.label == oldName.label)
        return;
    const auto oldCuts = NameLayers::glyphStarts(oldName.label, oldName.isNew, *grid, scale);
    const auto newCuts = NameLayers::glyphStarts(newName.label, newName.isNew, *grid, scale);
    if (oldCuts.empty() || newCuts.empty())
        return;

    const std::string key = cell->key;
    endRoll(key);
    ca::ActionsOff off;
    auto roll = NameRoll::rollLayer(*oldLayer, oldCuts, *cell->name, newCuts);
    roll->setPosition(cell->root->position());
    strip_->addSublayer(roll);
    // A new turn cancels any fade still running on the name.
    NameFade::bumpTurn(*cell->name);
    cell->name->removeAnimation("corvane.ungroup");
    cell->name->setOpacity(0);
    rolls[key] = roll;

    const double d = LetterRoll::duration({int(oldCuts.size()), int(newCuts.size())});
    if (d > 0 && onMoves)
        onMoves(d);
    std::weak_ptr<LaunchpadCellsView> weak = std::static_pointer_cast<LaunchpadCellsView>(shared_from_this());
    std::weak_ptr<ca::Layer> mine = roll;
    NameRoll::after(std::max(d, 0.0), [weak, key, mine] {
        auto view = weak.lock();
        if (!view)
            return;
        const auto found = view->rolls.find(key);
        // A later roll for the key replaced this one, or it already ended.
        if (found == view->rolls.end() || found->second != mine.lock())
            return;
        view->endRoll(key);
    });
}

void LaunchpadCellsView::endRoll(const std::string& key)
{
    const auto found = rolls.find(key);
    if (found == rolls.end())
        return;
    const auto roll = found->second;
    rolls.erase(found);
    ca::ActionsOff off;
    roll->removeFromSuperlayer();
    if (const auto cell = made.find(key); cell != made.end() && cell->second->name)
        NameFade::reset({cell->second->name});
}

} // namespace corvane
