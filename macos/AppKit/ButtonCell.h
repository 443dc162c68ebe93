#pragma once
// The cell of a button (NSButtonCell): button type, bezel style, border shape, tint
// prominence, bezel and content tint colours, image and its position, alternate title and
// image, the destructive flag and the key equivalent; draws the bezel, image and title.
//
// Renames: `drawWithFrame:inView:` is drawWithFrame(frame, view).

#include "AppKit/Cell.h"

#include <cstdint>

namespace ns {

// NSButton.ButtonType, raw.
enum class ButtonType : std::int64_t { momentaryLight = 0, pushOnPushOff = 1, toggle = 2, switch_ = 3, radio = 4,
                                       momentaryChange = 5, onOff = 6, momentaryPushIn = 7, accelerator = 8,
                                       multiLevelAccelerator = 9 };
// NSButton.BezelStyle, raw; 16 is the glass bezel of the newer systems.
enum class BezelStyle : std::int64_t { automatic = 0, rounded = 1, regularSquare = 2, disclosure = 5,
                                       shadowlessSquare = 6, circular = 7, texturedSquare = 8, helpButton = 9,
                                       smallSquare = 10, texturedRounded = 11, roundRect = 12, recessed = 13,
                                       roundedDisclosure = 14, inline_ = 15, glass = 16 };
enum class BorderShape : std::int64_t { automatic = 0, capsule = 1, roundedRectangle = 2, circle = 3 };
enum class TintProminence : std::int64_t { automatic = 0, none = 1, primary = 2, secondary = 3 };
enum class CellImagePosition : std::int64_t { noImage = 0, imageOnly = 1, imageLeft = 2, imageRight = 3, imageBelow = 4,
                                              imageAbove = 5, imageOverlaps = 6, imageLeading = 7, imageTrailing = 8 };

class ButtonCell : public Cell {
public:
    ButtonCell();

    ButtonType buttonType() const { return type_; }
    void setButtonType(ButtonType t) { type_ = t; changed(); }
    BezelStyle bezelStyle() const { return bezel_; }
    void setBezelStyle(BezelStyle s) { bezel_ = s; changed(); }
    BorderShape borderShape() const { return shape_; }
    void setBorderShape(BorderShape s) { shape_ = s; changed(); }
    TintProminence tintProminence() const { return prominence_; }
    void setTintProminence(TintProminence p) { prominence_ = p; changed(); }
    std::shared_ptr<Color> bezelColor() const { return bezelColor_; }
    void setBezelColor(std::shared_ptr<Color> c) { bezelColor_ = std::move(c); changed(); }
    std::shared_ptr<Color> contentTintColor() const { return contentTint_; }
    void setContentTintColor(std::shared_ptr<Color> c) { contentTint_ = std::move(c); changed(); }
    CellImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(CellImagePosition p) { imagePosition_ = p; changed(); }
    std::int64_t imageScaling() const { return imageScaling_; }  // NSImageScaling raw (0 proportionally down)
    void setImageScaling(std::int64_t s) { imageScaling_ = s; changed(); }
    std::shared_ptr<Image> alternateImage() const { return alternateImage_; }
    void setAlternateImage(std::shared_ptr<Image> i) { alternateImage_ = std::move(i); changed(); }
    const std::string& alternateTitle() const { return alternateTitle_; }
    void setAlternateTitle(std::string t) { alternateTitle_ = std::move(t); changed(); }
    bool hasDestructiveAction() const { return destructive_; }
    void setHasDestructiveAction(bool on) { destructive_ = on; changed(); }
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { keyEquivalent_ = std::move(k); changed(); }
    std::uint64_t keyEquivalentModifierMask() const { return keyMask_; }
    void setKeyEquivalentModifierMask(std::uint64_t m) { keyMask_ = m; }
    bool allowsMixedState() const { return allowsMixed_; }
    void setAllowsMixedState(bool on) { allowsMixed_ = on; }
    bool showsBorderOnlyWhileMouseInside() const { return borderWhileInside_; }
    void setShowsBorderOnlyWhileMouseInside(bool on) { borderWhileInside_ = on; }

    // Types that keep their state between clicks (toggle, switch, radio, push on/off, on/off).
    bool keepsState() const;
    // The state after one click: on/off alternate; mixed joins the cycle when allowed.
    ControlStateValue nextState() const;
    // The default button (Return) and prominent buttons fill their bezel with the accent colour.
    bool isProminent() const;

    cg::Rect drawingRect(const cg::Rect& bounds) const override;
    cg::Rect titleRect(const cg::Rect& bounds) const override;
    cg::Rect imageRect(const cg::Rect& bounds) const override;
    cg::Size cellSize() const override;
    void drawWithFrame(const cg::Rect& frame, View& view) override;
    void drawInterior(const cg::Rect& frame, View& view) override;
    // The bezel alone (so custom cells can draw it and their own content).
    virtual void drawBezel(const cg::Rect& frame, View& view);
    // Where the bezel lies and its corner radius.
    cg::Float bezelCornerRadius(const cg::Rect& bezel) const;

protected:
    explicit ButtonCell(std::string_view className);

private:
    ButtonType type_ = ButtonType::momentaryPushIn;
    BezelStyle bezel_ = BezelStyle::rounded;
    BorderShape shape_ = BorderShape::automatic;
    TintProminence prominence_ = TintProminence::automatic;
    std::shared_ptr<Color> bezelColor_, contentTint_;
    CellImagePosition imagePosition_ = CellImagePosition::noImage;
    std::int64_t imageScaling_ = 0;
    std::shared_ptr<Image> alternateImage_;
    std::string alternateTitle_;
    bool destructive_ = false;
    std::string keyEquivalent_;
    std::uint64_t keyMask_ = 0;
    bool allowsMixed_ = false, borderWhileInside_ = false;
};

} // namespace ns
