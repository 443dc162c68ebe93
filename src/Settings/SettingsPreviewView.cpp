/*
 * Stacks an optional content view and a border-only rim view in a rounded box that clips them.
 * Both children are refitted to the box's bounds in layout, and the rim's colour is set once in
 * make and again whenever the appearance changes.
 */
#include "Settings/SettingsPreviewView.h"

#include "Settings/SettingsFill.h"
#include "Settings/SettingsMetrics.h"

namespace corvane {

namespace {

class RimView final : public ns::View {
public:
    using ns::View::View;
    bool isFlipped() const override { return true; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
};

} // namespace

std::shared_ptr<SettingsPreviewView> SettingsPreviewView::make(std::shared_ptr<ns::View> content) {
    auto preview = std::make_shared<SettingsPreviewView>();
    auto rim = std::make_shared<RimView>(cg::Rect{});
    rim->setWantsLayer(true);
    rim->layer()->setCornerRadius(SettingsMetrics::previewRadius);
    rim->layer()->setCornerCurve("continuous");
    rim->layer()->setBorderWidth(1);
    preview->rim_ = rim;
    preview->content_ = std::move(content);
    preview->setWantsLayer(true);
    preview->layer()->setCornerRadius(SettingsMetrics::previewRadius);
    preview->layer()->setCornerCurve("continuous");
    // Clips the content to the rounded corners; the rim uses the same radius and curve, so its
    // border follows the clipped edge.
    preview->layer()->setMasksToBounds(true);
    namespace a = ns::autoresizing;
    if (preview->content_) {
        preview->content_->setAutoresizingMask(a::widthSizable | a::heightSizable);
        preview->addSubview(preview->content_);
    }
    rim->setAutoresizingMask(a::widthSizable | a::heightSizable);
    // Added after the content so the border draws above it.
    preview->addSubview(rim);
    preview->recolor();
    return preview;
}

void SettingsPreviewView::setFrameSize(cg::Size s) {
    ns::View::setFrameSize(s);
    // Asks for a layout pass, where both children take the new bounds.
    setNeedsLayout(true);
}

void SettingsPreviewView::layout() {
    if (content_) content_->setFrame(bounds());
    rim_->setFrame(bounds());
}

void SettingsPreviewView::recolor() {
    // A layer's border colour is a fixed value that does not follow the appearance by itself, so
    // it is resolved afresh here.
    if (auto l = rim_->layer()) l->setBorderColor(SettingsFill(SettingsFill::rim).color(*effectiveAppearance()));
}

void SettingsPreviewView::viewDidChangeEffectiveAppearance() {
    ns::View::viewDidChangeEffectiveAppearance();
    recolor();
}

} // namespace corvane
