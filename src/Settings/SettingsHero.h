#pragma once
// A centred block for the top of a pane: a picture, a bold title, short secondary lines and a
// row of buttons, stacked with configurable gaps. An animated update that changes a one-line
// line rolls its letters from the old text to the new on a words stage instead of swapping
// them. A settings row, so it sits in a stack and answers its own height. Main thread only; a
// roll's end holds the hero weakly.

#include "AppKit/TextField.h"
#include "Settings/SettingsRowView.h"
#include "Settings/SettingsWordsStage.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class SettingsHero : public SettingsRowView {
public:
    struct Line {
        std::string text;
        bool isSelectable = false;
        friend bool operator==(const Line&, const Line&) = default;
    };
    struct Spacing {
        cg::Float top = 0;
        cg::Float picture = 0;
        cg::Float line = 0;
        cg::Float button = 0;
        // Below the buttons; counted in the height only.
        cg::Float foot = 0;
        friend bool operator==(const Spacing&, const Spacing&) = default;
    };

    static std::shared_ptr<SettingsHero> make(std::shared_ptr<ns::View> picture, cg::Size pictureSize, Spacing spacing,
                                              cg::Float titleSize);
    SettingsHero(std::shared_ptr<ns::View> picture, cg::Size pictureSize, Spacing spacing, cg::Float titleSize);

    const std::shared_ptr<ns::View>& picture() const { return picture_; }
    cg::Size pictureSize() const { return pictureSize_; }
    const Spacing& spacing() const { return spacing_; }
    const std::shared_ptr<ns::TextField>& title() const { return title_; }
    const std::vector<std::shared_ptr<ns::TextField>>& lines() const { return lines_; }
    const std::vector<std::shared_ptr<ns::View>>& buttons() const { return buttons_; }
    const std::shared_ptr<SettingsWordsStage>& stage() const { return stage_; }

    // The same view again changes nothing, not even size and spacing.
    void setPicture(std::shared_ptr<ns::View> picture, cg::Size size, Spacing spacing);
    void update(const std::string& title, const std::vector<Line>& lines, std::vector<std::shared_ptr<ns::View>> buttons,
                bool animated);

    cg::Float height(cg::Float width) const override;
    void layout() override;

private:
    std::optional<SettingsWordsStage::Words> capture(ns::TextField& label);
    void rollFrom(const std::vector<std::optional<SettingsWordsStage::Words>>& captured);
    void stopRolling();
    SettingsWordsStage& ensureStage();

    std::shared_ptr<ns::View> picture_;
    cg::Size pictureSize_;
    Spacing spacing_;
    std::shared_ptr<ns::TextField> title_;
    std::vector<std::shared_ptr<ns::TextField>> lines_;
    std::vector<std::shared_ptr<ns::View>> buttons_;
    std::shared_ptr<SettingsWordsStage> stage_;
    long turn_ = 0;
};

} // namespace corvane
