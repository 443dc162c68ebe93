#pragma once
// A settings row with a title on the left and, right-aligned, a strip of small square pictures
// of which exactly one is chosen: a click, an accessibility press or the arrow keys choose, the
// chosen picture wears a ring in the accent colour, and a pressed one darkens under a shade.
// The caller gives each picture as a view and hears the chosen index. Main thread only.
//
// Renames: the row's `title` and `strip` fields are titleLabel() and stripView(); the strip's
// `selected` is selectedIndex(); a thumbnail's `content` is contentView().

#include "Foundation/NotificationCenter.h"
#include "Settings/SettingsRowView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ns {
class Event;
class TextField;
} // namespace ns

namespace corvane {

class SettingsThumbnailRow final : public SettingsRowView {
public:
    struct Choice {
        std::string title;
        std::shared_ptr<ns::View> content;
    };

    // The press shade: a multiply-blended grey, shown only while pressed.
    class Shade final : public ns::View {
    public:
        static std::shared_ptr<Shade> make();
        std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    };

    // The selection ring: an accent-coloured border, clear except on the chosen thumbnail.
    class Ring final : public ns::View {
    public:
        static std::shared_ptr<Ring> make();
        std::shared_ptr<ns::View> hitTest(cg::Point) override { return nullptr; }
    };

    class Thumbnail final : public ns::View {
    public:
        static std::shared_ptr<Thumbnail> make(std::string title, std::shared_ptr<ns::View> content);
        Thumbnail(std::string title, std::shared_ptr<ns::View> content);

        std::function<void()> onPress;
        bool isChosen() const { return chosen_; }
        void setIsChosen(bool on);
        bool isPressed() const { return pressed_; }
        const std::shared_ptr<ns::View>& contentView() const { return content_; }
        const std::shared_ptr<Ring>& ring() const { return ring_; }
        const std::shared_ptr<Shade>& shade() const { return shade_; }

        bool isFlipped() const override { return true; }
        void layout() override;
        // Any point inside the frame is the thumbnail's, so its picture never gets the mouse.
        std::shared_ptr<ns::View> hitTest(cg::Point pointInSuperview) override;
        bool mouseDownCanMoveWindow() const override { return false; }
        void mouseDown(const ns::Event& e) override;
        void mouseDragged(const ns::Event& e) override;
        void mouseUp(const ns::Event& e) override;
        bool isAccessibilitySelected() const override { return chosen_; }
        bool accessibilityPerformPress() override;
        std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const override { return {}; }

    private:
        bool inside(const ns::Event& e) const;
        void setPressed(bool on);

        bool chosen_ = false;
        std::shared_ptr<ns::View> content_;
        std::shared_ptr<Ring> ring_;
        std::shared_ptr<Shade> shade_;
        bool pressed_ = false;
    };

    class Strip final : public ns::View {
    public:
        static std::shared_ptr<Strip> make(const std::string& title, const std::vector<Choice>& choices, int selected);
        Strip(const std::string& title, const std::vector<Choice>& choices, int selected);
        ~Strip() override;

        std::function<void(int)> onChange;
        int selectedIndex() const { return selected_; }
        const std::vector<std::shared_ptr<Thumbnail>>& thumbnails() const { return thumbnails_; }

        // A user's choice: ignored outside the thumbnails or on the chosen one; else it moves
        // the ring (a fade while the window shows) and reports.
        void choose(int index);
        // The program's choice: moves the ring at once and reports nothing.
        void select(int index);
        void update(bool animated);
        void tintRings();

        bool isFlipped() const override { return true; }
        bool mouseDownCanMoveWindow() const override { return false; }
        // Only with the system's full keyboard access is the strip a stop of the key-view loop.
        bool acceptsFirstResponder() const override;
        bool canBecomeKeyView() const override;
        void keyDown(const ns::Event& e) override;
        cg::Rect focusRingMaskBounds() const override;
        void drawFocusRingMask() override;
        void viewDidChangeEffectiveAppearance() override { tintRings(); }
        std::vector<std::shared_ptr<objc::Object>> accessibilityChildren() const override;
        // How many times the focus ring's mask was marked changed.
        int focusRingMaskChanges() const { return focusRingChanges_; }

    private:
        void wire();

        int selected_ = 0;
        std::vector<std::shared_ptr<Thumbnail>> thumbnails_;
        std::shared_ptr<ns::NotificationCenter::Token> observer_;
        int focusRingChanges_ = 0;
    };

    static std::shared_ptr<SettingsThumbnailRow> make(std::string title, std::vector<Choice> choices, int selected,
                                                      std::function<void(int)> onChange);
    SettingsThumbnailRow(std::string title, std::vector<Choice> choices, int selected, std::function<void(int)> onChange);

    std::function<void(int)> onChange;
    const std::shared_ptr<ns::TextField>& titleLabel() const { return title_; }
    const std::shared_ptr<Strip>& stripView() const { return strip_; }
    int selection() const { return strip_->selectedIndex(); }
    void setSelection(int index) { strip_->select(index); }

    cg::Float height(cg::Float width) const override;
    void layout() override;
    bool mouseDownCanMoveWindow() const override { return false; }

private:
    std::shared_ptr<ns::TextField> title_;
    std::shared_ptr<Strip> strip_;
};

} // namespace corvane
