#pragma once
// The settings row that records a keyboard shortcut (a chord): a title, an optional (i) button
// and a small rounded field showing the chord. A click on the field starts recording; the next
// key press goes to the owner's judge, which takes it, refuses it with a message or beeps.
// Escape cancels and Delete clears, both without modifiers. The row holds no shortcut rules: the
// owner's `describe` names a chord and `judge` rules on one. Main thread only.

#include "AppKit/Button.h"
#include "AppKit/Event.h"
#include "AppKit/Popover.h"
#include "AppKit/TextField.h"
#include "Foundation/NotificationCenter.h"
#include "Settings/SettingsColored.h"
#include "Settings/SettingsInfo.h"
#include "Settings/SettingsInfoButton.h"
#include "Settings/SettingsRowView.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

struct SettingsChord {
    // Shift, control, option and command.
    static constexpr std::uint64_t modifierMask = 0x1e0000;

    SettingsChord(std::uint16_t keyCode, std::uint64_t modifiers) : keyCode(keyCode), modifiers(modifiers & modifierMask) {}

    std::uint16_t keyCode;
    std::uint64_t modifiers;
    friend bool operator==(const SettingsChord&, const SettingsChord&) = default;
};

class SettingsShortcutRow final : public SettingsRowView {
public:
    struct Verdict {
        enum class Kind { refuse, take, beep };
        Kind kind = Kind::take;
        std::string message;
        static Verdict refuse(std::string message) { return {Kind::refuse, std::move(message)}; }
        static Verdict take() { return {Kind::take, {}}; }
        static Verdict beep() { return {Kind::beep, {}}; }
        friend bool operator==(const Verdict&, const Verdict&) = default;
    };
    using Describe = std::function<std::string(const SettingsChord&)>;
    using Judge = std::function<Verdict(const SettingsChord&)>;

    class Field final : public ns::View, public SettingsColored {
    public:
        Field(Describe describe, Judge judge);
        ~Field() override;
        static std::shared_ptr<Field> make(Describe describe, Judge judge);

        bool isRecording() const { return recording_; }
        const std::shared_ptr<ns::TextField>& label() const { return label_; }
        const std::shared_ptr<ns::Button>& clear() const { return clear_; }
        const std::shared_ptr<ns::Popover>& refusal() const { return refusal_; }
        std::uint64_t held() const { return held_; }

        void refresh();
        void startRecording();
        void stopRecording();
        // The monitor's rule: true when the event is consumed.
        bool handle(const ns::Event& event);
        void showRefusal(const std::string& message);
        void recolor() override;

        bool isFlipped() const override { return true; }
        bool mouseDownCanMoveWindow() const override { return false; }
        bool acceptsFirstResponder() const override;
        bool canBecomeKeyView() const override;
        void mouseDown(const ns::Event& event) override;
        void keyDown(const ns::Event& event) override;
        bool accessibilityPerformPress() override;
        void layout() override;
        void viewDidChangeEffectiveAppearance() override { recolor(); }

    private:
        friend class SettingsShortcutRow;
        void cleared();

        std::weak_ptr<SettingsShortcutRow> row_;
        bool recording_ = false;
        std::shared_ptr<ns::TextField> label_;
        std::shared_ptr<ns::Button> clear_;
        Describe describe_;
        Judge judge_;
        ns::Event::Monitor monitor_;
        std::vector<std::shared_ptr<ns::NotificationCenter::Token>> observers_;
        std::shared_ptr<ns::Popover> refusal_;
        std::uint64_t held_ = 0;
    };

    static std::shared_ptr<SettingsShortcutRow> make(std::string title, std::optional<SettingsInfo> info,
                                                     std::optional<SettingsChord> chord, Describe describe, Judge judge,
                                                     std::function<void(std::optional<SettingsChord>)> onChange = {});
    SettingsShortcutRow(std::string title, std::optional<SettingsChord> chord, Describe describe, Judge judge,
                        std::function<void(std::optional<SettingsChord>)> onChange);

    std::function<void(std::optional<SettingsChord>)> onChange;
    std::function<void(bool)> onRecording;

    const std::optional<SettingsChord>& chord() const { return chord_; }
    // Shows a chord that came from elsewhere; never reports.
    void setChord(std::optional<SettingsChord> chord);
    bool isRecording() const { return field_->isRecording(); }
    void stopRecording() { field_->stopRecording(); }
    // Stores the chord and reports it, also when it is the one shown.
    void commit(std::optional<SettingsChord> chord);

    const std::shared_ptr<ns::TextField>& title() const { return title_; }
    const std::shared_ptr<SettingsInfoButton>& info() const { return info_; }
    const std::shared_ptr<Field>& field() const { return field_; }

    void layout() override;

private:
    std::optional<SettingsChord> chord_;
    std::shared_ptr<ns::TextField> title_;
    std::shared_ptr<SettingsInfoButton> info_;
    std::shared_ptr<Field> field_;
};

} // namespace corvane
