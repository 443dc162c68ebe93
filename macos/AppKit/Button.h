#pragma once
// A button (NSButton) over a ButtonCell: title, image, button type and its state cycle, bezel
// style, border shape, tint prominence, colours, the destructive flag, and the key equivalent
// that clicks it (Return for the default button, Escape for cancel). A press highlights it
// and the release inside clicks it; a disabled button does nothing. Main thread only.

#include "AppKit/ButtonCell.h"
#include "AppKit/Control.h"

namespace ns {

class Button : public Control {
public:
    static std::shared_ptr<Button> make(std::string title, std::function<void(const std::shared_ptr<Control>&)> action = {});
    static std::shared_ptr<Button> make(std::shared_ptr<Image> image, std::function<void(const std::shared_ptr<Control>&)> action = {});
    static std::shared_ptr<Button> checkbox(std::string title, std::function<void(const std::shared_ptr<Control>&)> action = {});
    static std::shared_ptr<Button> radioButton(std::string title, std::function<void(const std::shared_ptr<Control>&)> action = {});
    explicit Button(cg::Rect frame = {});

    // The cell as a button cell; null when a custom cell of another kind was set.
    std::shared_ptr<ButtonCell> buttonCell();

    std::string title() const { return stringValue(); }
    void setTitle(std::string t) { setStringValue(std::move(t)); }
    std::string alternateTitle() const;
    void setAlternateTitle(std::string t);
    std::shared_ptr<Image> image() const;
    void setImage(std::shared_ptr<Image> i);
    std::shared_ptr<Image> alternateImage() const;
    void setAlternateImage(std::shared_ptr<Image> i);
    CellImagePosition imagePosition() const;
    void setImagePosition(CellImagePosition p);
    std::int64_t imageScaling() const;
    void setImageScaling(std::int64_t s);
    ButtonType buttonType() const;
    void setButtonType(ButtonType t);
    BezelStyle bezelStyle() const;
    void setBezelStyle(BezelStyle s);
    BorderShape borderShape() const;
    void setBorderShape(BorderShape s);
    TintProminence tintProminence() const;
    void setTintProminence(TintProminence p);
    std::shared_ptr<Color> bezelColor() const;
    void setBezelColor(std::shared_ptr<Color> c);
    std::shared_ptr<Color> contentTintColor() const;
    void setContentTintColor(std::shared_ptr<Color> c);
    bool isBordered() const;
    void setBordered(bool on);
    bool hasDestructiveAction() const;
    // Overridable, as on the platform.
    virtual void setHasDestructiveAction(bool on);
    std::string keyEquivalent() const;
    void setKeyEquivalent(std::string k);
    std::uint64_t keyEquivalentModifierMask() const;
    void setKeyEquivalentModifierMask(std::uint64_t m);
    ControlStateValue state() const;
    void setState(ControlStateValue s);
    bool allowsMixedState() const;
    void setAllowsMixedState(bool on);
    bool showsBorderOnlyWhileMouseInside() const;
    void setShowsBorderOnlyWhileMouseInside(bool on);

    void performClick() override;
    // Clicks the button when the key matches its equivalent, then asks the subviews.
    bool performKeyEquivalent(const Event& e) override;
    void mouseDown(const Event& e) override;
    void mouseDragged(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool accessibilityPerformPress() override;

protected:
    Button(cg::Rect frame, std::string_view className);
    std::shared_ptr<Cell> makeCell() override { return std::make_shared<ButtonCell>(); }
    // The click itself: the state moves on (stateful types) and the action goes out.
    virtual void click();
    bool insideForEvent(const Event& e) const;

private:
    const ButtonCell* constButtonCell() const;
    bool tracking_ = false;
};

} // namespace ns
