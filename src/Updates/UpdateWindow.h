#pragma once
// The update window: the update prompt in a frameless-looking window with a rounded
// visual-effect background, 500 points wide, its height following the prompt (animated while
// on screen). Escape and the Close command only ask to close; the controller decides, and only
// in the phases that allow it. Main thread only.
//
// Renames: `cancelOperation:` and `performClose:` arrive through performAction.

#include "AppKit/VisualEffectView.h"
#include "AppKit/Window.h"
#include "Updates/UpdatePromptView.h"

#include <functional>
#include <memory>

namespace corvane {

class UpdateWindowChrome final : public ns::View {
public:
    static std::shared_ptr<UpdateWindowChrome> make(std::shared_ptr<UpdatePromptView> content);

    std::shared_ptr<ns::VisualEffectView> material;
    std::shared_ptr<UpdatePromptView> content;

    bool isFlipped() const override { return true; }
    void layout() override;
};

class UpdateWindow final : public ns::Window {
public:
    static std::shared_ptr<UpdateWindow> make(std::shared_ptr<UpdatePromptView> prompt);
    explicit UpdateWindow(std::shared_ptr<UpdatePromptView> prompt);

    std::function<void()> onCloseRequest;
    bool isClosable = true;
    std::shared_ptr<UpdatePromptView> prompt;
    bool hasSized = false;

    static constexpr double width = 500;
    static constexpr double resizeDuration = 0.4;

    // Fits the content to a height (rounded up to whole points), keeping the top edge and the
    // centre; animated once sized while on screen, unless the system reduces motion.
    void fit(double contentHeight);
    void requestClose();

    bool canBecomeKeyWindow() const override { return true; }
    // A new size lands on whole points; a pure move passes unchanged.
    void setFrame(const cg::Rect& f, bool display, bool animate = false) override;
    using ns::Window::setFrame;
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;

private:
    void setUpWindow();
};

// Whether a phase lets the window be closed.
bool updateWindowClosable(UpdatePromptModel::Phase phase);

} // namespace corvane
