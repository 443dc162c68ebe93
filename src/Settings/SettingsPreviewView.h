#pragma once
// The rounded box that frames a pane's live preview with a thin rim. It never takes mouse
// events, so the preview stays a picture and clicks reach the views behind. Main thread only.

#include "AppKit/View.h"
#include "Settings/SettingsColored.h"

namespace corvane {

class SettingsPreviewView final : public ns::View, public SettingsColored {
public:
    static std::shared_ptr<SettingsPreviewView> make(std::shared_ptr<ns::View> content);
    SettingsPreviewView() = default;

    const std::shared_ptr<ns::View>& content() const { return content_; }
    const std::shared_ptr<ns::View>& rim() const { return rim_; }

    void recolor() override;
    bool isFlipped() const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void layout() override;
    void setFrameSize(cg::Size s) override;
    void viewDidChangeEffectiveAppearance() override;

private:
    std::shared_ptr<ns::View> content_, rim_;
};

} // namespace corvane
