/*
 * Puts a glass plate under a drop target's picture and animates it, together with the target's
 * icon and name, as a hover begins and ends. make() builds the plate at zero opacity inside the
 * cell's own layers; show() then drives it either way, and remove() undoes everything at once.
 * Each animation also sets the layer's model value, so interrupting one leaves a definite state.
 * The cell is held weakly, so a glow can outlive its target, and each use locks it first.
 */
#include "Cells/DropGlow.h"

#include "Cells/LaunchpadCell.h"
#include "Cells/RelayoutMove.h"
#include "Dispatch/Dispatch.h"
#include "Names/NameFade.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PrivateCA.h"
#include "Platform/Tuning.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <cmath>

namespace corvane {

namespace {

// Sets the model value and animates to it from what is shown now.
void animate(ca::Layer& layer, const std::string& keyPath, ns::Any to, const std::string& key)
{
    // Read before the model value changes, so a reversal halfway starts from what is on screen. A
    // layer without a presentation copy falls back to its model value.
    const auto shown = layer.presentation();
    auto move = ca::BasicAnimation::make(keyPath);
    move->setFromValue((shown ? *shown : layer).valueForKeyPath(keyPath));
    layer.setValueForKeyPath(keyPath, to);
    move->setToValue(std::move(to));
    move->setDuration(DropGlow::duration());
    move->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
    move->setFillMode(ca::FillMode::backwards);
    layer.add(std::move(move), key);
}

} // namespace

double DropGlow::duration()
{
    static const Tuning::Kept seconds("dropGlowDuration", 0.225, {0, 2});
    return seconds.get();
}

double DropGlow::scale()
{
    static const Tuning::Kept s("dropGlowScale", 1.2, {1, 2});
    return s.get();
}

long DropGlow::recipe()
{
    static const Tuning::Kept r("dropGlowRecipe", 0, {0, 2});
    return std::lround(r.get());
}

const GlassTone& DropGlow::tone(long recipe, bool isFolder, bool dark)
{
    // With recipe 0 in dark mode an app target gets the dark tone and a folder the light one.
    const bool darkTone = recipe == 2 || (!isFolder && recipe != 1 && dark);
    return darkTone ? GlassTone::folderDark() : GlassTone::folderLight();
}

std::shared_ptr<DropGlow> DropGlow::make(const std::shared_ptr<LaunchpadCell>& cell, bool dark, const cg::Rect& frame,
                                         double corner)
{
    dispatch::assertMain();
    if (!cell || !cell->art)
        return nullptr;
    // Art may be of the face kind yet hold no face; such a cell is treated as an app target.
    const auto* face = cell->art->faceLayer();
    const bool isFolder = face && *face;
    auto plate = RelayoutMove::glassLayer(tone(recipe(), isFolder, dark), DisplayOptions::currentReduceTransparency(), "SBIconFolderImage");
    if (!plate)
        return nullptr;

    ca::ActionsOff off;
    if (isFolder) {
        const auto& root = (*face)->root();
        plate->setFrame(root->bounds());
        // Inserting below a layer works only among siblings. If the picture sits elsewhere, the
        // plate goes to the very back of the root.
        if ((*face)->picture() && (*face)->picture()->superlayer() == root)
            root->insertSublayerBelow(plate, (*face)->picture());
        else
            root->insertSublayer(plate, 0);
    } else {
        plate->setFrame(frame);
        const auto art = cell->art->layer();
        if (art && art->superlayer() == cell->root)
            cell->root->insertSublayerBelow(plate, art);
        else
            cell->root->insertSublayer(plate, 0);
    }
    plate->setCornerRadius(corner);
    plate->setOpacity(0);
    return std::make_shared<DropGlow>(cell->key, std::move(plate), cell, isFolder);
}

DropGlow::DropGlow(std::string key, std::shared_ptr<ca::Layer> plate, std::weak_ptr<LaunchpadCell> cell, bool isFolder)
    : key(std::move(key)), plate(std::move(plate)), cell(std::move(cell)), isFolder(isFolder)
{
    dispatch::assertMain();
}

DropGlow::~DropGlow()
{
    dispatch::assertMain();
}

std::vector<std::shared_ptr<ca::Layer>> DropGlow::nameLayers(const LaunchpadCell& cell)
{
    std::vector<std::shared_ptr<ca::Layer>> layers;
    if (cell.name)
        layers.push_back(cell.name);
    if (cell.dot)
        layers.push_back(cell.dot);
    return layers;
}

void DropGlow::show(bool on, bool plateOnly)
{
    dispatch::assertMain();
    if (!plate)
        return;
    ca::ActionsOff off;
    // Core Animation ties a completion block only to animations added after it is set, so this
    // precedes the animate() calls. The block captures the plate itself, not the glow, which may
    // be gone by then.
    if (!on) {
        // A plate shown again before the fade ends stays.
        ca::Transaction::setCompletionBlock([held = plate] {
            if (held->opacity() == 0)
                held->removeFromSuperlayer();
        });
    }
    animate(*plate, "opacity", ns::Any(on ? 1.0 : 0.0), "opacity");
    if (on)
        PrivateCA::set(*plate, "enabled", ns::Any(true));
    // Hiding animates back to identity, so the plate shrinks to the target's own size while it
    // fades.
    const auto transform = on ? ca::Transform3D::makeScale(scale(), scale(), 1) : ca::Transform3D::identity();
    animate(*plate, "transform", ns::Any::of(transform), "transform");
    if (plateOnly)
        return;
    const auto target = cell.lock();
    if (!target)
        return;
    // The icon's animation is stored under its own key, "glow", so remove() can take it off
    // without disturbing others on that layer.
    if (!isFolder && target->art && target->art->iconLayer() && *target->art->iconLayer()) {
        const auto& icon = *target->art->iconLayer();
        animate(*icon, "opacity", ns::Any(on ? 0.5 : 1.0), "glow");
    }
    NameFade::fade(nameLayers(*target), on, NameFade::Ease{duration()});
}

void DropGlow::remove()
{
    dispatch::assertMain();
    ca::ActionsOff off;
    if (plate) {
        plate->removeAllAnimations();
        plate->removeFromSuperlayer();
    }
    const auto target = cell.lock();
    if (!target)
        return;
    // Folder art has no icon layer, so this is skipped for faces without asking isFolder.
    if (target->art && target->art->iconLayer() && *target->art->iconLayer()) {
        const auto& icon = *target->art->iconLayer();
        icon->removeAnimation("glow");
        // show(true) leaves 0.5 in the model, so dropping the animation alone would keep the icon
        // dimmed.
        icon->setOpacity(1);
    }
    NameFade::reset(nameLayers(*target));
}

} // namespace corvane
