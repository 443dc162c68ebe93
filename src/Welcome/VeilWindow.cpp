/*
 * Builds a transparent titled window whose content is a masked visual-effect view carrying a
 * flipped canvas, and keeps it centred on one display. The object is constructed first and then
 * set up by build, which ends by registering for screen changes. From then on place records the
 * display number, and a screen change places the window again unless it was never placed or has
 * been set free. Command-W, Escape and the close action all end in close, which drops the
 * registration and hands control to onClose.
 */
#include "Welcome/VeilWindow.h"

#include "AppKit/Application.h"
#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/Screen.h"
#include "AppKit/TextField.h"
#include "Dispatch/Dispatch.h"
#include "Platform/ScreenIdentity.h"
#include "Settings/SettingsWindow.h"

#include <cctype>
#include <cmath>

namespace corvane {

namespace {

class Flipped final : public ns::View {
public:
    using ns::View::View;
    bool isFlipped() const override { return true; }
};

// The titled style lets the window become key, which a borderless one refuses by default; the
// full-size content view runs the card up under the title bar.
constexpr std::uint64_t veilStyle = ns::windowstyle::titled | ns::windowstyle::closable | ns::windowstyle::fullSizeContentView;
// Can join all Spaces, full-screen auxiliary, full-screen none, full-screen disallows tiling.
constexpr std::uint64_t collection = 0x1301;
constexpr std::int64_t documentWindowAnimation = 3;
constexpr std::int64_t titleHidden = 1;
constexpr std::int64_t tabbingDisallowed = 2;

} // namespace

VeilWindow::VeilWindow(std::string title, ns::VisualEffectMaterial material, cg::Float width, cg::Float height,
                       cg::Float cornerRadius)
    : ns::Window(cg::Rect(0, 0, width, height), veilStyle, ns::BackingStoreType::buffered, true),
      effect_(std::make_shared<ns::VisualEffectView>(cg::Rect(0, 0, width, height))),
      canvas_(std::make_shared<Flipped>(cg::Rect(0, 0, width, height))),
      title_(std::move(title)),
      material_(material),
      cornerRadius_(cornerRadius) {}

void VeilWindow::build() {
    dispatch::assertMain();
    setTitlebarAppearsTransparent(true);
    setTitleVisibility(titleHidden);
    setTitle(title_);
    // The shared pointer owns the window, so closing must not release it as well.
    setReleasedWhenClosed(false);
    setAnimationBehavior(documentWindowAnimation);
    setCanHide(false);
    setCollectionBehavior(collection);
    setMovable(false);
    setTabbingMode(tabbingDisallowed);
    setExcludedFromWindowsMenu(true);
    setOpaque(false);
    setBackgroundColor(ns::Color::clearColor());
    for (int button : {0, 1, 2}) setStandardButtonHidden(button, true);

    effect_->setMaterial(material_);
    effect_->setBlendingMode(ns::VisualEffectBlendingMode::behindWindow);
    effect_->setState(ns::VisualEffectState::active);
    effect_->setMaskImage(SettingsWindow::maskImage(cornerRadius_));
    setContentView(effect_);
    canvas_->setAutoresizingMask(ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
    effect_->addSubview(canvas_);
    followDisplays();
}

// Covers a window dropped without a close; close resets the token, so it is not removed twice.
VeilWindow::~VeilWindow() {
    if (displays_) ns::NotificationCenter::defaultCenter()->removeObserver(displays_);
}

std::shared_ptr<VeilWindow> VeilWindow::make(std::string title, ns::VisualEffectMaterial material, cg::Float width,
                                             cg::Float height, cg::Float cornerRadius) {
    auto window = ns::Window::make<VeilWindow>(std::move(title), material, width, height, cornerRadius);
    window->build();
    return window;
}

void VeilWindow::followDisplays() {
    // A second call keeps the one registration. The closure holds the window weakly, because a
    // strong reference in the notification centre would keep an unclosed window alive.
    if (displays_) return;
    std::weak_ptr<VeilWindow> weak = std::static_pointer_cast<VeilWindow>(shared_from_this());
    displays_ = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::appnotification::didChangeScreenParameters), nullptr, dispatch::main(),
        [weak](const ns::Notification&) {
            if (auto window = weak.lock()) window->displaysChanged();
        });
}

void VeilWindow::displaysChanged() {
    // Zero is the value before the first place, and a free window stays where the user dragged it.
    // If the display has gone, the main screen takes over and place records that one instead.
    if (display_ == 0 || isFree_) return;
    auto screen = ns::Screen::withDisplayID(display_);
    place(screen ? screen : ns::Screen::main());
}

void VeilWindow::setIsFree(bool on) {
    if (on == isFree_) return;
    isFree_ = on;
    setMovable(on);
    setMovableByWindowBackground(on);
    if (on) setLevel(cg::windowLevelForKey(cg::WindowLevelKey::normal));
}

std::shared_ptr<ns::TextField> VeilWindow::addHeading(std::string text, const cg::Rect& frame) {
    auto label = ns::TextField::label(std::move(text));
    label->setFont(ns::Font::systemFont(40, ct::fontweight::semibold));
    label->setAlignment(ct::TextAlignment::center);
    label->setFrame(frame);
    canvas_->addSubview(label);
    return label;
}

void VeilWindow::place(const std::shared_ptr<ns::Screen>& given) {
    auto screen = given ? given : ns::Screen::main();
    if (!screen) return;
    const cg::Rect bounds = screen->frame();
    const cg::Size size = frame().size;
    // Rounding keeps the origin on whole points: a 464 by 701 window on a 1440 by 900 screen at
    // the origin gets x = 720 - 232 = 488 and y = 450 - 350.5 = 99.5, rounded to 100.
    setFrameOrigin({std::round(bounds.midX() - size.width * 0.5), std::round(bounds.midY() - size.height * 0.5)});
    display_ = displayID(*screen);
}

void VeilWindow::close() {
    ns::Window::close();
    if (displays_) {
        ns::NotificationCenter::defaultCenter()->removeObserver(displays_);
        displays_.reset();
    }
    // The handler is moved out and cleared before it runs, so it may set a new onClose or cause
    // another close without being run twice.
    auto taken = std::move(onClose);
    onClose = nullptr;
    if (taken) taken();
}

bool VeilWindow::performKeyEquivalent(const ns::Event& e) {
    // Command has to be the only modifier: Command-Shift-W goes on to the base class.
    if (e.type() == ns::EventType::keyDown &&
        (e.modifierFlags() & ns::modifierflag::deviceIndependentFlagsMask) == ns::modifierflag::command) {
        std::string key = e.charactersIgnoringModifiers();
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (key == "w") {
            close();
            return true;
        }
    }
    return ns::Window::performKeyEquivalent(e);
}

bool VeilWindow::performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) {
    if (selector == "performClose:" || selector == "cancelOperation:") {
        close();
        return true;
    }
    return ns::Window::performAction(selector, sender);
}

} // namespace corvane
