#pragma once
// The part of a control that holds its value and draws it (NSCell): the title or attributed
// value, font, alignment and line breaking, enabled/highlighted/state, control size, bezel and
// border flags, and the rectangles of its parts for a frame. Controls keep one cell; cells
// know their control view weakly. Main thread only.
//
// Renames: `titleRect(forBounds:)` is titleRect(bounds) and the like; `drawWithFrame:inView:`
// is drawWithFrame(frame, view); `cellSize(forBounds:)` is cellSize(bounds).

#include "AppKit/MenuItem.h"
#include "CoreGraphics/Rect.h"
#include "CoreText/AttributedString.h"
#include "ObjC/Object.h"

#include <memory>
#include <optional>
#include <string>

namespace ns {

class Color;
class Font;
class Image;
class View;

// NSControl.ControlSize in its raw order ("extraLarge" is raw 4).
enum class ControlSize : std::int64_t { regular = 0, small = 1, mini = 2, large = 3, extraLarge = 4 };
enum class FocusRingType : std::int64_t { defaultType = 0, none = 1, exterior = 2 };

class Cell : public objc::Object {
public:
    Cell();
    ~Cell() override;

    // The value as plain text; setting it drops an attributed value.
    virtual std::string stringValue() const;
    virtual void setStringValue(std::string s);
    // The value with attributes: the one set, else the plain text in the cell's font, colour
    // and paragraph style.
    virtual ct::AttributedString attributedStringValue() const;
    virtual void setAttributedStringValue(ct::AttributedString s);
    bool hasAttributedValue() const { return attributed_.has_value(); }
    std::string title() const { return stringValue(); }
    void setTitle(std::string s) { setStringValue(std::move(s)); }
    double doubleValue() const;
    std::int64_t intValue() const { return std::int64_t(doubleValue()); }

    // The font; null means the system font at the control size's size.
    std::shared_ptr<Font> font() const;
    void setFont(std::shared_ptr<Font> f) { font_ = std::move(f); changed(); }
    ct::TextAlignment alignment() const { return alignment_; }
    void setAlignment(ct::TextAlignment a) { alignment_ = a; changed(); }
    ct::LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(ct::LineBreakMode m) { lineBreak_ = m; changed(); }
    bool wraps() const { return lineBreak_ == ct::LineBreakMode::byWordWrapping || lineBreak_ == ct::LineBreakMode::byCharWrapping; }
    void setWraps(bool on);
    bool truncatesLastVisibleLine() const { return truncatesLast_; }
    void setTruncatesLastVisibleLine(bool on) { truncatesLast_ = on; changed(); }
    bool usesSingleLineMode() const { return singleLine_; }
    void setUsesSingleLineMode(bool on) { singleLine_ = on; changed(); }
    std::shared_ptr<Image> image() const { return image_; }
    virtual void setImage(std::shared_ptr<Image> i) { image_ = std::move(i); changed(); }

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; changed(); }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; changed(); }
    ControlStateValue state() const { return state_; }
    virtual void setState(ControlStateValue s) { state_ = s; changed(); }
    ControlSize controlSize() const { return controlSize_; }
    void setControlSize(ControlSize s) { controlSize_ = s; changed(); }
    bool isBezeled() const { return bezeled_; }
    virtual void setBezeled(bool on) { bezeled_ = on; changed(); }
    bool isBordered() const { return bordered_; }
    void setBordered(bool on) { bordered_ = on; changed(); }
    bool isEditable() const { return editable_; }
    void setEditable(bool on) { editable_ = on; if (on) selectable_ = true; changed(); }
    bool isSelectable() const { return selectable_ || editable_; }
    void setSelectable(bool on) { selectable_ = on; if (!on) editable_ = false; changed(); }
    bool isScrollable() const { return scrollable_; }
    void setScrollable(bool on) { scrollable_ = on; changed(); }
    FocusRingType focusRingType() const { return focusRing_; }
    void setFocusRingType(FocusRingType t) { focusRing_ = t; }
    bool refusesFirstResponder() const { return refusesFirstResponder_; }
    void setRefusesFirstResponder(bool on) { refusesFirstResponder_ = on; }

    std::shared_ptr<View> controlView() const { return controlView_.lock(); }
    void setControlView(const std::shared_ptr<View>& v) { controlView_ = v; }

    // The system font size for a control size (13, 11, 9, 13, 13).
    static double systemFontSize(ControlSize s);

    // Geometry for a frame in the control view's (flipped) coordinates.
    virtual cg::Rect drawingRect(const cg::Rect& bounds) const;
    virtual cg::Rect titleRect(const cg::Rect& bounds) const;
    virtual cg::Rect imageRect(const cg::Rect& bounds) const;
    // The size the cell needs (cellSize) and the same within bounds (wrapping at their width).
    virtual cg::Size cellSize() const;
    virtual cg::Size cellSize(const cg::Rect& bounds) const;

    // Draws the bezel or border, then the interior, into the current graphics context.
    virtual void drawWithFrame(const cg::Rect& frame, View& view);
    virtual void drawInterior(const cg::Rect& frame, View& view);

    // Draws an image upright in a rectangle of the current context; a template image (a
    // symbol without palette colours) is drawn as a mask filled with the tint.
    static void drawImage(const Image& image, const cg::Rect& in, const std::shared_ptr<Color>& tint, double fraction,
                          const View& view);

protected:
    explicit Cell(std::string_view className);
    // The control view redraws and re-measures.
    void changed();

private:
    std::string string_;
    std::optional<ct::AttributedString> attributed_;
    std::shared_ptr<Font> font_;
    ct::TextAlignment alignment_ = ct::TextAlignment::natural;
    ct::LineBreakMode lineBreak_ = ct::LineBreakMode::byClipping;
    bool truncatesLast_ = false, singleLine_ = false;
    std::shared_ptr<Image> image_;
    bool enabled_ = true, highlighted_ = false;
    ControlStateValue state_ = ControlStateValue::off;
    ControlSize controlSize_ = ControlSize::regular;
    bool bezeled_ = false, bordered_ = false, editable_ = false, selectable_ = false, scrollable_ = false;
    FocusRingType focusRing_ = FocusRingType::defaultType;
    bool refusesFirstResponder_ = false;
    std::weak_ptr<View> controlView_;
};

} // namespace ns
