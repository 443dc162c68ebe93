#pragma once
// A round button of pill glass with a system symbol in its middle: the symbol is a solid white
// or black shape cut out by its own alpha (black over light glass), it dims while pressed, and
// a click that ends inside calls `onPress`. An accessibility button. Without the private glass
// it shows a white symbol on nothing and still works. Main thread only; made only in code.

#include "AppKit/Image.h"
#include "AppKit/View.h"
#include "Search/GlassLayerView.h"
#include "Search/PillGlass.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

class GlassButton final : public ns::View {
public:
    static std::shared_ptr<GlassButton> make(std::string symbol, std::string label, const std::string& group);
    GlassButton(std::string symbol, std::string label);

    std::function<void()> onPress;
    const std::shared_ptr<PillGlass>& glass() const { return glass_; }
    const std::shared_ptr<ca::Layer>& glyph() const { return glyph_; }
    const std::shared_ptr<ca::Layer>& mask() const { return mask_; }
    // How many times the symbol's mask was drawn (tests).
    int maskDraws() const { return maskDraws_; }

    bool isFlipped() const override { return true; }
    bool acceptsFirstMouse(const ns::Event*) const override { return true; }
    bool mouseDownCanMoveWindow() const override { return false; }
    void layout() override;
    void viewDidChangeBackingProperties() override;
    void viewDidChangeEffectiveAppearance() override;
    void mouseDown(const ns::Event& e) override;
    void mouseDragged(const ns::Event& e) override;
    void mouseUp(const ns::Event& e) override;
    bool accessibilityPerformPress();

private:
    double scale() const;
    void drawMask();
    void colourGlyph();
    bool inside(const ns::Event& e) const;

    const std::string symbol_;
    const std::string label_;
    std::shared_ptr<PillGlass> glass_;
    std::shared_ptr<GlassLayerView> underGlass_;
    std::shared_ptr<GlassLayerView> overGlass_;
    std::shared_ptr<ns::View> glyphView_;
    std::shared_ptr<ca::Layer> glyph_ = ca::Layer::make();
    std::shared_ptr<ca::Layer> mask_ = ca::Layer::make();
    double drawnScale_ = 0;
    bool pressed_ = false;
    int maskDraws_ = 0;
};

// The clear glyph at the right end of the search pill: the symbol "xmark.circle.fill" drawn at
// the screen's pixel scale into a surface, composited additively, never hit by the pointer.
// Starts hidden; the owner shows and places it.
class ClearGlyphView final : public ns::View {
public:
    struct Measured {
        double scale = 0;
        std::optional<cg::Rect> ink;
    };

    static std::shared_ptr<ClearGlyphView> make(double pointSize);
    ClearGlyphView();

    void place(const cg::Rect& frame, double scale);
    void draw(double scale);
    std::optional<Measured> measured;
    const std::shared_ptr<ns::Image>& symbol() const { return symbol_; }
    const std::shared_ptr<ca::Layer>& glyph() const { return glyph_; }
    int draws() const { return draws_; }

    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void viewDidChangeBackingProperties() override;

private:
    std::shared_ptr<ns::Image> symbol_;
    std::shared_ptr<ca::Layer> glyph_ = ca::Layer::make();
    double drawnScale_ = 0;
    int draws_ = 0;
};

} // namespace corvane
