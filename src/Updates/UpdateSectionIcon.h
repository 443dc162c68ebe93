#pragma once
// A release-notes section's header icon: a small rounded square with a vertical gradient of
// the style's two colours, a faint light rim, a soft shadow and the symbol in white, redrawn
// when the window moves to a screen of another scale.

#include "AppKit/Image.h"
#include "QuartzCore/GradientLayer.h"
#include "QuartzCore/ShapeLayer.h"
#include "Updates/UpdateSectionStyle.h"

#include "AppKit/View.h"

namespace corvane {

class UpdateSectionIcon final : public ns::View {
public:
    static std::shared_ptr<UpdateSectionIcon> make(const std::string& symbol, const UpdateSectionStyle::Colors& colors, double size);
    UpdateSectionIcon(const std::string& symbol, const UpdateSectionStyle::Colors& colors, double size);

    std::shared_ptr<ca::GradientLayer> square, edge;
    std::shared_ptr<ca::ShapeLayer> edgeMask;
    std::shared_ptr<ca::Layer> symbol;
    double size;
    std::shared_ptr<ns::Image> image;

    void drawSymbol(double scale);
    bool isFlipped() const override { return true; }
    void viewDidChangeBackingProperties() override;

private:
    void setUp(const UpdateSectionStyle::Colors& colors);
};

} // namespace corvane
