/*
 * Builds a push button in one of two ways and keeps its look in step with its state. make()
 * chooses between the platform's glass bezel and a flat layer with its own title cell, wires the
 * action and the colour observer, then calls restyle(). State setters and event overrides let the
 * base class act first and then restyle, so restyle() reads the new values. For a flat button
 * restyle() sets the background, while the cell asks titleColor() for the text colour at draw
 * time; both must rank the states alike.
 */
#include "Settings/SettingsCapsuleButton.h"

#include "AppKit/Appearance.h"
#include "AppKit/ButtonCell.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Path.h"
#include "Dispatch/Dispatch.h"
#include "Settings/SettingsFill.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

// The cell of every flat capsule: it draws only the title, centred; the layer is the capsule.
class Words final : public ns::ButtonCell {
public:
    // Reads the title, size and colour from the button at every draw, so the cell keeps no copy
    // that could go stale. A view of another class draws nothing.
    void drawWithFrame(const cg::Rect& frame, ns::View& view) override {
        auto* button = dynamic_cast<SettingsCapsuleButton*>(&view);
        if (!button) return;
        ct::Attributes a;
        a.font = SettingsCapsuleButton::titleFont(button->size())->ctFont();
        a.foregroundColor = button->titleColor()->cgColor();
        const ct::AttributedString text(button->title(), a);
        const cg::Size s = ns::size(text);
        ns::draw(text, cg::Point{(frame.size.width - s.width) * 0.5, std::round((frame.size.height - s.height) * 0.5)});
    }
};

} // namespace

cg::Float SettingsCapsuleButton::height(Size size) {
    switch (size) {
    case Size::regular: return 28;
    case Size::large: return 34;
    case Size::nested: return 30;
    }
    // Answers a Size value outside the three enumerators; the switch handles the named ones.
    return 28;
}

// Measuring in width() and drawing in the flat cell both take the font from here, so a change to
// it moves the two together. The fonts are created once and shared.
std::shared_ptr<ns::Font> SettingsCapsuleButton::titleFont(Size size) {
    static const auto large = ns::Font::systemFont(14, ct::fontweight::medium);
    static const auto other = ns::Font::systemFont(13);
    return size == Size::large ? large : other;
}

// A large button adds 40 points and is at least 110 wide: a title 60 wide gives 110, one 80 wide
// gives 120. The other sizes add 28 with no minimum, so 60 gives 88.
cg::Float SettingsCapsuleButton::width(const std::string& title, Size size) {
    ct::Attributes a;
    a.font = titleFont(size)->ctFont();
    const cg::Float natural = std::ceil(ns::size(ct::AttributedString(title, a)).width);
    return size == Size::large ? std::max<cg::Float>(110, natural + 40) : natural + 28;
}

std::shared_ptr<SettingsCapsuleButton> SettingsCapsuleButton::make(std::string title, Size size, bool isProminent,
                                                                   bool isGlass, std::function<void()> run) {
    auto button = std::make_shared<SettingsCapsuleButton>(size, isProminent, isGlass, std::move(run));
    // Tests the stored flag rather than the isGlass argument, because the constructor also turns
    // glass on for the large size.
    if (!button->glass_) {
        auto words = std::make_shared<Words>();
        words->setStringValue("");
        button->setCell(words);
        button->setBordered(false);
        button->setButtonType(ns::ButtonType::momentaryChange);
    } else {
        button->setButtonType(ns::ButtonType::momentaryPushIn);
        button->setBordered(true);
        button->setBezelStyle(ns::BezelStyle::glass);
        button->setBorderShape(ns::BorderShape::capsule);
        button->setControlSize(ns::ControlSize::large);
        button->setFont(titleFont(size));
    }
    button->setTitle(std::move(title));
    // The button owns onAction, so a strong capture would keep it alive forever. The observer
    // block below uses the same weak pointer and does nothing once the button is gone.
    std::weak_ptr<SettingsCapsuleButton> weak = button;
    button->onAction = [weak](const std::shared_ptr<ns::Control>&) {
        if (auto b = weak.lock()) b->pressed();
    };
    button->setWantsLayer(true);
    if (!button->glass_) {
        // Half the height of each flat size: 15 for nested at 30, 14 for regular at 28. Large is
        // always glass and does not get here. A change in height() needs a matching change here.
        button->layer()->setCornerRadius(size == Size::nested ? 15 : 14);
        button->layer()->setCornerCurve(size == Size::nested ? "circular" : "continuous");
    }
    // Must follow setWantsLayer(): without a layer a flat button's restyle() returns before
    // setting a background.
    button->restyle();
    button->observer_ = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string("NSSystemColorsDidChangeNotification"), nullptr, dispatch::main(), [weak](const ns::Notification&) {
            if (auto b = weak.lock()) b->restyle();
        });
    return button;
}

SettingsCapsuleButton::SettingsCapsuleButton(Size size, bool isProminent, bool isGlass, std::function<void()> run)
    : ns::Button(cg::Rect{}), size_(size), glass_(isGlass || size == Size::large), prominent_(isProminent),
      run_(std::move(run)) {}

SettingsCapsuleButton::~SettingsCapsuleButton() {
    // The token is set in make(), so a button built straight from the constructor has none to
    // remove.
    if (observer_) ns::NotificationCenter::defaultCenter()->removeObserver(observer_);
}

void SettingsCapsuleButton::setIsProminent(bool on) {
    if (prominent_ == on) return;
    prominent_ = on;
    restyle();
}

void SettingsCapsuleButton::setIsTinted(bool on) {
    if (tinted_ == on) return;
    tinted_ = on;
    restyle();
}

void SettingsCapsuleButton::setTitle(std::string t) {
    ns::Button::setTitle(std::move(t));
    setNeedsDisplay(true);
}

void SettingsCapsuleButton::setEnabled(bool on) {
    ns::Button::setEnabled(on);
    restyle();
}

void SettingsCapsuleButton::setHighlighted(bool on) {
    ns::Button::setHighlighted(on);
    restyle();
}

void SettingsCapsuleButton::setHasDestructiveAction(bool on) {
    ns::Button::setHasDestructiveAction(on);
    restyle();
}

void SettingsCapsuleButton::pressed() {
    if (run_) run_();
}

// The first match wins: disabled, prominent, destructive, tinted, plain. A button both prominent
// and destructive therefore gets the text colour meant for an accent background, not red on
// accent.
std::shared_ptr<ns::Color> SettingsCapsuleButton::titleColor() const {
    if (!isEnabled()) return ns::Color::secondaryLabelColor();
    if (prominent_) return ns::Color::alternateSelectedControlTextColor();
    if (hasDestructiveAction()) return ns::Color::systemRedColor();
    if (tinted_) return ns::Color::controlAccentColor();
    return ns::Color::labelColor();
}

// Glass buttons hand their state to the platform as prominence and bezel colour, which are
// independent, so a destructive one can also be prominent. Flat buttons get one computed
// background.
void SettingsCapsuleButton::restyle() {
    if (glass_) {
        setTintProminence(prominent_ ? ns::TintProminence::primary
                                     : tinted_ ? ns::TintProminence::secondary : ns::TintProminence::none);
        setBezelColor(hasDestructiveAction() ? ns::Color::systemRedColor() : nullptr);
        return;
    }
    auto layer = this->layer();
    if (!layer) return;
    const auto appearance = effectiveAppearance();
    // Makes the system colours resolve for this button's appearance rather than whichever is
    // current. A return inside the block leaves only the block, so the redraw request at the end
    // still runs and the title picks up its new colour.
    appearance->performAsCurrentDrawingAppearance([&] {
        const bool enabled = isEnabled(), highlighted = isHighlighted();
        if (prominent_ && enabled) {
            auto accent = ns::Color::controlAccentColor();
            if (highlighted) accent = accent->withSystemEffect(ns::Color::SystemEffect::pressed);
            auto srgb = accent->usingSRGB();
            layer->setBackgroundColor(srgb ? srgb->cgColor() : nullptr);
            return;
        }
        std::shared_ptr<ns::Color> tint;
        if (hasDestructiveAction()) tint = ns::Color::systemRedColor();
        else if (tinted_) tint = ns::Color::controlAccentColor();
        // Destructive red takes precedence over the accent tint. The wash is 18 percent opaque, or
        // 30 percent while pressed.
        if (tint && enabled) {
            auto srgb = tint->usingSRGB();
            layer->setBackgroundColor(srgb ? srgb->withAlphaComponent(highlighted ? 0.3 : 0.18)->cgColor() : nullptr);
            return;
        }
        // Reached by plain buttons and by disabled ones of any kind, so a disabled prominent
        // button loses its accent background.
        const SettingsFill fill = highlighted ? SettingsFill::controlPressed : SettingsFill::controlFill;
        layer->setBackgroundColor(fill.color(*appearance));
    });
    setNeedsDisplay(true);
}

cg::Size SettingsCapsuleButton::intrinsicContentSize() const { return {width(title(), size_), height(size_)}; }

void SettingsCapsuleButton::drawFocusRingMask() {
    // Asked for only while the button has the focus in the key window; the ring follows the
    // capsule whatever the size.
    auto gc = ns::GraphicsContext::current();
    if (!gc) return;
    auto& cg = gc->cgContext();
    // Half the line width of 3, so the outer edge of the stroke meets the bounds instead of being
    // cut off. A height of 28 leaves 25 and a radius of 12.5.
    const cg::Rect b = bounds().insetBy(1.5, 1.5);
    const cg::Float r = b.size.height / 2;
    cg.saveGState();
    cg.setStrokeColor(ns::Color::keyboardFocusIndicatorColor()->cgColor());
    cg.setLineWidth(3);
    cg.addPath(cg::Path::roundedRect(b, r, r));
    cg.strokePath();
    cg.restoreGState();
}

void SettingsCapsuleButton::viewDidChangeEffectiveAppearance() {
    ns::Button::viewDidChangeEffectiveAppearance();
    restyle();
}

void SettingsCapsuleButton::mouseDown(const ns::Event& e) {
    ns::Button::mouseDown(e);
    restyle();
}

void SettingsCapsuleButton::mouseDragged(const ns::Event& e) {
    ns::Button::mouseDragged(e);
    restyle();
}

void SettingsCapsuleButton::mouseUp(const ns::Event& e) {
    ns::Button::mouseUp(e);
    restyle();
}

void SettingsCapsuleButton::performClick() {
    if (!isEnabled()) return;
    // The action may release the last outside owner of the button; this reference keeps it alive
    // for the setHighlighted(false) after the click.
    auto keep = self();
    setHighlighted(true);
    click();
    setHighlighted(false);
}

} // namespace corvane
