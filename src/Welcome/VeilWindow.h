#pragma once
// The base of the onboarding's windows: a card with a hidden title bar over a visual-effect
// background, a flipped canvas for its content, centred on a display and following that
// display when screens change, closed by Escape or Command-W. Main thread only.
//
// Renames: `addHeading(_:frame:)` is addHeading(text, frame); `place(on:)` is place(screen);
// the `display` field is displayNumber(); the `displays` registration is private.

#include "AppKit/VisualEffectView.h"
#include "AppKit/Window.h"
#include "Foundation/NotificationCenter.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace ns { class Screen; class TextField; }

namespace corvane {

class VeilWindow : public ns::Window {
public:
    static std::shared_ptr<VeilWindow> make(std::string title, ns::VisualEffectMaterial material, cg::Float width,
                                            cg::Float height, cg::Float cornerRadius);
    // Use make (or a subclass's make): the display registration needs the finished object.
    VeilWindow(std::string title, ns::VisualEffectMaterial material, cg::Float width, cg::Float height,
               cg::Float cornerRadius);
    ~VeilWindow() override;

    std::function<void()> onClose;
    const std::shared_ptr<ns::View>& canvas() const { return canvas_; }
    const std::shared_ptr<ns::VisualEffectView>& effect() const { return effect_; }
    bool isFree() const { return isFree_; }
    void setIsFree(bool on);
    std::uint32_t displayNumber() const { return display_; }

    // A centred label in the 40-point semibold system font, added to the canvas.
    virtual std::shared_ptr<ns::TextField> addHeading(std::string text, const cg::Rect& frame);
    // Centres the window on the screen's frame (the main screen when null; nothing without
    // any screen) and pins it to that display.
    virtual void place(const std::shared_ptr<ns::Screen>& screen);

    // The platform's close, then the registration ends and onClose runs once.
    void close() override;
    bool performKeyEquivalent(const ns::Event& e) override;
    // "performClose:" closes without the close button's checks; "cancelOperation:" (Escape) closes.
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;

protected:
    // The window's set-up and its screen registration: every make calls it once the object is
    // shared, before anything else.
    void build();

private:
    void followDisplays();
    void displaysChanged();

    std::shared_ptr<ns::VisualEffectView> effect_;
    std::shared_ptr<ns::View> canvas_;
    bool isFree_ = false;
    std::uint32_t display_ = 0;
    std::shared_ptr<ns::NotificationCenter::Token> displays_;
    std::string title_;
    ns::VisualEffectMaterial material_;
    cg::Float cornerRadius_;
};

} // namespace corvane
