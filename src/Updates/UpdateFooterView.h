#pragma once
// The bottom row of the update prompt: the buttons that fit the prompt model's phase (an
// optional leading "Remind Me Later" or "Cancel", the install control, or a single "OK" when
// the update failed). "Update Now" turns the install control into the install morph's bar
// while the update downloads and is prepared; "Restart Now" moves its title aside for a small
// spinner while it installs. Every press goes to the model's `perform`; the footer decides
// nothing else. The prompt view forwards phase and progress changes. Main thread only.

#include "Updates/KitFlippedView.h"
#include "Updates/UpdateApp.h"
#include "Updates/UpdateInstallMorph.h"
#include "Updates/UpdatePromptModel.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace ns { class Button; class ProgressIndicator; class TextField; }

namespace corvane {

class UpdateFooterView final : public KitFlippedView {
public:
    using Phase = UpdatePromptModel::Phase;
    using Action = UpdatePromptModel::Action;

    static std::shared_ptr<UpdateFooterView> make(std::shared_ptr<UpdatePromptModel> model, UpdateApp app);
    UpdateFooterView(std::shared_ptr<UpdatePromptModel> model, UpdateApp app);

    std::shared_ptr<UpdatePromptModel> model;
    UpdateApp app;
    Phase footerPhase;
    bool installMorph = false;
    bool installStandIn = false;
    std::shared_ptr<ns::Button> leading;
    std::optional<Action> leadingAction;
    std::shared_ptr<UpdateInstallMorph> morph;
    std::shared_ptr<ns::Button> install;
    std::vector<std::shared_ptr<ns::Button>> buttons;
    bool usesSlot = false;
    std::optional<std::string> installShown;
    std::optional<std::pair<std::shared_ptr<ns::ProgressIndicator>, std::shared_ptr<ns::TextField>>> restarting;

    void phaseChanged(Phase from, Phase to);
    void rebuild(bool animated);
    void installPressed();
    void layoutButtons();
    void layout() override;

    // How long the morph keeps standing in for a button it grew back into.
    static constexpr double standInTime = 0.3;

private:
    void setUp();
    std::shared_ptr<ns::Button> makeButton(const std::string& title, std::function<void()> action, const std::string& key);
    void setLeading(const std::optional<std::string>& title, Action action, bool animated);
    void showRestarting(bool animated);
    void layoutRestarting();
    void clearRestarting();
    UpdateInstallMorph::Fill morphFill() const;
    std::weak_ptr<UpdateFooterView> weakSelf();
};

} // namespace corvane
