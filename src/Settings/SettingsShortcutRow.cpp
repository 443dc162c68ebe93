/*
 * Records a shortcut in a small field and hands the result to the row that owns it. A click,
 * Space, Return or an accessibility press starts recording, which installs a local event monitor;
 * from then on handle() sees events before the window's views do. An accepted chord goes from the
 * field to the row's commit(), which stores it, redraws the field and calls onChange. The row owns
 * the field and the field points back weakly, a link that make() ties.
 */
#include "Settings/SettingsShortcutRow.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/Image.h"
#include "AppKit/Responder.h"
#include "AppKit/ViewController.h"
#include "AppKit/Window.h"
#include "Dispatch/Queue.h"
#include "Platform/DisplayOptions.h"
#include "Settings/SettingsFill.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

constexpr std::uint16_t keySpace = 49, keyReturn = 36, keyEscape = 53, keyDelete = 51, keyForwardDelete = 117;
constexpr cg::Float fieldWidth = 136, fieldHeight = 24;

// The order is fixed, so shift and command held together give ⇧⌘ whichever went down first. No
// modifier gives an empty string, which refresh() replaces with its prompt.
std::string glyphs(std::uint64_t held) {
    std::string out;
    if (held & ns::modifierflag::control) out += "⌃";
    if (held & ns::modifierflag::option) out += "⌥";
    if (held & ns::modifierflag::shift) out += "⇧";
    if (held & ns::modifierflag::command) out += "⌘";
    return out;
}

} // namespace

// MARK: Field

SettingsShortcutRow::Field::Field(Describe describe, Judge judge)
    : ns::View(cg::Rect{0, 0, fieldWidth, fieldHeight}), label_(ns::TextField::label("")),
      clear_(std::make_shared<ns::Button>(cg::Rect{})), describe_(std::move(describe)), judge_(std::move(judge)) {}

// The event system and the notification center keep their registrations until told otherwise.
// Their closures hold the field weakly, so this destructor can run in the middle of a recording.
SettingsShortcutRow::Field::~Field() {
    if (monitor_) ns::Event::removeMonitor(monitor_);
    for (const auto& o : observers_) ns::NotificationCenter::defaultCenter()->removeObserver(o);
}

std::shared_ptr<SettingsShortcutRow::Field> SettingsShortcutRow::Field::make(Describe describe, Judge judge) {
    auto field = std::make_shared<Field>(std::move(describe), std::move(judge));
    field->setWantsLayer(true);
    field->layer()->setCornerRadius(12);
    field->layer()->setCornerCurve("continuous");
    field->label_->setFont(ns::Font::systemFont(13));
    field->label_->setAlignment(ct::TextAlignment::center);
    field->label_->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    field->label_->setSelectable(false);
    auto& clear = *field->clear_;
    if (auto symbol = ns::Image::systemSymbol("xmark.circle.fill"))
        clear.setImage(symbol->withSymbolConfiguration(ns::SymbolConfiguration::make(12, ct::fontweight::regular)));
    clear.setImagePosition(ns::CellImagePosition::imageOnly);
    clear.setImageScaling(2);  // none
    clear.setBordered(false);
    clear.setContentTintColor(ns::Color::tertiaryLabelColor());
    // Weak, because the field owns the button and the button owns this action: a strong pointer
    // would close a cycle.
    std::weak_ptr<Field> weak = field;
    clear.onAction = [weak](const std::shared_ptr<ns::Control>&) {
        if (auto f = weak.lock()) f->cleared();
    };
    field->setAccessibilityElement(true);
    field->setAccessibilityRole("AXButton");
    field->addSubview(field->label_);
    field->addSubview(field->clear_);
    field->recolor();
    return field;
}

// Redraws from recording_, held_ and the row's chord, so code that changes one of them calls this
// afterwards. Recording wins over a stored chord; without a row the field shows as empty.
void SettingsShortcutRow::Field::refresh() {
    auto row = row_.lock();
    const std::optional<SettingsChord> chord = row ? row->chord() : std::nullopt;
    if (recording_) {
        const std::string held = glyphs(held_);
        label_->setStringValue(held.empty() ? "Type Shortcut" : held);
        label_->setTextColor(held.empty() ? ns::Color::secondaryLabelColor() : ns::Color::labelColor());
    } else if (!chord) {
        label_->setStringValue("Record Shortcut");
        label_->setTextColor(ns::Color::secondaryLabelColor());
    } else {
        label_->setStringValue(describe_(*chord));
        label_->setTextColor(ns::Color::labelColor());
    }
    clear_->setHidden(!chord || recording_);
    // The value names the stored chord even during a recording, since that chord stays until
    // another is committed.
    setAccessibilityValue(ns::Any(chord ? describe_(*chord) : std::string("None")));
    setAccessibilityHelp(recording_ ? "Type the shortcut. Escape cancels; Delete clears it." : "Click, then type the shortcut.");
    if (row) setAccessibilityLabel(row->title()->stringValue());
    recolor();
    setNeedsLayout(true);
}

// Returns early when already recording, so there is at most one monitor and one set of observers.
// A shared_ptr must own the field, as shared_from_this() needs one.
void SettingsShortcutRow::Field::startRecording() {
    auto win = window();
    if (recording_ || !win) return;
    recording_ = true;
    held_ = 0;
    refresh();
    if (auto row = row_.lock(); row && row->onRecording) row->onRecording(true);

    std::weak_ptr<Field> weak = std::static_pointer_cast<Field>(shared_from_this());
    // handle() acts on mouse presses, modifier changes and key presses. A new event type there
    // also needs its bit in this mask, or the monitor never passes it on.
    const ns::EventMask mask = 0x200140A;
    monitor_ = ns::Event::addLocalMonitor(mask, [weak](std::shared_ptr<ns::Event> event) -> std::shared_ptr<ns::Event> {
        auto f = weak.lock();
        if (f && event && f->handle(*event)) return nullptr;
        return event;
    });
    auto center = ns::NotificationCenter::defaultCenter();
    const auto stop = [weak](const ns::Notification&) {
        if (auto f = weak.lock()) f->stopRecording();
    };
    observers_.push_back(center->addObserver(std::string(ns::windownotification::didResignKey), win, dispatch::main(), stop));
    observers_.push_back(center->addObserver(std::string(ns::windownotification::willClose), win, dispatch::main(), stop));
    observers_.push_back(
        center->addObserver(std::string(ns::appnotification::didResignActive), nullptr, dispatch::main(), stop));
}

// Undoes startRecording() and does nothing when idle, so onRecording(false) comes once per
// recording. The state is reset before the callback, so an owner that asks isRecording() there
// gets false.
void SettingsShortcutRow::Field::stopRecording() {
    if (!recording_) return;
    if (monitor_) ns::Event::removeMonitor(monitor_);
    monitor_.reset();
    auto center = ns::NotificationCenter::defaultCenter();
    for (const auto& o : observers_) center->removeObserver(o);
    observers_.clear();
    if (refusal_) refusal_->close();
    refusal_.reset();
    recording_ = false;
    held_ = 0;
    refresh();
    if (auto row = row_.lock(); row && row->onRecording) row->onRecording(false);
}

bool SettingsShortcutRow::Field::handle(const ns::Event& event) {
    switch (event.type()) {
    case ns::EventType::leftMouseDown:
    case ns::EventType::rightMouseDown:
    case ns::EventType::otherMouseDown:
        // The press is swallowed as well. Passed on, a press on the field itself would reach
        // mouseDown() and start a new recording at once.
        stopRecording();
        return true;
    case ns::EventType::flagsChanged:
        // Caps Lock and the function key fall outside the mask. held_ feeds only the label; a
        // chord takes its modifiers from the key event itself.
        held_ = event.modifierFlags() & SettingsChord::modifierMask;
        refresh();
        return true;
    case ns::EventType::keyDown: break;
    default: return false;
    }
    const std::uint64_t mods = event.modifierFlags() & SettingsChord::modifierMask;
    const std::uint16_t key = event.keyCode();
    // Escape or Delete with a modifier does not match here and is judged like other chords.
    if (mods == 0 && key == keyEscape) {
        stopRecording();
        return true;
    }
    if (mods == 0 && (key == keyDelete || key == keyForwardDelete)) {
        // Recording stops before the commit, here and for a taken chord, so the owner hears
        // onRecording(false) before onChange.
        stopRecording();
        if (auto row = row_.lock()) row->commit(std::nullopt);
        return true;
    }
    const SettingsChord chord(key, mods);
    // Without a judge no chord can be taken.
    const Verdict verdict = judge_ ? judge_(chord) : Verdict::beep();
    switch (verdict.kind) {
    case Verdict::Kind::take:
        stopRecording();
        if (auto row = row_.lock()) row->commit(chord);
        break;
    case Verdict::Kind::beep: ns::beep(); break;
    case Verdict::Kind::refuse:
        ns::beep();
        showRefusal(verdict.message);
        break;
    }
    return true;
}

// Recording goes on after a refusal, so the user can try again. The applicationDefined behavior
// leaves closing to this class: the next refusal or stopRecording() does it.
void SettingsShortcutRow::Field::showRefusal(const std::string& message) {
    if (refusal_) refusal_->close();
    auto label = ns::TextField::wrappingLabel(message);
    label->setFont(ns::Font::systemFont(12));
    label->setSelectable(false);
    label->setPreferredMaxLayoutWidth(240);
    const cg::Size fit = label->fittingSize();
    // Room for 14 points at each side and 10 above and below: text of 200.4 by 30 gives 229 by 50.
    const cg::Size size{std::ceil(fit.width + 28), std::ceil(fit.height + 20)};
    auto content = std::make_shared<ns::View>(cg::Rect{0, 0, size.width, size.height});
    label->setFrame({14, 10, fit.width, fit.height});
    content->addSubview(label);
    auto controller = std::make_shared<ns::ViewController>();
    controller->setView(content);
    auto popover = ns::Popover::make();
    popover->setBehavior(ns::PopoverBehavior::applicationDefined);
    popover->setAnimates(!DisplayOptions::currentReduceMotion());
    popover->setContentSize(size);
    popover->setContentViewController(controller);
    refusal_ = popover;
    // The field is flipped, so maxY is its lower edge and the popover opens below.
    popover->show(bounds(), std::static_pointer_cast<ns::View>(shared_from_this()), ns::RectEdge::maxY);
}

void SettingsShortcutRow::Field::cleared() {
    if (auto row = row_.lock()) row->commit(std::nullopt);
}

// Layer colors are fixed values that do not follow the appearance, so they are resolved again
// whenever it changes.
void SettingsShortcutRow::Field::recolor() {
    auto look = effectiveAppearance();
    if (!layer() || !look) return;
    layer()->setBackgroundColor(SettingsFill(SettingsFill::controlFill).color(*look));
    layer()->setBorderWidth(recording_ ? 2 : 0);
    auto accent = ns::Color::controlAccentColor()->usingSRGB();
    layer()->setBorderColor(accent ? accent->resolved(*look) : nullptr);
}

// Recording by mouse needs no focus, since keys arrive through the monitor. Focus is for users
// with full keyboard access turned on.
bool SettingsShortcutRow::Field::acceptsFirstResponder() const {
    return ns::Application::shared()->isFullKeyboardAccessEnabled();
}

bool SettingsShortcutRow::Field::canBecomeKeyView() const {
    return acceptsFirstResponder() && ns::View::canBecomeKeyView();
}

void SettingsShortcutRow::Field::mouseDown(const ns::Event&) { startRecording(); }

void SettingsShortcutRow::Field::keyDown(const ns::Event& event) {
    if (event.keyCode() == keySpace || event.keyCode() == keyReturn)
        startRecording();
    else
        ns::View::keyDown(event);
}

bool SettingsShortcutRow::Field::accessibilityPerformPress() {
    if (recording_)
        stopRecording();
    else
        startRecording();
    return true;
}

// At a width of 136 the clear button spans 116 to 132 and the label 10 to 114. With the button
// hidden the label reaches 126.
void SettingsShortcutRow::Field::layout() {
    ns::View::layout();
    const cg::Size size = bounds().size;
    const cg::Float h = label_->fittingSize().height;
    const cg::Float right = clear_->isHidden() ? 10 : 22;
    label_->setFrame({10, std::round((size.height - h) / 2), std::max<cg::Float>(0, size.width - 10 - right), h});
    clear_->setFrame({size.width - 4 - 16, std::round((size.height - 16) / 2), 16, 16});
}

// MARK: Row

std::shared_ptr<SettingsShortcutRow> SettingsShortcutRow::make(std::string title, std::optional<SettingsInfo> info,
                                                               std::optional<SettingsChord> chord, Describe describe,
                                                               Judge judge,
                                                               std::function<void(std::optional<SettingsChord>)> onChange) {
    auto row = std::make_shared<SettingsShortcutRow>(title, chord, std::move(describe), std::move(judge), std::move(onChange));
    if (info) row->info_ = SettingsInfoButton::make(std::move(*info), title);
    row->setAccessibilityElement(false);
    row->addSubview(row->title_);
    if (row->info_) row->addSubview(row->info_);
    row->addSubview(row->field_);
    // The constructor cannot set this, as no shared_ptr owns the row yet. refresh() must come
    // after it, because it reads the chord through row_.
    row->field_->row_ = row;
    row->field_->clear_->setAccessibilityLabel("Clear " + title);
    row->field_->refresh();
    return row;
}

SettingsShortcutRow::SettingsShortcutRow(std::string title, std::optional<SettingsChord> chord, Describe describe,
                                         Judge judge, std::function<void(std::optional<SettingsChord>)> onChange)
    : SettingsRowView(cg::Rect{}), onChange(std::move(onChange)), chord_(chord), title_(ns::TextField::label(std::move(title))),
      field_(Field::make(std::move(describe), std::move(judge))) {
    title_->setFont(ns::Font::systemFont(13));
    title_->setTextColor(ns::Color::labelColor());
    title_->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    title_->setSelectable(false);
}

void SettingsShortcutRow::setChord(std::optional<SettingsChord> chord) {
    if (chord == chord_) return;
    chord_ = chord;
    field_->refresh();
}

void SettingsShortcutRow::commit(std::optional<SettingsChord> chord) {
    setChord(chord);
    if (onChange) onChange(chord);
}

// In a row 400 wide the field starts at 252 and the title spans 12 to 240. In a very narrow row
// the title's width stops at 0 instead of going negative.
void SettingsShortcutRow::layout() {
    SettingsRowView::layout();
    const cg::Size size = bounds().size;
    field_->setFrame({size.width - 12 - fieldWidth, std::round((size.height - fieldHeight) / 2), fieldWidth, fieldHeight});
    const cg::Float h = title_->fittingSize().height;
    title_->setFrame({12, std::round((size.height - h) / 2), std::max<cg::Float>(0, field_->frame().minX() - 12 - 12), h});
    if (info_) info_->place(*title_, *this);
}

} // namespace corvane
