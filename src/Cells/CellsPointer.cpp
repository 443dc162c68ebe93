// The grid's hit testing and pointer input: which slot lies under a point, moving cells first,
// and how mouse events become presses, lifts, clicks and context clicks told to the host.

#include "Cells/CellClick.h"
#include "Cells/CellHit.h"
#include "Cells/LaunchpadCellsView.h"

#include "AppKit/Menu.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/Transaction.h"

#include <cmath>

namespace corvane {

namespace {

// Turns points and mouse events into slots and host calls. A press is remembered as a point and a
// key, the key so that the cell can still be found if its slot changes before the release.
// Dragging past the slop offers the cell to the host once, and if the host takes it, later events
// go to the carry until the drop. Otherwise the release may become a click, after which endPress
// lets a caught cell slide home.
bool isMoving(const LaunchpadCell& cell, double now)
{
    return cell.isPinned || now < cell.movesUntil;
}

cg::Rect presentedFrame(const ca::Layer& root)
{
    // The presentation layer has the values on screen during an animation. Without one, the model
    // frame is used.
    if (auto shown = root.presentation())
        return shown->frame();
    return root.frame();
}

// Every running slide of a cell leaves; its model position becomes where it was drawn.
void catchWhereDrawn(LaunchpadCell& cell)
{
    ca::ActionsOff off;
    // Read before the slides are removed, as they are what sets the drawn position apart from the
    // model one.
    const cg::Rect shown = presentedFrame(*cell.root);
    for (const auto& key : cell.root->animationKeys())
        if (key.starts_with("reflow.slide."))
            cell.root->removeAnimation(key);
    cell.root->setPosition(shown.origin);
    // While pinned, moveToSlot leaves the position alone and hit testing treats the cell as
    // moving. endPress releases it.
    cell.isPinned = true;
}

} // namespace

const LaunchpadCellsView::Content* LaunchpadCellsView::content(long slot) const
{
    // Negative slots, slots past the end and empty slots all give null. The pointer leads into
    // contents, so callers copy the content before handing it to the host.
    if (slot < 0 || std::size_t(slot) >= contents.size() || !contents[std::size_t(slot)])
        return nullptr;
    return &*contents[std::size_t(slot)];
}

std::optional<double> LaunchpadCellsView::textWidth(long slot) const
{
    const Content* held = content(slot);
    if (!held)
        return std::nullopt;
    const auto found = made.find(held->key());
    return found == made.end() ? std::nullopt : found->second->textWidth;
}

std::optional<long> LaunchpadCellsView::hitSlot(cg::Point p) const
{
    if (!grid)
        return std::nullopt;
    const double slop = CellHit::tileHitSlop();
    const double now = ca::currentMediaTime();
    // Moving cells are compared in strip coordinates: at offset 800, a point at x 50 lies at 850
    // on the strip. The resting cells below use p and pass the offset along.
    const cg::Point onStrip{p.x + offset_, p.y};

    // Moving cells are hit where they are drawn, and never beyond their drawn frame.
    for (const auto& [key, cell] : made) {
        if (!isMoving(*cell, now))
            continue;
        const cg::Rect shown = presentedFrame(*cell->root);
        const CellHit::Tile tile(shown, cell->textWidth, *grid, scale);
        // The slop may reach past the drawn frame, and the second test cuts it off there.
        if (tile.contains(onStrip, slop) && shown.contains(onStrip))
            return cell->slot;
    }

    const auto slot = CellHit::slot(p, *grid, offset_);
    if (!slot)
        return std::nullopt;
    // Lying within a slot's cell is not enough: the point must also fall on its tile, widened by
    // the slop.
    const CellHit::Tile tile(CellHit::cellFrame(*slot, *grid, offset_), textWidth(*slot), *grid, scale);
    if (!tile.contains(p, slop))
        return std::nullopt;
    const Content* held = content(*slot);
    if (!held)
        return std::nullopt;
    // A cell on its way elsewhere was already tested where it is drawn.
    if (auto found = made.find(held->key()); found != made.end() && isMoving(*found->second, now))
        return std::nullopt;
    return slot;
}

std::shared_ptr<ns::View> LaunchpadCellsView::hitTest(cg::Point pointInSuperview)
{
    if (isHidden() || !grid)
        return nullptr;
    // Layers and subviews never take mouse events: the grid handles them all.
    return frame().contains(pointInSuperview) ? self() : nullptr;
}

std::shared_ptr<ns::Menu> LaunchpadCellsView::menuForEvent(const ns::Event&)
{
    // No menu comes from here, as context clicks reach the host through onContextClick.
    return nullptr;
}

void LaunchpadCellsView::mouseDown(const ns::Event& e)
{
    dispatch::assertMain();
    // A control press counts as a context click only if the host listens for those. Otherwise it
    // goes on as an ordinary press, and mouseUp passes the control state to the click test.
    if ((e.modifierFlags() & ns::modifierflag::control) && onContextClick) {
        rightMouseDown(e);
        return;
    }
    const cg::Point p = convertFrom(e.locationInWindow(), nullptr);
    const auto slot = hitSlot(p);
    // The pages hear of the press first, and are told whether it missed the cells. If they take
    // it, no cell is pressed.
    if (onPagesPress && onPagesPress(p.x, p.y, e.timestamp(), !slot)) {
        pressPoint.reset();
        setPressedKey(std::nullopt);
        return;
    }
    const Content* held = slot ? content(*slot) : nullptr;
    if (!held) {
        pressPoint.reset();
        setPressedKey(std::nullopt);
        return;
    }
    const std::string key = held->key();
    // A cell still sliding is stopped under the pointer, so it doesn't move away during the press.
    if (auto found = made.find(key); found != made.end() && ca::currentMediaTime() < found->second->movesUntil)
        catchWhereDrawn(*found->second);
    pressPoint = p;
    setPressedKey(key);
}

void LaunchpadCellsView::mouseDragged(const ns::Event& e)
{
    dispatch::assertMain();
    if (isCarrying_) {
        if (onCarryMove)
            onCarryMove(e);
        return;
    }
    const cg::Point p = convertFrom(e.locationInWindow(), nullptr);
    // Told even when no cell is pressed, so a drag that began on empty space reaches the pages
    // too.
    if (onPagesDrag)
        onPagesDrag(p.x, p.y, e.timestamp());
    if (!pressPoint || !pressedKey)
        return;
    const auto found = made.find(*pressedKey);
    if (found == made.end())
        return;
    const auto cell = found->second;
    const Content* held = content(cell->slot);
    if (!held)
        return;
    const cg::Point from = *pressPoint;
    if (!CellClick::lifts(from, p, CellClick::pagePointerSlop()))
        return;
    // One lift attempt per press.
    pressPoint.reset();
    // Copied because the host may change the contents during the lift, which would leave the
    // pointer dangling.
    const Content lifted = *held;
    if (onLift && onLift(cell->slot, lifted, from, e)) {
        isCarrying_ = true;
        endPress();
    }
}

void LaunchpadCellsView::mouseUp(const ns::Event& e)
{
    dispatch::assertMain();
    pressPoint.reset();
    if (isCarrying_) {
        isCarrying_ = false;
        if (onCarryDrop)
            onCarryDrop(e);
        return;
    }
    const cg::Point p = convertFrom(e.locationInWindow(), nullptr);
    // Without an onPagesRelease handler the release is not allowed, and so is neither a cell click
    // nor a background click.
    const bool allowed = onPagesRelease ? onPagesRelease(p.x, p.y, e.timestamp()) : false;

    std::optional<long> pressedSlot, releasedSlot;
    bool pressed = false;
    if (pressedKey)
        if (auto found = made.find(*pressedKey); found != made.end()) {
            pressed = true;
            pressedSlot = found->second->slot;
            // Looked up before endPress, while a caught cell is still pinned and so hit where it
            // is drawn.
            releasedSlot = hitSlot(p);
        }
    counts.released = Released{pressedSlot, allowed};
    if (!allowed) {
        endPress();
        return;
    }
    const bool control = (e.modifierFlags() & ns::modifierflag::control) != 0;
    if (const auto clicked = CellClick::isClick(pressedSlot, releasedSlot, allowed, control))
        activate(*clicked);
    endPress();
    // endPress has cleared pressedKey by now, so the flag noted earlier tells whether a cell was
    // pressed.
    if (!pressed && onBackgroundClick)
        onBackgroundClick();
}

void LaunchpadCellsView::rightMouseDown(const ns::Event& e)
{
    dispatch::assertMain();
    // A context click never interrupts a press or a carry.
    if (isCarrying_ || pressedKey)
        return;
    if (!onContextClick)
        return;
    const cg::Point p = convertFrom(e.locationInWindow(), nullptr);
    // The slot may be empty, so the host also learns of context clicks on the background.
    onContextClick(hitSlot(p), p, e);
}

bool LaunchpadCellsView::activate(long slot)
{
    const Content* held = content(slot);
    if (!held)
        return false;
    if (onActivate) {
        const Content opened = *held; // the host may change the contents while it opens
        onActivate(slot, opened);
    }
    // True means the slot holds something, even if no handler is set to open it.
    return true;
}

void LaunchpadCellsView::setPressedKey(std::optional<std::string> key)
{
    // An unchanged key returns before the host is told, so onCellPress hears only of changes.
    if (key == pressedKey)
        return;
    {
        ca::ActionsOff off;
        if (pressedKey)
            if (auto found = made.find(*pressedKey); found != made.end() && found->second->isPressed) {
                found->second->isPressed = false;
                found->second->showPressed(false);
            }
        pressedKey = std::move(key);
        if (pressedKey)
            if (auto found = made.find(*pressedKey); found != made.end() && !found->second->isPressed) {
                found->second->isPressed = true;
                found->second->showPressed(true);
            }
    }
    if (!onCellPress)
        return;
    // Stays empty when the press ended or the key has no built cell.
    std::optional<Content> told;
    if (pressedKey)
        if (auto found = made.find(*pressedKey); found != made.end())
            if (const Content* held = content(found->second->slot))
                told = *held;
    onCellPress(told);
}

void LaunchpadCellsView::endPress()
{
    if (pressedKey)
        if (auto found = made.find(*pressedKey); found != made.end() && found->second->isPinned) {
            const auto cell = found->second;
            // Must come before moveToSlot, which returns early for a pinned cell and would leave
            // it where it was caught.
            cell->isPinned = false;
            // Laid out at its slot again, so it slides home from where it was held.
            ca::ActionsOff off;
            moveToSlot(cell, true);
        }
    setPressedKey(std::nullopt);
}

void LaunchpadCellsView::endCarry()
{
    // Leaves the carry without calling onCarryDrop, so a later mouse up is no longer taken as a
    // drop.
    isCarrying_ = false;
    pressPoint.reset();
}

void LaunchpadCellsView::setMenuSlot(std::optional<long> slot)
{
    std::optional<std::string> key;
    if (slot)
        if (const Content* held = content(*slot))
            key = held->key();
    if (key == menuKey)
        return;
    ca::ActionsOff off;
    // The menu and the press share one pressed look, so a cell that is still pressed keeps it when
    // the menu leaves.
    if (menuKey && menuKey != pressedKey)
        if (auto found = made.find(*menuKey); found != made.end() && found->second->isPressed) {
            found->second->isPressed = false;
            found->second->showPressed(false);
        }
    // An empty slot gives no key, so it clears the menu cell just as passing no slot does.
    menuKey = std::move(key);
    if (menuKey)
        if (auto found = made.find(*menuKey); found != made.end() && !found->second->isPressed) {
            found->second->isPressed = true;
            found->second->showPressed(true);
        }
}

} // namespace corvane
