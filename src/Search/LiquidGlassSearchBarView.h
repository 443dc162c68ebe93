#pragma once
// The glass search pill at the top of the launcher. It holds the native search field in a
// round-ended content view between the pill glass's under and over layers and shows the clear
// glyph while there is text. Idle and empty, the magnifier and the placeholder sit centred;
// they slide left when editing begins and back when it ends with the field empty. Every new
// text is told to the host once, by default after the typed character is on screen. The bar
// matches nothing itself. Without the private glass it works on the system's look. Main
// thread only; made only through `make`.

#include "AppKit/TextField.h"
#include "AppKit/View.h"
#include "QuartzCore/BasicAnimation.h"
#include "Search/GlassButton.h"
#include "Search/GlassLayerView.h"
#include "Search/NativeSearchField.h"
#include "Search/PillGlass.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane {

// The pill's content: the field, clipped to the pill. While it takes every press (idle and
// centred, or inert) a press anywhere on it is its own, so the owner can start editing.
class PillContentView final : public ns::View {
public:
    PillContentView() : ns::View(cg::Rect{}) {}

    std::function<void()> onMouseDown;
    std::function<void()> onAppearanceChange;
    bool takesEveryPress = true;

    std::shared_ptr<ns::View> hitTest(cg::Point pointInSuperview) override;
    void mouseDown(const ns::Event& e) override;
    bool needsPanelToBecomeKey() const override { return true; }
    void viewDidChangeEffectiveAppearance() override;
};

class LiquidGlassSearchBarView final : public ns::View, public ns::ControlTextEditingDelegate {
public:
    struct StockGlyphs {
        std::shared_ptr<ns::Image> search;
        std::shared_ptr<ns::Image> cancel;
    };

    static constexpr double slideDuration = 0.24;
    static constexpr const char* slideKey = "slide";
    static constexpr const char* glassGroup = "corvane.search";

    static std::shared_ptr<LiquidGlassSearchBarView> make(cg::Rect frame);
    explicit LiquidGlassSearchBarView(cg::Rect frame);

    std::function<void(const std::string&)> onQueryChange;
    std::function<void(double)> onSlide;
    // A host-set pixel scale; unset means the window's, 2 without a window.
    std::optional<double> pixelScale;

    // Host operations.
    void focus();
    void focusAtEnd();
    void unfocus();
    // Ends a search; true when there was text to clear.
    bool cancelSearch();
    void reset();

    std::string query() const;
    bool isEditing() const;
    bool isCentred() const { return isCentred_; }
    bool isInert() const { return isInert_; }
    void setInert(bool on);
    // "none", or the verdict with the last luma ("dark, luma 0.40625", "light, no sample").
    std::string glassSummary() const;

    const std::shared_ptr<NativeSearchField>& field() const { return field_; }
    const std::shared_ptr<PillGlass>& glass() const { return glass_; }
    const std::shared_ptr<PillContentView>& pillContent() const { return pillContent_; }
    const std::shared_ptr<ClearGlyphView>& clearGlyph() const { return clearGlyph_; }
    const std::shared_ptr<GlassLayerView>& underGlass() const { return underGlass_; }
    const std::shared_ptr<GlassLayerView>& overGlass() const { return overGlass_; }
    const std::shared_ptr<ca::BasicAnimation>& lastSlide() const { return lastSlide_; }
    const std::optional<StockGlyphs>& stockGlyphs() const { return stockGlyphs_; }
    // The idle content's sideways offset for the current size.
    double centringOffset();

    bool acceptsFirstResponder() const override { return false; }
    bool becomeFirstResponder() override { return false; }
    std::shared_ptr<ns::View> hitTest(cg::Point pointInSuperview) override;
    void layout() override;
    void viewDidChangeBackingProperties() override;
    void viewDidChangeEffectiveAppearance() override;
    bool performAction(std::string_view selector, const std::shared_ptr<objc::Object>& sender) override;

    void controlTextDidBeginEditing(const ns::Notification&) override;
    void controlTextDidChange(const ns::Notification&) override;
    void controlTextDidEndEditing(const ns::Notification&) override;
    // The field's action: Return and the cancel button.
    void searchFieldAction(const std::shared_ptr<objc::Object>& sender);

private:
    double scale() const;
    void report(const std::string& query);
    void echo();
    void updateCentring(bool animated, bool leaving);
    void settleTranslation();
    void applyAppearance();
    void refreshLook();
    void refreshCaret();
    void tintStockGlyphs(const std::shared_ptr<ns::Color>& colour);
    void placeClearGlyph(double scale);

    std::shared_ptr<ca::BasicAnimation> lastSlide_;
    std::shared_ptr<NativeSearchField> field_;
    std::shared_ptr<PillGlass> glass_;
    std::shared_ptr<GlassLayerView> underGlass_;
    std::shared_ptr<GlassLayerView> overGlass_;
    std::shared_ptr<PillContentView> pillContent_;
    std::shared_ptr<ClearGlyphView> clearGlyph_;
    bool isCentred_ = true;
    std::string toldQuery_;
    bool isInert_ = false;
    std::optional<StockGlyphs> stockGlyphs_;
};

} // namespace corvane
