#pragma once
// The kit's pill-shaped push button with a centred title, in three sizes. A glass button is
// the platform's bordered glass capsule; a flat one is a layer-backed capsule whose background
// the button computes from its state (prominent, tinted, destructive, enabled, pressed), with
// the title drawn by its own cell. It restyles on every state change, on appearance and system
// colour changes, and on the settings window's recolour walk. Main thread only.
//
// Renames: `width(for:size:)` is width(title, size); the platform's `isHighlighted` and
// `hasDestructiveAction` setters are shadowed here so that they restyle.

#include "AppKit/Button.h"
#include "Foundation/NotificationCenter.h"
#include "Settings/SettingsColored.h"

#include <functional>
#include <memory>
#include <string>

namespace ns { class Font; }

namespace corvane {

class SettingsCapsuleButton final : public ns::Button, public SettingsColored {
public:
    enum class Size { regular, large, nested };

    static std::shared_ptr<SettingsCapsuleButton> make(std::string title, Size size, bool isProminent, bool isGlass,
                                                       std::function<void()> run);
    SettingsCapsuleButton(Size size, bool isProminent, bool isGlass, std::function<void()> run);
    ~SettingsCapsuleButton() override;

    // The height of a size, also the intrinsic height.
    static cg::Float height(Size size);
    static std::shared_ptr<ns::Font> titleFont(Size size);
    // What a title needs: its natural width rounded up, the side margins, the size's minimum.
    static cg::Float width(const std::string& title, Size size);

    Size size() const { return size_; }
    bool isGlass() const { return glass_; }
    bool isProminent() const { return prominent_; }
    void setIsProminent(bool on);
    bool isTinted() const { return tinted_; }
    void setIsTinted(bool on);
    std::string title() const { return ns::Button::title(); }
    void setTitle(std::string t);
    void setEnabled(bool on) override;
    void setHighlighted(bool on) override;
    void setHasDestructiveAction(bool on) override;
    void pressed();

    // Applies the look for the current state.
    void restyle();
    void recolor() override { restyle(); }

    cg::Size intrinsicContentSize() const override;
    bool mouseDownCanMoveWindow() const override { return false; }
    bool allowsVibrancy() const override { return glass_ && ns::Button::allowsVibrancy(); }
    cg::Rect focusRingMaskBounds() const override { return bounds(); }
    void drawFocusRingMask() override;
    void viewDidChangeEffectiveAppearance() override;
    // Presses change the highlight inside the platform's tracking; restyle after each.
    void mouseDown(const ns::Event& e) override;
    void mouseDragged(const ns::Event& e) override;
    void mouseUp(const ns::Event& e) override;
    void performClick() override;

    // The title colour of a flat button in its state.
    std::shared_ptr<ns::Color> titleColor() const;

private:
    const Size size_;
    const bool glass_;
    bool prominent_;
    bool tinted_ = false;
    const std::function<void()> run_;
    std::shared_ptr<ns::NotificationCenter::Token> observer_;
};

} // namespace corvane
