// The grid as assistive applications see it: a grid of buttons, one per filled slot of the
// current page, made lazily and kept until the page or the cells change.

#include "Cells/CellHit.h"
#include "Cells/LaunchpadCellsView.h"

#include "AppKit/Window.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Bundle.h"

namespace corvane {

namespace {

// One slot's button. Holds its grid weakly: a button that outlives it answers nothing.
class CellButton final : public ns::AccessibilityElement {
public:
    CellButton(long slot, const std::shared_ptr<LaunchpadCellsView>& grid) : slot_(slot), grid_(grid) {}

    long slot() const { return slot_; }

    // The texts depend on the contents at the time of asking, not when the button was made.
    void refreshTexts()
    {
        // Everything is reset before the checks, so a button whose grid or content has gone keeps
        // no old text or actions.
        label.clear();
        value = ns::Any();
        customActions = actions();
        auto grid = grid_.lock();
        if (!grid)
            return;
        const auto* held = grid->content(slot_);
        if (!held)
            return;
        const auto bundle = ns::Bundle::main();
        // Only folders and new apps get a label; other apps are left with their title alone.
        // Without a main bundle the key itself serves as the text.
        if (held->asFolder())
            label = bundle ? bundle->localizedString("folder") : "folder";
        else if (held->asApp()->isNew)
            label = bundle ? bundle->localizedString("new") : "new";
        if (auto badge = grid->badgeLabel(held->key()))
            value = ns::Any(*badge);
    }

    // The grid is asked anew each time, so the actions follow what the callback says now. No grid
    // or no callback means no actions.
    std::vector<ns::AccessibilityCustomAction> actions() const
    {
        auto grid = grid_.lock();
        if (!grid || !grid->onAccessibilityActions)
            return {};
        return grid->onAccessibilityActions(slot_);
    }

    bool accessibilityPerformShowMenu() override
    {
        auto grid = grid_.lock();
        return grid && grid->onAccessibilityMenu && grid->onAccessibilityMenu(slot_);
    }

    bool accessibilityPerformPress() override
    {
        auto grid = grid_.lock();
        // A press takes the grid's own `activate` path and reports its result; once the grid has
        // gone the answer is false.
        return grid && grid->activate(slot_);
    }

private:
    long slot_;
    std::weak_ptr<LaunchpadCellsView> grid_;
};

} // namespace

std::optional<std::string> LaunchpadCellsView::badgeLabel(const std::string& key) const
{
    if (auto found = badgeLabels.find(key); found != badgeLabels.end())
        return found->second;
    return std::nullopt;
}

bool LaunchpadCellsView::isAccessibilityElement() const
{
    // The same three conditions guard `accessibilityButton` and `firstAccessibilityButton`; keep
    // them in step, or buttons could be handed out for a grid that says it is not there.
    return grid && !isHidden() && !isCovered;
}

std::int64_t LaunchpadCellsView::accessibilityRowCount() const
{
    return grid ? grid->rows : 0;
}

std::int64_t LaunchpadCellsView::accessibilityColumnCount() const
{
    return grid ? grid->columns : 0;
}

std::vector<std::shared_ptr<objc::Object>> LaunchpadCellsView::accessibilityChildren() const
{
    if (isCovered)
        return {};
    // Asking for the children may build the buttons and store them, which a const method cannot do
    // directly, hence the cast.
    auto buttonsNow = const_cast<LaunchpadCellsView*>(this)->accessibilityButtons();
    return {buttonsNow.begin(), buttonsNow.end()};
}

std::vector<std::shared_ptr<ns::AccessibilityElement>> LaunchpadCellsView::accessibilityButtons()
{
    dispatch::assertMain();
    // Reusing the buttons gives assistive applications the same objects from one query to the
    // next. Only label, value and actions are refreshed here; title and frame date from the build,
    // so a change to a name or to the layout has to come with a new `generation` to show up.
    if (buttons && buttons->page == page && buttons->generation == generation) {
        // The cast relies on the list holding nothing but `CellButton`s, as built below.
        for (const auto& button : buttons->buttons)
            static_cast<CellButton&>(*button).refreshTexts();
        return buttons->buttons;
    }
    std::vector<std::shared_ptr<ns::AccessibilityElement>> made_;
    if (grid) {
        const auto self = std::static_pointer_cast<LaunchpadCellsView>(shared_from_this());
        const auto range = grid->range(page, long(contents.size()));
        const double stride = grid->pageStride();
        // Empty slots get no button, so a button's index in the list is not its slot number. Look
        // it up by `slot()` or by the identifier.
        for (long s = range.lowerBound; s < range.upperBound; ++s) {
            const Content* held = content(s);
            if (!held)
                continue;
            auto button = std::make_shared<CellButton>(s, self);
            button->role = ns::accessibilityrole::button;
            button->setParent(self);
            button->identifier = std::to_string(s);
            button->title = held->asFolder() ? held->asFolder()->name : held->asApp()->name;
            const auto at = LaunchpadLayout::slot(s, grid->columns, grid->rows);
            // Placed relative to the current page with no scroll offset: a slot on `page` itself
            // is shifted by 0.
            const cg::Rect cell = grid->cellFrame(at.row, at.column).offsetBy(stride * double(at.page - page), 0);
            // The frame encloses the same tile that hit testing uses, icon and name together. In a
            // view 800 high, a tile from y 100 to 220 gets the unflipped y 580 and height 120.
            const cg::Rect shape = CellHit::Tile(cell, textWidth(s), *grid, scale).bounds();
            // The parent is flipped; the element's frame is not.
            button->frameInParentSpace = {shape.minX(), bounds().height() - shape.maxY(), shape.width(), shape.height()};
            button->refreshTexts();
            made_.push_back(std::move(button));
        }
    }
    // An empty result is stored too, so a page without filled slots is not walked again while page
    // and generation stay the same.
    buttons = Buttons{page, generation, made_};
    return made_;
}

std::shared_ptr<ns::AccessibilityElement> LaunchpadCellsView::accessibilityButton(long slot)
{
    if (!grid || isHidden() || isCovered)
        return nullptr;
    // Going through `accessibilityButtons` builds or refreshes the list first, so the button
    // returned has current texts. An empty slot, or one on another page, gives null.
    for (const auto& button : accessibilityButtons())
        if (static_cast<const CellButton&>(*button).slot() == slot)
            return button;
    return nullptr;
}

std::shared_ptr<ns::AccessibilityElement> LaunchpadCellsView::firstAccessibilityButton()
{
    if (!grid || isHidden() || isCovered)
        return nullptr;
    const auto all = accessibilityButtons();
    return all.empty() ? nullptr : all.front();
}

std::shared_ptr<objc::Object> LaunchpadCellsView::accessibilityHitTest(cg::Point screenPoint)
{
    const auto self = shared_from_this();
    const auto window = this->window();
    if (!window)
        return self;
    // The null view stands for the window's own coordinates, so the point goes from screen to
    // window to this view.
    const cg::Point p = convertFrom(window->convertPointFromScreen(screenPoint), nullptr);
    const auto slot = hitSlot(p);
    if (!slot)
        return self;
    // The identifier is the slot number as text, set when the button was built. A hit slot with no
    // button in the list falls through to the grid itself, as does a point on the background.
    const std::string id = std::to_string(*slot);
    for (const auto& button : accessibilityButtons())
        if (button->identifier == id)
            return button;
    return self;
}

std::vector<ns::AccessibilityCustomAction> LaunchpadCellsView::accessibilityCustomActions() const
{
    // No slot number means the grid as a whole, so the callback must handle both cases;
    // `accessibilityPerformShowMenu` below asks in the same way.
    return onAccessibilityActions ? onAccessibilityActions(std::nullopt) : std::vector<ns::AccessibilityCustomAction>{};
}

bool LaunchpadCellsView::accessibilityPerformShowMenu()
{
    return onAccessibilityMenu && onAccessibilityMenu(std::nullopt);
}

} // namespace corvane
