#pragma once
// Shows a tile: a shaded rounded plate with a white symbol, a one-point outline with the
// symbol in the base colour, or the symbol alone in the tile's colour (the top colour in a dark
// appearance). Clicks pass through it and its row speaks for it. Main thread only.

#include "AppKit/View.h"
#include "Settings/SettingsTile.h"

namespace corvane {

class SettingsTileView final : public ns::View {
public:
    enum class Look { plate, bare, alone };

    static std::shared_ptr<SettingsTileView> make(SettingsTile tile, Look look, cg::Float side);
    SettingsTileView(SettingsTile tile, Look look, cg::Float side);

    const SettingsTile& tile() const { return tile_; }
    Look look() const { return look_; }
    // The device scale the last drawing used (rounded from the context's transform).
    cg::Float drawnScale() const { return drawnScale_; }

    bool isFlipped() const override { return true; }
    std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    void draw(const cg::Rect& dirtyRect) override;
    void viewDidChangeEffectiveAppearance() override;

private:
    SettingsTile tile_;
    Look look_;
    cg::Float drawnScale_ = 0;
};

} // namespace corvane
