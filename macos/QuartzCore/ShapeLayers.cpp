// The two drawing layer classes, CAGradientLayer and CAShapeLayer.

#include "QuartzCore/GradientLayer.h"
#include "QuartzCore/ShapeLayer.h"

namespace ca {

GradientLayer::GradientLayer() : Layer("CAGradientLayer") {}
// Copies the base part first, then the gradient's own fields by hand. A field added to the class
// must be added here too, or copies silently get its default.
GradientLayer::GradientLayer(const GradientLayer& o)
    : Layer(o), colors_(o.colors_), locations_(o.locations_), startPoint_(o.startPoint_), endPoint_(o.endPoint_),
      type_(o.type_) {}
std::shared_ptr<GradientLayer> GradientLayer::make() { return std::make_shared<GradientLayer>(); }
// Goes through the copy constructor, so copying by way of a Layer pointer still yields a
// GradientLayer with its colours and points.
std::shared_ptr<Layer> GradientLayer::clone() const { return std::make_shared<GradientLayer>(*this); }

// This and the setters below hand the assignment to change() under the property's key rather than
// writing the field directly. The lambda captures the parameter by reference, so it is valid only
// while the setter is running.
void GradientLayer::setColors(std::vector<ColorRef> c) { change("colors", [&] { colors_ = std::move(c); }); }
void GradientLayer::setLocations(std::vector<double> l) { change("locations", [&] { locations_ = std::move(l); }); }
void GradientLayer::setStartPoint(cg::Point p) { change("startPoint", [&] { startPoint_ = p; }); }
void GradientLayer::setEndPoint(cg::Point p) { change("endPoint", [&] { endPoint_ = p; }); }
void GradientLayer::setType(std::string t) { change("type", [&] { type_ = std::move(t); }); }

// Only the fill colour needs setting here; the other fields start from their initialisers in the
// class.
ShapeLayer::ShapeLayer() : Layer("CAShapeLayer"), fillColor_(cg::Color::black()) {}
// Lists all nine fields, with the same duty to extend the list when one is added.
ShapeLayer::ShapeLayer(const ShapeLayer& o)
    : Layer(o), path_(o.path_), fillColor_(o.fillColor_), strokeColor_(o.strokeColor_), lineWidth_(o.lineWidth_),
      fillRule_(o.fillRule_), lineCap_(o.lineCap_), lineJoin_(o.lineJoin_), strokeStart_(o.strokeStart_),
      strokeEnd_(o.strokeEnd_) {}
std::shared_ptr<ShapeLayer> ShapeLayer::make() { return std::make_shared<ShapeLayer>(); }
std::shared_ptr<Layer> ShapeLayer::clone() const { return std::make_shared<ShapeLayer>(*this); }

// An empty optional clears the path.
void ShapeLayer::setPath(std::optional<cg::Path> p) { change("path", [&] { path_ = std::move(p); }); }
void ShapeLayer::setFillColor(ColorRef c) { change("fillColor", [&] { fillColor_ = std::move(c); }); }
void ShapeLayer::setStrokeColor(ColorRef c) { change("strokeColor", [&] { strokeColor_ = std::move(c); }); }
void ShapeLayer::setLineWidth(double w) { change("lineWidth", [&] { lineWidth_ = w; }); }
void ShapeLayer::setFillRule(std::string r) { change("fillRule", [&] { fillRule_ = std::move(r); }); }
void ShapeLayer::setLineCap(std::string c) { change("lineCap", [&] { lineCap_ = std::move(c); }); }
void ShapeLayer::setLineJoin(std::string j) { change("lineJoin", [&] { lineJoin_ = std::move(j); }); }
// Stored as given: neither clamped to 0...1 nor ordered against strokeEnd.
void ShapeLayer::setStrokeStart(double s) { change("strokeStart", [&] { strokeStart_ = s; }); }
void ShapeLayer::setStrokeEnd(double s) { change("strokeEnd", [&] { strokeEnd_ = s; }); }

} // namespace ca
