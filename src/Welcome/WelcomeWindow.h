#pragma once
// The card in the middle of the onboarding: the application's icon, the heading "Welcome to
// Corvane", the trigger groups one under another and a "Get Started" button that closes it.
// A VeilWindow, so it floats over the veil and closes with Escape or Command-W; it grows and
// shrinks with its groups, keeping its top edge. Main thread only.
//
// Renames: `init(groups:)` is make(groups).

#include "Welcome/VeilWindow.h"
#include "Welcome/WelcomeLayout.h"

#include <memory>
#include <vector>

namespace ns { class Button; }

namespace corvane {

class AppIconView;
class SettingsGroupView;

class WelcomeWindow final : public VeilWindow {
public:
    static constexpr const char* heading = "Welcome to Corvane";

    static std::shared_ptr<WelcomeWindow> make(std::vector<std::shared_ptr<SettingsGroupView>> groups);
    WelcomeWindow(std::vector<std::shared_ptr<SettingsGroupView>> groups, cg::Float height);

    const std::vector<std::shared_ptr<SettingsGroupView>>& groups() const { return groups_; }
    const std::shared_ptr<ns::Button>& button() const { return button_; }
    const std::shared_ptr<AppIconView>& icon() const { return icon_; }

    // The button's action: closes the window (and so runs onClose).
    void pressed();
    // Lays the groups and the button out anew and resizes the window, top edge fixed; animated
    // together with the change that caused it when one is animating.
    void relayout();

    // The frames for the groups' current heights.
    WelcomeLayout::Frames frames() const;

private:
    void buildContent();

    std::vector<std::shared_ptr<SettingsGroupView>> groups_;
    std::shared_ptr<ns::Button> button_;
    std::shared_ptr<AppIconView> icon_;
};

} // namespace corvane
