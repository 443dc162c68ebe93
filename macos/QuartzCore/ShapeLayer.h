#pragma once
// A layer that draws a path (CAShapeLayer): filled, then stroked, in the layer's bounds
// coordinates. As on the platform the fill colour starts opaque black and the stroke colour
// empty.

#include "QuartzCore/Layer.h"

namespace ca {

class ShapeLayer final : public Layer {
public:
    static std::shared_ptr<ShapeLayer> make();

    const std::optional<cg::Path>& path() const { return path_; }
    void setPath(std::optional<cg::Path> path);
    const ColorRef& fillColor() const { return fillColor_; }
    void setFillColor(ColorRef c);
    const ColorRef& strokeColor() const { return strokeColor_; }
    void setStrokeColor(ColorRef c);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w);
    // "non-zero" or "even-odd".
    const std::string& fillRule() const { return fillRule_; }
    void setFillRule(std::string rule);
    // "butt", "round", "square" and "miter", "round", "bevel".
    const std::string& lineCap() const { return lineCap_; }
    void setLineCap(std::string cap);
    const std::string& lineJoin() const { return lineJoin_; }
    void setLineJoin(std::string join);
    // Recorded: the renderer strokes the whole path.
    double strokeStart() const { return strokeStart_; }
    void setStrokeStart(double s);
    double strokeEnd() const { return strokeEnd_; }
    void setStrokeEnd(double s);

    ShapeLayer();
    ShapeLayer(const ShapeLayer& other);

protected:
    std::shared_ptr<Layer> clone() const override;

private:
    std::optional<cg::Path> path_;
    ColorRef fillColor_;
    ColorRef strokeColor_;
    double lineWidth_ = 1;
    std::string fillRule_ = "non-zero";
    std::string lineCap_ = "butt";
    std::string lineJoin_ = "miter";
    double strokeStart_ = 0;
    double strokeEnd_ = 1;
};

} // namespace ca
