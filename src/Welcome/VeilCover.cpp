/*
 * Covers a screen with a veil window and later fades it away. `isRaised_` refuses a second `raise`
 * until `lower` is called, while `veil_` is kept until the fade's completion dismisses it.
 */
#include "Welcome/VeilCover.h"

#include "AppKit/Screen.h"
#include "AppKit/Window.h"
#include "Dispatch/Dispatch.h"
#include "Platform/ScreenIdentity.h"
#include "Welcome/WelcomeVeil.h"

namespace corvane {

std::optional<std::uint32_t> VeilCover::raise(const std::shared_ptr<ns::Screen>& given,
                                              const std::shared_ptr<ns::Window>& over) {
    dispatch::assertMain();
    // No number is returned when the cover is already raised or no screen is found, and nothing
    // has changed then.
    if (isRaised_) return std::nullopt;
    auto screen = given ? given : ns::Screen::main();
    if (!screen) return std::nullopt;

    isRaised_ = true;
    if (!veil_) veil_ = WelcomeVeil::make();
    const std::uint32_t number = displayID(*screen);
    veil_->setDisplayNumber(number);
    veil_->setFrame(screen->frame(), false);
    veil_->fitLayers();
    veil_->setIsClear(look == Look::clear);
    veil_->applyLook();
    veil_->setIgnoresMouseEvents(false);
    veil_->orderFrontRegardless();
    if (look == Look::weighted) veil_->animate(1);
    else veil_->setWeight(1);
    // Lifts the given window above the veil, which would otherwise cover it.
    if (over) over->setLevel(WelcomeVeil::levelAbove());
    return number;
}

void VeilCover::lower(std::function<void()> then) {
    dispatch::assertMain();
    isRaised_ = false;
    // Without a veil there is nothing to fade, so `then` runs at once, before `lower` returns.
    if (!veil_) {
        if (then) then();
        return;
    }
    // Clicks go through to what the reveal uncovers.
    veil_->setIgnoresMouseEvents(true);
    // Weak references keep the pending fade from prolonging the cover's life; `then` runs even if
    // the cover is gone.
    std::weak_ptr<VeilCover> weak = weak_from_this();
    std::weak_ptr<WelcomeVeil> lowered = veil_;
    veil_->animate(0, [weak, lowered, then = std::move(then)](WelcomeVeil& veil) {
        veil.dismiss();
        if (auto cover = weak.lock(); cover && cover->veil_ == lowered.lock()) cover->veil_.reset();
        if (then) then();
    });
}

} // namespace corvane
