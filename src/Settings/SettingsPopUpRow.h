#pragma once
// A row with a title and a borderless pop-up of choices in sections, separated in the menu;
// choices are counted across sections, so a choice's index and its menu item's index differ
// by the separators before it. Only the user's picks report. Main thread only.
//
// Renames: the initialisers from titles are makeTitles and makeSectionTitles, as a braced list
// of titles would fit all three.

#include "Settings/SettingsInfo.h"
#include "Settings/SettingsRowView.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace ns {
class Image;
class PopUpButton;
class TextField;
} // namespace ns

namespace corvane {

class SettingsInfoButton;

class SettingsPopUpRow final : public SettingsRowView {
public:
    struct Choice {
        std::string title;
        std::shared_ptr<ns::Image> image;
        friend bool operator==(const Choice&, const Choice&) = default;
    };

    static std::shared_ptr<SettingsPopUpRow> make(std::string title, std::optional<SettingsInfo> info,
                                                  std::vector<std::vector<Choice>> sections, int selected,
                                                  std::function<void(int)> onChange);
    // One section of choices, titles only.
    static std::shared_ptr<SettingsPopUpRow> makeTitles(std::string title, std::optional<SettingsInfo> info,
                                                        const std::vector<std::string>& titles, int selected,
                                                        std::function<void(int)> onChange);
    // Sections of choices, titles only.
    static std::shared_ptr<SettingsPopUpRow> makeSectionTitles(std::string title, std::optional<SettingsInfo> info,
                                                               const std::vector<std::vector<std::string>>& sectionTitles,
                                                               int selected, std::function<void(int)> onChange);
    SettingsPopUpRow() = default;

    void setSections(std::vector<std::vector<Choice>> sections, int selected);
    void setSectionTitles(const std::vector<std::vector<std::string>>& sectionTitles, int selected);
    const std::vector<std::vector<std::string>>& sections() const { return sections_; }
    const std::vector<int>& items() const { return items_; }
    // The first choice whose menu item is selected; 0 when none is.
    int selection() const;
    // Ignored outside the choices; reports nothing.
    void setSelection(int choice);
    void setEnabled(bool on);
    bool isEnabled() const { return enabled_; }
    void setBlockedInfo(std::optional<SettingsInfo> info);

    const std::shared_ptr<ns::TextField>& title() const { return title_; }
    const std::shared_ptr<ns::PopUpButton>& control() const { return control_; }
    const std::shared_ptr<SettingsInfoButton>& info() const { return info_; }
    const std::shared_ptr<SettingsInfoButton>& blockedButton() const { return blockedButton_; }
    std::function<void(int)> onChange;

    void layout() override;
    void setFrameSize(cg::Size s) override;
    void mouseDown(const ns::Event& e) override;

private:
    bool enabled_ = true;
    std::optional<SettingsInfo> blockedInfo_;
    std::vector<std::vector<std::string>> sections_;
    std::vector<int> items_;
    std::shared_ptr<ns::TextField> title_;
    std::shared_ptr<SettingsInfoButton> info_, blockedButton_;
    std::shared_ptr<ns::PopUpButton> control_;
};

} // namespace corvane
