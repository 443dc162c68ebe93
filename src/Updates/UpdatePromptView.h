#pragma once
// The whole content of the update window: the application's icon, a title and an explanation
// beside it, the button footer along the bottom and, while a release is on offer, its release
// notes between them. It follows the prompt model through one observer and tells the window
// the height it wants. Main thread only.

#include "AppKit/TextField.h"
#include "Updates/UpdateApp.h"
#include "Updates/UpdateChangelogView.h"
#include "Updates/UpdateFooterView.h"
#include "Updates/UpdatePromptModel.h"

#include <functional>
#include <memory>

namespace corvane {

class UpdatePromptView final : public ns::View {
public:
    static std::shared_ptr<UpdatePromptView> make(std::shared_ptr<UpdatePromptModel> model, UpdateApp app);
    UpdatePromptView(std::shared_ptr<UpdatePromptModel> model, UpdateApp app);

    std::shared_ptr<UpdatePromptModel> model;
    UpdateApp app;
    std::function<void(double)> onHeight;
    std::shared_ptr<ns::View> icon;
    std::shared_ptr<ns::TextField> titleLabel, detailLabel;
    std::shared_ptr<UpdateFooterView> footer;
    std::shared_ptr<UpdateChangelogView> changelog;
    bool showsChangelog = false;

    static constexpr double labelWidth = 377.1875;
    static constexpr double headerInset = 11.40625;
    static constexpr double changelogHeight = 434.5;
    static constexpr double fullHeight = 600;

    // Where the header's parts go for a title and detail of these heights: the text block
    // and the icon are centred against each other, whichever is taller.
    struct Header {
        double content, iconY, titleY, compactHeight;
    };
    static Header header(double titleHeight, double detailHeight);

    double preferredHeight() const;
    void modelChanged(UpdatePromptModel::Change change);
    void refreshTexts();
    void syncChangelog();
    void installChangelog(bool animated);
    std::string titleText() const;
    std::string detailText() const;
    std::string releaseLabel(const UpdatePromptModel::Release& release) const;
    std::string installedLabel() const;

    bool isFlipped() const override { return true; }
    void layout() override;

private:
    void setUp();
    // The title and detail heights at the label width.
    std::pair<double, double> textHeights() const;
};

} // namespace corvane
