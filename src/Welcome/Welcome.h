#pragma once
// The onboarding's controller: one welcome window in the middle of a screen over a veil that
// blurs and dims everything behind it, offering the ways into the launcher as editable rows.
// The host gives it the current panes state, listens to its callbacks, shows it and closes
// it. Main thread only.
//
// Renames: `init(state:)` is make(state); `show(on:)` is show(screen).

#include "Panes/SettingsPanes.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace ns { class Screen; }

namespace corvane {

class VeilCover;
class WelcomeTriggers;
class WelcomeWindow;

class Welcome final : public std::enable_shared_from_this<Welcome> {
public:
    using StateSource = std::function<SettingsPanes::State()>;

    static std::shared_ptr<Welcome> make(StateSource state);
    explicit Welcome(StateSource state);

    // Every edit made in a trigger row.
    std::function<void(const SettingsPanes::Change&)> onChange;
    // The shortcut row started (true) or stopped (false) recording.
    std::function<void(bool)> onRecording;
    // The veil went up now, on the display with this number.
    std::function<void(std::uint32_t)> onRaised;
    // The window finished while the veil was up.
    std::function<void()> onOpen;
    std::function<void()> onClosed;
    // The veil is gone: its clearing ended, or there was none.
    std::function<void()> onCleared;

    const std::shared_ptr<WelcomeWindow>& window() const { return window_; }
    const std::shared_ptr<WelcomeTriggers>& triggers() const { return triggers_; }
    const std::shared_ptr<VeilCover>& cover() const { return cover_; }

    // Builds the window when there is none, places it unless it is shown, raises the veil
    // under it and brings it to the front.
    void show(const std::shared_ptr<ns::Screen>& screen);
    // Closes the window when there is one; its close finishes the flow.
    void close();
    // Passes a new state to the rows when they exist.
    void update(const SettingsPanes::State& state);
    // From the window's close until the veil has cleared; the host keeps running meanwhile.
    bool isVeilHeld() const;

private:
    std::shared_ptr<WelcomeWindow> makeWindow();
    void finish();

    StateSource state_;
    std::shared_ptr<WelcomeTriggers> triggers_;
    std::shared_ptr<WelcomeWindow> window_;
    std::shared_ptr<VeilCover> cover_;
};

} // namespace corvane
