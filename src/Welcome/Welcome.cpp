/*
 * Runs the welcome flow from the first show to the cleared veil. Showing builds the rows and the
 * window on demand, raises the cover under the window and brings it to the front; the window's
 * onClose leads to finish, which drops rows and window and lowers the cover. The callbacks hold
 * the controller weakly, so they do not keep it alive.
 */
#include "Welcome/Welcome.h"

#include "AppKit/Screen.h"
#include "Dispatch/Dispatch.h"
#include "Settings/SettingsShortcutRow.h"
#include "Welcome/VeilCover.h"
#include "Welcome/WelcomeTriggers.h"
#include "Welcome/WelcomeVeil.h"
#include "Welcome/WelcomeWindow.h"

namespace corvane {

Welcome::Welcome(StateSource state) : state_(std::move(state)), cover_(VeilCover::make(VeilCover::Look::weighted)) {}

std::shared_ptr<Welcome> Welcome::make(StateSource state) { return std::make_shared<Welcome>(std::move(state)); }

std::shared_ptr<WelcomeWindow> Welcome::makeWindow() {
    if (window_) return window_;
    std::weak_ptr<Welcome> weak = weak_from_this();
    const SettingsPanes::State state = state_ ? state_() : SettingsPanes::State{};
    triggers_ = WelcomeTriggers::make(
        state,
        [weak](const SettingsPanes::Change& change) {
            if (auto w = weak.lock(); w && w->onChange) w->onChange(change);
        },
        [weak](bool recording) {
            if (auto w = weak.lock(); w && w->onRecording) w->onRecording(recording);
        });
    window_ = WelcomeWindow::make(triggers_->groups());
    window_->onClose = [weak] {
        if (auto w = weak.lock()) w->finish();
    };
    return window_;
}

void Welcome::show(const std::shared_ptr<ns::Screen>& screen) {
    dispatch::assertMain();
    auto window = makeWindow();
    if (!window->isVisible()) window->place(screen);
    // A window already on show stays where it is, so the veil goes to its screen and the given one
    // is ignored. A repeated show with the veil up gets no number and reports no raise.
    const auto veilScreen = window->isVisible() ? window->screen() : screen;
    if (auto display = cover_->raise(veilScreen, window); display && onRaised) onRaised(*display);
    window->makeKeyAndOrderFront();
}

void Welcome::close() {
    dispatch::assertMain();
    if (window_) window_->close();
}

void Welcome::update(const SettingsPanes::State& state) {
    dispatch::assertMain();
    if (triggers_) triggers_->update(state);
}

// The window goes first in finish, so a veil without a window is one still clearing.
bool Welcome::isVeilHeld() const { return !window_ && cover_->veil() != nullptr; }

void Welcome::finish() {
    // Recording has to stop while the rows still exist, before they are handed to the queue.
    if (triggers_) triggers_->shortcut()->stopRecording();
    // The window is still inside its own close (perhaps inside its button's click), so the
    // last references go on the next turn of the main queue instead of now.
    dispatch::main().async([window = std::move(window_), triggers = std::move(triggers_)] {});
    window_.reset();
    triggers_.reset();
    if (onClosed) onClosed();
    if (cover_->isRaised() && onOpen) onOpen();
    std::weak_ptr<Welcome> weak = weak_from_this();
    cover_->lower([weak] {
        if (auto w = weak.lock(); w && w->onCleared) w->onCleared();
    });
}

} // namespace corvane
