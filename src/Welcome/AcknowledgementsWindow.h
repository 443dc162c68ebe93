#pragma once
// Shows the acknowledgements file that ships in the settings application's bundle in a
// scrollable, selectable, read-only monospaced text view. The host keeps one window and
// presents it again; it is centred only when it is not on screen. Main thread only.
//
// Renames: `init(bundle:)` is make(bundle); `present(on:)` is present(screen).

#include "AppKit/Window.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>

namespace ns { class Bundle; class Screen; class ScrollView; class TextView; }

namespace corvane {

class SpaceArrival;

class AcknowledgementsWindow final : public ns::Window {
public:
    static constexpr const char* fallback = "Acknowledgements are unavailable: Acknowledgments.txt is not in the app.";
    // Far above any real acknowledgements file (a few hundred kilobytes); anything larger is no
    // such file and reads as the fallback. The window lays all of its text out when it opens,
    // which for this much text stays well under a second.
    static constexpr std::size_t largestFile = std::size_t{1} << 20;

    static std::shared_ptr<AcknowledgementsWindow> make(const std::shared_ptr<ns::Bundle>& bundle);
    explicit AcknowledgementsWindow(std::string text);

    std::function<void()> onClose;
    const std::shared_ptr<ns::TextView>& textView() const { return textView_; }
    const std::shared_ptr<ns::ScrollView>& scrollView() const { return scroll_; }
    const std::shared_ptr<SpaceArrival>& arrival() const { return arrival_; }

    // The file's text as UTF-8; the fallback sentence when it is missing, unreadable, no regular
    // file, larger than largestFile or not UTF-8.
    static std::string text(const std::shared_ptr<ns::Bundle>& bundle);

    void present(const std::shared_ptr<ns::Screen>& screen);
    // The platform's close, then onClose once.
    void close() override;
    // Exactly Command-C copies and Command-A selects all; everything else passes on (so
    // Command-W reaches the main menu's Close).
    bool performKeyEquivalent(const ns::Event& e) override;
    using ns::Window::setFrame;
    void setFrame(const cg::Rect& f, bool display, bool animate = false) override;

private:
    void build();
    void fitText();

    std::string text_;
    std::shared_ptr<ns::ScrollView> scroll_;
    std::shared_ptr<ns::TextView> textView_;
    std::shared_ptr<SpaceArrival> arrival_;
};

} // namespace corvane
