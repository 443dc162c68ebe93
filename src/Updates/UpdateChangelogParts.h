#pragma once
// The pieces of the changelog: a section's clickable header (icon, title, note count and a
// chevron that turns down when open), the chevron, one note line, and the blurred strips
// along the scroll edges with their private-layer backdrop. Main thread only.

#include "Updates/KitFlippedView.h"
#include "Updates/UpdateSectionIcon.h"
#include "Updates/UpdateSectionStyle.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ns { class ImageView; class TextField; }

namespace corvane {

class UpdateChevron final : public KitFlippedView {
public:
    static std::shared_ptr<UpdateChevron> make();

    std::shared_ptr<ns::ImageView> image;
    double alignedWidth = 0;
    bool turned = false;

    void setTurned(bool on, bool animated);
    ca::Transform3D turnTransform(bool on) const;
    void layout() override;
};

class UpdateSectionHeader final : public KitFlippedView, public KitBlock {
public:
    static std::shared_ptr<UpdateSectionHeader> make(const UpdateSectionStyle& style, std::size_t count, bool expanded);

    std::function<void()> onClick;
    std::shared_ptr<UpdateSectionIcon> icon;
    std::shared_ptr<ns::TextField> title, count;
    std::shared_ptr<UpdateChevron> chevron;
    bool expanded = false;

    double heightForWidth(double) override { return 20; }
    void applyExpanded(bool animated);
    void layout() override;
    // A click acts on the press, not on the release.
    void mouseDown(const ns::Event& e) override;
    bool accessibilityPerformPress() override;
};

class UpdateNoteLine final : public KitFlippedView, public KitBlock {
public:
    static std::shared_ptr<UpdateNoteLine> make(const std::string& text, const std::optional<std::string>& bullet);

    std::shared_ptr<ns::ImageView> bullet;
    std::shared_ptr<ns::TextField> text;

    double heightForWidth(double width) override;
    void layout() override;
};

class UpdateScrollEdgeBlur final : public ns::View {
public:
    static std::shared_ptr<UpdateScrollEdgeBlur> make(bool top);

    std::shared_ptr<ca::Layer> backdrop;

    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void layout() override;
};

// A variable-blur backdrop made from the private classes by name; none without them.
std::shared_ptr<ca::Layer> makeEdgeBlurLayer(bool top);
// 1 × 64 pixels whose red runs from 1 at the outer edge to 0 inside, smoothly.
std::shared_ptr<cg::Image> edgeBlurMask(bool top);
// Five black colours whose alphas fade an edge zone by an amount 0…1.
std::vector<std::shared_ptr<const cg::Color>> fadeColors(double amount);

} // namespace corvane
