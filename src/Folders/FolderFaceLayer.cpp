/*
 * Builds and updates the layers of one folder's face: a plate at the root, the picture of the
 * minis on it, and optionally separate glass minis in place of the picture and a dark shade on
 * top. make() sets up plate and picture, and the other methods change them in place on the main
 * thread. A page turn moves the old and new content into a temporary clipped strip; finishSlide()
 * puts the new content back into the ordinary layers, whether the turn ran out or was cut short.
 */
#include "Folders/FolderFaceLayer.h"

#include "Icons/GlassLayers.h"

#include "Dispatch/Dispatch.h"
#include "Platform/GlassRelease.h"
#include "Platform/Tuning.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

std::shared_ptr<ca::Layer> plainLayer()
{
    auto layer = ca::Layer::make();
    layer->setActions(FolderFaceLayer::noActions());
    return layer;
}

// A null image becomes an empty value, which clears a layer's contents.
ns::Any contentsOf(const std::shared_ptr<cg::Image>& image)
{
    return image ? ns::Any::of(image) : ns::Any();
}

cg::Rect moved(const cg::Rect& r, double dx, double dy)
{
    return {r.minX() + dx, r.minY() + dy, r.width(), r.height()};
}

// Counts the layer itself and everything below it. Masks are not sublayers, so they are left out.
int countLayers(const ca::Layer& layer)
{
    int n = 1;
    for (const auto& sub : layer.sublayers())
        n += countLayers(*sub);
    return n;
}

} // namespace

double FolderFaceLayer::turnDuration()
{
    static const Tuning::Kept duration("folderFaceTurn", 0.4, {0.01, 10});
    return duration.get();
}

// Layers without a view animate changes of these properties by themselves. Switching the actions
// off on each layer also covers changes made outside an ActionsOff scope.
const ca::Actions& FolderFaceLayer::noActions()
{
    static const ca::Actions actions =
        GlassLayers::actionsOff({"position", "bounds", "frame", "contents", "opacity", "hidden", "sublayers", "onOrderIn",
                                 "onOrderOut", "transform", "backgroundColor", "cornerRadius"});
    return actions;
}

const ca::ColorRef& FolderFaceLayer::black()
{
    static const ca::ColorRef color = cg::Color::srgb(0, 0, 0, 1);
    return color;
}

std::shared_ptr<FolderFaceLayer> FolderFaceLayer::make(const FolderFacePlacement& placement, bool glass,
                                                       std::optional<std::string> group,
                                                       std::shared_ptr<cg::Image> picture, const cg::Rect& box,
                                                       double scale)
{
    dispatch::assertMain();
    auto face = std::make_shared<FolderFaceLayer>();
    face->corner_ = placement.corner();
    if (glass)
        face->glass_ = PlateGlass::make(std::move(group), PlateGlassRecipe::Kind::plate, false, currentGlassRelease());
    // The plate's own layer is the root when there is glass, and a plain layer otherwise; the code
    // below treats both alike.
    face->root_ = face->glass_ ? face->glass_->layer() : plainLayer();
    // In step with the grid's own motions, never as an implicit action.
    ca::ActionsOff off;
    face->picture_ = plainLayer();
    face->picture_->setContentsScale(scale);
    face->picture_->setFrame(placement.gridRect());
    face->picture_->setContents(contentsOf(picture));
    face->place(box, placement, scale);
    face->root_->addSublayer(face->picture_);
    return face;
}

FolderFaceLayer::~FolderFaceLayer()
{
    dispatch::assertMain();
}

void FolderFaceLayer::place(const cg::Rect& box, const FolderFacePlacement& placement, double scale)
{
    dispatch::assertMain();
    // Whole pixels from the box's edge, halved toward zero, so the plate sits on the pixel grid.
    const double inset = double((placement.boxPixels - placement.platePixels) / 2) / scale;
    // With a box of 101 pixels, a plate of 80 and a scale of 2, the inset is 10 pixels or 5 points
    // and the side 40 points.
    const double side = double(placement.platePixels) / scale;
    const cg::Rect plate{box.minX() + inset, box.minY() + inset, side, side};
    if (glass_)
        glass_->place(plate, corner_, scale);
    else
        root_->setFrame(plate);
}

void FolderFaceLayer::setGlassGroup(const std::optional<std::string>& group)
{
    dispatch::assertMain();
    if (glass_)
        glass_->regroup(group);
}

void FolderFaceLayer::setShade(std::optional<double> brightness)
{
    dispatch::assertMain();
    if (!brightness) {
        if (shade_)
            shade_->removeFromSuperlayer();
        shade_.reset();
        return;
    }
    // The shade is added only once, as the topmost sublayer. Glass minis and a turning strip are
    // inserted relative to the picture, so they stay beneath it.
    const bool made = !shade_;
    if (made)
        shade_ = ca::Layer::make();
    shade_->setActions(noActions());
    shade_->setFrame(root_->bounds());
    shade_->setBackgroundColor(black());
    shade_->setCornerRadius(corner_);
    shade_->setCornerCurve("continuous");
    // A brightness that is not a number leaves the face as it is.
    const double opacity = std::isnan(*brightness) ? 0 : std::clamp(1 - *brightness, 0.0, 1.0);
    // Brightness 0.7 gives opacity 0.3; values above 1 give no shade and values below 0 a fully
    // black one. The test for not-a-number is needed because clamp would pass it through.
    shade_->setOpacity(float(opacity));
    if (made)
        root_->addSublayer(shade_);
}

void FolderFaceLayer::setGlassMinis(std::optional<Layers> minis)
{
    dispatch::assertMain();
    ca::ActionsOff off;
    for (const auto& mini : glassMinis_)
        mini->removeFromSuperlayer();
    // No list and an empty list differ: without a list the picture is shown, while an empty one
    // hides it and puts nothing in its place.
    const bool given = minis.has_value();
    glassMinis_ = given ? std::move(*minis) : Layers{};
    std::shared_ptr<ca::Layer> below = picture_;
    for (std::size_t i = 0; i < glassMinis_.size(); ++i) {
        const auto& mini = glassMinis_[i];
        // Slots held earlier apply to the new minis as well, by their index in the list.
        mini->setHidden(held_.count(long(i)) != 0);
        // Above the picture, in list order.
        root_->insertSublayerAbove(mini, below);
        below = mini;
    }
    picture_->setHidden(given);
}

void FolderFaceLayer::hold(const std::set<long>& slots, const FolderFacePlacement& placement)
{
    dispatch::assertMain();
    if (slots == held_)
        return;
    held_ = slots;
    ca::ActionsOff off;
    // Glass minis are siblings of the picture, which its mask does not reach, so they are hidden
    // one by one.
    for (std::size_t i = 0; i < glassMinis_.size(); ++i)
        glassMinis_[i]->setHidden(held_.count(long(i)) != 0);
    if (held_.empty()) {
        picture_->setMask(nullptr);
        return;
    }
    // The picture shows only where the mask is opaque. The mask gets a square for each slot that
    // is not held, which leaves held slots blank; the colour of the squares does not matter, only
    // that they are opaque.
    auto mask = plainLayer();
    mask->setFrame(picture_->bounds());
    const cg::Point origin = placement.gridRect().origin;
    for (long slot = 0; slot < FolderFacePlacement::count; ++slot) {
        if (held_.count(slot))
            continue;
        auto square = plainLayer();
        square->setBackgroundColor(black());
        // Mini rectangles are measured from the plate, the mask from the picture. With the grid at
        // (6, 6), a mini at (26, 6) gets its square at (20, 0).
        square->setFrame(moved(placement.miniRect(slot), -origin.x, -origin.y));
        mask->addSublayer(square);
    }
    picture_->setMask(mask);
}

void FolderFaceLayer::setHidden(bool hidden)
{
    dispatch::assertMain();
    if (root_->isHidden() != hidden)
        root_->setHidden(hidden);
}

void FolderFaceLayer::slide(std::shared_ptr<cg::Image> to, std::optional<Layers> minis, bool forward, double duration,
                            std::function<void()> done)
{
    dispatch::assertMain();
    // Lands a turn still running, so that the picture and minis read below are those of the page
    // it was turning to.
    finishSlide();
    const double w = root_->bounds().width();
    const double h = root_->bounds().height();
    const cg::Rect pictureFrame = picture_->frame();

    ca::ActionsOff off;
    auto clip = plainLayer();
    clip->setFrame({0, 0, w, h});
    clip->setCornerRadius(corner_);
    clip->setCornerCurve("continuous");
    clip->setMasksToBounds(true);

    auto strip = plainLayer();
    // With the anchor in the corner, position.x is the strip's left edge.
    strip->setAnchorPoint({0, 0});
    strip->setBounds({0, 0, 2 * w, h});

    const auto makePane = [&](double offset, ns::Any content, const Layers& paneMinis) {
        auto pane = plainLayer();
        pane->setContentsScale(picture_->contentsScale());
        pane->setFrame(moved(pictureFrame, offset, 0));
        if (!paneMinis.empty()) {
            for (const auto& mini : paneMinis) {
                mini->removeFromSuperlayer();
                // Minis come in the plate's coordinates and become children of a pane that starts
                // at the picture's origin. finishSlide() adds the same offset back.
                mini->setFrame(moved(mini->frame(), -pictureFrame.minX(), -pictureFrame.minY()));
                pane->addSublayer(mini);
            }
        } else {
            pane->setContents(std::move(content));
        }
        strip->addSublayer(pane);
    };
    // Going forward, the old page is at 0 and the new one at w, and the strip moves from 0 to -w.
    // Going back, the two are swapped and it moves from -w to 0. Either way the old page is in
    // view first.
    makePane(forward ? 0 : w, picture_->isHidden() ? ns::Any() : picture_->contents(), glassMinis_);
    makePane(forward ? w : 0, contentsOf(to), minis.value_or(Layers{}));
    // The outgoing minis now belong to their pane and leave with the clip.
    glassMinis_.clear();
    clip->addSublayer(strip);

    root_->insertSublayerAbove(clip, picture_);
    picture_->setHidden(true);
    const double end = forward ? -w : 0;
    // The final position is set at once and the animation only plays over it, so the strip does
    // not jump back when the animation ends.
    strip->setPosition({end, 0});
    auto turn = ca::BasicAnimation::make("position.x");
    turn->setFromValue(ns::Any(forward ? 0.0 : -w));
    turn->setToValue(ns::Any(end));
    turn->setDuration(duration);
    turn->setTimingFunction(ca::MediaTimingFunction::easeInEaseOut());
    strip->add(turn, slideKey);

    turn_ = Turn{clip, std::move(to), std::move(minis)};
    std::weak_ptr<FolderFaceLayer> weak = weak_from_this();
    std::weak_ptr<ca::Layer> started = clip;
    // The clip identifies the turn. If another slide() or a finishSlide() ended this one early,
    // the clip no longer matches, and neither the landing nor done is run. The weak pointers keep
    // a discarded face from living on until the timer fires.
    dispatch::main().asyncAfter(duration, [weak, started, done = std::move(done)] {
        const auto face = weak.lock();
        if (!face || !face->turn_ || face->turn_->clip != started.lock())
            return;
        face->finishSlide();
        if (done)
            done();
    });
}

void FolderFaceLayer::finishSlide()
{
    dispatch::assertMain();
    if (!turn_)
        return;
    // Taken out before anything else, so the timer of this turn finds nothing left to finish.
    Turn turn = std::move(*turn_);
    turn_.reset();
    ca::ActionsOff off;
    const cg::Rect pictureFrame = picture_->frame();
    // Set even when minis will cover for the picture, so that dropping them later shows the right
    // page.
    picture_->setContents(contentsOf(turn.image));
    if (turn.minis) {
        for (const auto& mini : *turn.minis) {
            mini->removeFromSuperlayer();
            mini->setFrame(moved(mini->frame(), pictureFrame.minX(), pictureFrame.minY()));
        }
        // This also applies the held slots and keeps the picture hidden.
        setGlassMinis(std::move(turn.minis));
    } else {
        picture_->setHidden(false);
    }
    turn.clip->removeFromSuperlayer();
}

std::shared_ptr<ca::Layer> FolderFaceLayer::slidingLayer() const
{
    if (!turn_ || turn_->clip->sublayers().empty())
        return nullptr;
    // The strip is the clip's only sublayer.
    return turn_->clip->sublayers().front();
}

int FolderFaceLayer::layerCount() const
{
    return countLayers(*root_);
}

} // namespace corvane
