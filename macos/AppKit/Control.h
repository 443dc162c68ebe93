#pragma once
// A view that sends an action when the user works it (NSControl): a cell that holds its value
// and draws it, target and action (a selector sent through the application, or a closure), the
// enabled and highlighted flags, control size, font, `performClick`, the focus ring, and the
// first-responder answers of controls: they take the keyboard only under full keyboard access
// (text fields override that). Views are flipped. Main thread only.
//
// Subclasses make their own cell by overriding makeCell (the platform's `cellClass`).

#include "AppKit/Application.h"
#include "AppKit/Cell.h"
#include "AppKit/View.h"

#include <functional>
#include <memory>
#include <string>

namespace ns {

class Control : public View {
public:
    explicit Control(cg::Rect frame = {});
    ~Control() override;

    std::shared_ptr<Cell> cell();
    void setCell(std::shared_ptr<Cell> c);

    // The action: `onAction` when set, else the selector to the target (null: up the chain).
    std::shared_ptr<Responder> target() const { return target_.lock(); }
    void setTarget(const std::shared_ptr<Responder>& t) { target_ = t; }
    const std::string& action() const { return action_; }
    void setAction(std::string selector) { action_ = std::move(selector); }
    std::function<void(const std::shared_ptr<Control>&)> onAction;
    // Sends the action when enabled; true when someone took it.
    virtual bool sendAction();
    // How many actions were sent (tests).
    int actionsSent() const { return actionsSent_; }
    // Works the control as a click would: highlight, the control's own change, the action.
    virtual void performClick();

    bool isEnabled() const;
    virtual void setEnabled(bool on);
    bool isHighlighted() const;
    // Overridable, as on the platform; the control's own tracking and performClick highlight
    // its cell directly and never come through here.
    virtual void setHighlighted(bool on);
    ControlSize controlSize() const;
    void setControlSize(ControlSize s);
    std::shared_ptr<Font> font() const;
    void setFont(std::shared_ptr<Font> f);
    ct::TextAlignment alignment() const;
    void setAlignment(ct::TextAlignment a);
    ct::LineBreakMode lineBreakMode() const;
    void setLineBreakMode(ct::LineBreakMode m);
    virtual std::string stringValue() const;
    virtual void setStringValue(std::string s);
    virtual ct::AttributedString attributedStringValue() const;
    virtual void setAttributedStringValue(ct::AttributedString s);
    double doubleValue() const { return constCell().doubleValue(); }
    std::int64_t intValue() const { return std::int64_t(doubleValue()); }
    FocusRingType focusRingType() const;
    void setFocusRingType(FocusRingType t);
    bool refusesFirstResponder() const;
    void setRefusesFirstResponder(bool on);

    // Its own layout direction, else the application's.
    UserInterfaceLayoutDirection userInterfaceLayoutDirection() const;
    void setUserInterfaceLayoutDirection(std::optional<UserInterfaceLayoutDirection> d) { layoutDirection_ = d; }

    // Sizes itself to its cell.
    void sizeToFit();
    cg::Size intrinsicContentSize() const override;

    bool isFlipped() const override { return true; }
    bool acceptsFirstResponder() const override;
    bool acceptsFirstMouse(const Event*) const override { return true; }
    // A press on a control works the control; it never drags the window.
    bool mouseDownCanMoveWindow() const override { return false; }
    // Both redraw, for the focus ring.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Whether it (or its field editor) is its window's first responder.
    virtual bool hasKeyboardFocus() const;
    void draw(const cg::Rect& dirtyRect) override;
    // The focus ring around the control's shape. As on the platform it is asked for only while
    // the control has keyboard focus in the key window (see drawsFocusRing), so an override
    // just draws its shape.
    void drawFocusRingMask() override;

protected:
    Control(cg::Rect frame, std::string_view className);
    // Whether a draw should end with drawFocusRingMask: a ring type other than none, and
    // keyboard focus in the key window.
    bool drawsFocusRing() const;
    virtual std::shared_ptr<Cell> makeCell() { return std::make_shared<Cell>(); }
    const Cell& constCell() const;

private:
    std::shared_ptr<Cell> cell_;
    std::weak_ptr<Responder> target_;
    std::string action_;
    int actionsSent_ = 0;
    std::optional<UserInterfaceLayoutDirection> layoutDirection_;
};

} // namespace ns
