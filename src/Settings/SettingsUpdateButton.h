#pragma once
// The About header's software-update button: a capsule button whose title, or a status line
// with a small spinner beside it, follows the update activity. A change of the shown text rolls
// the old letters into the new ones through a words stage while the spinner fades or slides.
// One fixed width fits every title, so the header never moves. The capsule's press action
// belongs to the header; this only enables the capsule and decides what it shows. Main thread
// only; the delayed settle holds the button weakly.

#include "AppKit/ProgressIndicator.h"
#include "AppKit/View.h"
#include "Foundation/NotificationCenter.h"
#include "Settings/SettingsCapsuleButton.h"
#include "Settings/SettingsUpdateActivity.h"
#include "Settings/SettingsWordsStage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class SettingsUpdateButton final : public ns::View {
public:
    using Activity = SettingsUpdateActivity;

    static std::shared_ptr<SettingsUpdateButton> make(std::shared_ptr<SettingsCapsuleButton> button,
                                                      const std::vector<std::string>& titles);
    explicit SettingsUpdateButton(std::shared_ptr<SettingsCapsuleButton> button);
    ~SettingsUpdateButton() override;

    const std::shared_ptr<SettingsCapsuleButton>& button() const { return button_; }
    const std::shared_ptr<ns::ProgressIndicator>& spinner() const { return spinner_; }
    const std::shared_ptr<SettingsWordsStage>& stage() const { return stage_; }
    double width() const { return width_; }
    bool isRolling() const { return rolling_; }

    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    bool canCheck() const { return canCheck_; }
    void setCanCheck(bool on);
    const Activity& activity() const { return activity_; }
    void setActivity(const Activity& activity);

    // The status line an activity shows over the capsule; absent when the capsule titles itself.
    static std::optional<std::string> statusText(const Activity& activity);
    // The text frame of a title, centred on whole pixels right of the spinner's room.
    cg::Rect textFrame(const std::string& text, bool withSpinner) const;
    std::optional<SettingsWordsStage::Words> words(const Activity& activity, bool enabled) const;

    cg::Size intrinsicContentSize() const override;
    void layout() override;
    void viewDidMoveToWindow() override;
    void viewDidChangeEffectiveAppearance() override { settle(); }

private:
    struct Displayed {
        std::string text;
        bool own = false;
    };
    Displayed displayed(const Activity& activity) const;
    bool enabledFor(const Activity& activity) const;
    std::shared_ptr<ns::Font> font() const;
    double scale() const;
    void updateSpinner();
    void settle();
    void windowChanged();
    void startRoll(const SettingsWordsStage::Words& from, const SettingsWordsStage::Words& to, bool spinnerBefore,
                   bool spinnerAfter, double spinnerX);
    void fadeSpinner(bool in, long turn);

    std::shared_ptr<SettingsCapsuleButton> button_;
    std::string title_;
    bool canCheck_ = true;
    Activity activity_;
    std::shared_ptr<ns::ProgressIndicator> spinner_;
    std::shared_ptr<SettingsWordsStage> stage_;
    double width_ = 0;
    long turn_ = 0;
    bool rolling_ = false;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> observers_;
};

} // namespace corvane
