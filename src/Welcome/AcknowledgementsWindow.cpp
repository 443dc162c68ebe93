/*
 * Loads the acknowledgements text from a bundle and shows it in a resizable window. `make` reads
 * the text, constructs the window and then runs `build`, which configures the views and ends with
 * the first `fitText`; later frame changes through `setFrame` measure the text again. `present`
 * can be called repeatedly on the same window, and `close` hands control back through a handler
 * that is used up by the call.
 */
#include "Welcome/AcknowledgementsWindow.h"

#include "AppKit/Color.h"
#include "AppKit/Event.h"
#include "AppKit/Font.h"
#include "AppKit/LayoutManager.h"
#include "AppKit/Screen.h"
#include "AppKit/ScrollView.h"
#include "AppKit/TextContainer.h"
#include "AppKit/TextView.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Bundle.h"
#include "Foundation/RegularFile.h"
#include "Foundation/Strings.h"
#include "Settings/SpaceArrival.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace corvane {

namespace {

constexpr std::uint64_t style = ns::windowstyle::titled | ns::windowstyle::closable | ns::windowstyle::resizable;
// Full-screen auxiliary, full-screen disallows tiling.
constexpr std::uint64_t collection = 0x1100;
constexpr std::int64_t documentWindowAnimation = 3;
constexpr std::int64_t tabbingDisallowed = 2;
constexpr cg::Float inset = 24;

} // namespace

// Each failure returns the fallback sentence in place of the text, so callers need no error path.
std::string AcknowledgementsWindow::text(const std::shared_ptr<ns::Bundle>& bundle) {
    if (!bundle) return fallback;
    const auto url = bundle->url("Acknowledgments", "txt");
    if (!url) return fallback;
    // A folder, FIFO or device in the file's place, or a file far larger than any real
    // acknowledgements (a sparse file, a link to /dev/zero), is refused without blocking.
    const auto bytes = ns::readRegularFile(url->path(), largestFile);
    if (!bytes) return fallback;
    std::string contents(bytes->begin(), bytes->end());
    // The whole file is checked at once: a single invalid byte sequence rejects all of it, and no
    // partial text is shown.
    if (!ns::isValidUTF8(contents)) return fallback;
    return contents;
}

// Only creates the window and its views. They are connected in `build`, so a window constructed
// without `make` has no text on show.
AcknowledgementsWindow::AcknowledgementsWindow(std::string text)
    : ns::Window(cg::Rect(0, 0, 780, 640), style, ns::BackingStoreType::buffered, true),
      text_(std::move(text)),
      scroll_(std::make_shared<ns::ScrollView>(cg::Rect(0, 0, 780, 640))),
      textView_(ns::TextView::make(cg::Rect(0, 0, 780, 640))),
      arrival_(SpaceArrival::make(1)) {}

std::shared_ptr<AcknowledgementsWindow> AcknowledgementsWindow::make(const std::shared_ptr<ns::Bundle>& bundle) {
    auto window = ns::Window::make<AcknowledgementsWindow>(text(bundle));
    window->build();
    return window;
}

void AcknowledgementsWindow::build() {
    dispatch::assertMain();
    setTitle("Acknowledgements");
    // The window is owned by shared pointers and can be presented again after closing, so closing
    // must not release it.
    setReleasedWhenClosed(false);
    setAnimationBehavior(documentWindowAnimation);
    setCollectionBehavior(collection);
    setTabbingMode(tabbingDisallowed);
    // The minimum is meant for the content, 480 by 320, and is converted because `setMinSize`
    // counts the title bar too.
    setMinSize(frameRectForContentRect(cg::Rect(0, 0, 480, 320)).size);

    scroll_->setHasVerticalScroller(true);
    scroll_->setAutoresizingMask(ns::autoresizing::widthSizable | ns::autoresizing::heightSizable);
    // Only the width follows the scroll view; the height belongs to `fitText`.
    textView_->setAutoresizingMask(ns::autoresizing::widthSizable);
    textView_->setEditable(false);
    textView_->setSelectable(true);
    textView_->setRichText(false);
    textView_->setDrawsBackground(false);
    // Without the container's own padding, `inset` alone sets the margin around the text.
    textView_->textContainer()->setLineFragmentPadding(0);
    textView_->setTextContainerInset({inset, inset});
    textView_->setFont(ns::Font::monospacedSystemFont(12));
    textView_->setTextColor(ns::Color::labelColor());
    textView_->setString(text_);
    scroll_->setDocumentView(textView_);
    scroll_->setDrawsBackground(false);
    setContentView(scroll_);
    setInitialFirstResponder(textView_);
    makeFirstResponder(textView_);
    // Comes last because the measured height depends on the font, the inset and the string set
    // above.
    fitText();
}

// The text view grows downwards to hold its text, as the platform's scrollable text view does.
void AcknowledgementsWindow::fitText() {
    if (!textView_ || !scroll_) return;
    const cg::Size visible = scroll_->contentSize();
    // The width is set before measuring, since it decides where lines wrap and so how tall the
    // text is.
    textView_->setFrameSize({visible.width, visible.height});
    const auto used = textView_->layoutManager()->usedRectForTextContainer(*textView_->textContainer());
    // The inset counts twice, above and below. Text ending at 1000.3 gives 1001 + 48 = 1049; text
    // ending at 100 gives 148, and in a 640 high view the frame stays at 640 to fill it.
    textView_->setFrameSize({visible.width, std::max(visible.height, std::ceil(used.maxY()) + 2 * inset)});
}

void AcknowledgementsWindow::setFrame(const cg::Rect& f, bool display, bool animate) {
    // The base class goes first so that `fitText` reads the new content size.
    ns::Window::setFrame(f, display, animate);
    fitText();
}

void AcknowledgementsWindow::present(const std::shared_ptr<ns::Screen>& given) {
    dispatch::assertMain();
    // A window already on screen keeps its place, even when another screen is given.
    if (!isVisible()) {
        if (auto screen = given ? given : ns::Screen::main()) {
            const cg::Rect area = screen->visibleFrame();
            const cg::Size size = frame().size;
            setFrameOrigin({std::round(area.midX() - size.width * 0.5), std::round(area.midY() - size.height * 0.5)});
        }
    }
    arrival_->arrive(std::static_pointer_cast<ns::Window>(shared_from_this()));
    makeKeyAndOrderFront();
}

void AcknowledgementsWindow::close() {
    ns::Window::close();
    // The handler is moved out and cleared before it runs, so a nested `close` does not call it
    // twice and a handler it installs for next time survives. No member is touched after the call.
    auto taken = std::move(onClose);
    onClose = nullptr;
    if (taken) taken();
}

bool AcknowledgementsWindow::performKeyEquivalent(const ns::Event& e) {
    // The flags are compared for equality, so Command-Shift-C is not taken here and goes to the
    // base class.
    if (e.type() == ns::EventType::keyDown &&
        (e.modifierFlags() & ns::modifierflag::deviceIndependentFlagsMask) == ns::modifierflag::command) {
        std::string key = e.charactersIgnoringModifiers();
        // The cast keeps bytes above 127 within the range `tolower` accepts.
        for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (key == "c") {
            textView_->copy();
            return true;
        }
        if (key == "a") {
            textView_->selectAll();
            return true;
        }
    }
    return ns::Window::performKeyEquivalent(e);
}

} // namespace corvane
