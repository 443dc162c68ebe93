/*
 * Decides when typing, the cancel button, Escape and Return send the search action. An edit sends
 * at once or queues a delayed block stamped with typingGeneration_, which sends only if the
 * counter has not moved since. Clearing the field and Return both raise the counter to retire a
 * queued block. The two mode flags live in the cell; without a SearchFieldCell they read false and
 * setting them does nothing.
 */
#include "AppKit/SearchField.h"

#include "AppKit/Event.h"
#include "Dispatch/Queue.h"

namespace ns {

std::shared_ptr<SearchField> SearchField::make(cg::Rect frame) { return std::make_shared<SearchField>(frame); }

SearchField::SearchField(cg::Rect frame) : SearchField(frame, "NSSearchField") {}
SearchField::SearchField(cg::Rect frame, std::string_view className) : TextField(frame, className) {}

std::shared_ptr<SearchFieldCell> SearchField::searchFieldCell() { return std::dynamic_pointer_cast<SearchFieldCell>(cell()); }

namespace {
const SearchFieldCell* sfc(const Cell& c) { return dynamic_cast<const SearchFieldCell*>(&c); }
} // namespace

bool SearchField::sendsWholeSearchString() const { auto c = sfc(constCell()); return c && c->sendsWholeSearchString(); }
void SearchField::setSendsWholeSearchString(bool on) { if (auto c = searchFieldCell()) c->setSendsWholeSearchString(on); }
bool SearchField::sendsSearchStringImmediately() const { auto c = sfc(constCell()); return c && c->sendsSearchStringImmediately(); }
void SearchField::setSendsSearchStringImmediately(bool on) { if (auto c = searchFieldCell()) c->setSendsSearchStringImmediately(on); }

void SearchField::cancel() {
    if (stringValue().empty() || !isEnabled()) return;
    // The action's handler may drop the last outside reference to the field, so this one holds it
    // until the call returns.
    auto keep = self();
    ++typingGeneration_;  // a pending incremental search is now stale
    setStringValue("");
    sendAction();
}

void SearchField::mouseDown(const Event& e) {
    auto c = searchFieldCell();
    const cg::Point p = convertFrom(e.locationInWindow(), nullptr);
    if (c && isEnabled() && c->showsCancelButton(*this) && c->cancelButtonRect(bounds()).contains(p)) {
        cancel();
        return;
    }
    TextField::mouseDown(e);
}

void SearchField::textDidChange(TextView& editor) {
    TextField::textDidChange(editor);
    if (sendsWholeSearchString()) return;
    if (sendsSearchStringImmediately()) {
        sendAction();
        return;
    }
    // Three quick keystrokes queue blocks stamped 1, 2 and 3; when the first two run the counter
    // is already 3, so only the last one sends.
    const std::uint64_t generation = ++typingGeneration_;
    std::weak_ptr<SearchField> weak = std::static_pointer_cast<SearchField>(self());
    dispatch::main().asyncAfter(incrementalDelay, [weak, generation] {
        if (auto f = weak.lock(); f && f->typingGeneration_ == generation) f->sendAction();
    });
}

bool SearchField::doCommandBySelector(TextView& editor, std::string_view selector) {
    // The text field goes first; the cases below see only commands it left unhandled.
    if (TextField::doCommandBySelector(editor, selector)) return true;
    if (selector == "cancelOperation:" && !stringValue().empty()) {
        cancel();
        return true;
    }
    if (selector == "insertNewline:") ++typingGeneration_;  // Return sends the string now
    return false;
}

} // namespace ns
