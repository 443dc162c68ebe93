/*
 * Keeps the prompt's bottom row in step with the model. A phase change arrives in phaseChanged,
 * which stores it in footerPhase, sets the two morph flags and calls rebuild; rebuild picks the
 * leading button and puts either the morph or a real install button in the slot beside it. Presses
 * go the other way: the footer changes its own look first and then calls the model's perform.
 * installMorph asks for the bar look, installStandIn for the morph to be drawn in place of the
 * button.
 */
#include "Updates/UpdateFooterView.h"

#include "AppKit/AnimationContext.h"
#include "AppKit/Button.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/ProgressIndicator.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/TextField.h"
#include "AppKit/Window.h"
#include "Dispatch/Dispatch.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/SpringAnimation.h"
#include "Updates/UpdateKit.h"

#include <cmath>

namespace corvane {

namespace {

const char* const returnKey = "\r";
const char* const escapeKey = "\x1b";

bool isBusy(UpdatePromptModel::Phase p) {
    return p == UpdatePromptModel::Phase::downloading || p == UpdatePromptModel::Phase::extracting;
}

double pointRound(double v) { return std::round(v); }

} // namespace

// Set-up is separate from construction because rebuild takes weak references to the footer, which
// need a shared_ptr that already owns it.
std::shared_ptr<UpdateFooterView> UpdateFooterView::make(std::shared_ptr<UpdatePromptModel> model, UpdateApp app) {
    auto f = std::make_shared<UpdateFooterView>(std::move(model), std::move(app));
    f->setUp();
    return f;
}

// footerPhase reads the member, as the parameter has been moved from; this relies on model being
// declared before footerPhase.
UpdateFooterView::UpdateFooterView(std::shared_ptr<UpdatePromptModel> m, UpdateApp a)
    : model(std::move(m)), app(std::move(a)), footerPhase(model->phase()) {}

void UpdateFooterView::setUp() {
    morph = UpdateInstallMorph::make();
    addSubview(morph);
    rebuild(false);
}

std::weak_ptr<UpdateFooterView> UpdateFooterView::weakSelf() {
    return std::static_pointer_cast<UpdateFooterView>(self());
}

std::shared_ptr<ns::Button> UpdateFooterView::makeButton(const std::string& title, std::function<void()> action,
                                                         const std::string& key) {
    auto b = makeRoundedButton(title, std::move(action));
    b->setBezelStyle(ns::BezelStyle::glass);
    b->setBorderShape(ns::BorderShape::capsule);
    b->setControlSize(ns::ControlSize::extraLarge);
    b->setFrameSize({224, 36});
    b->setKeyEquivalent(key);
    return b;
}

// Compares the phase the footer shows with the one the model has reached, in case the two differ.
// While the footer shows downloading, a model at extracting gives a full bar, and one back at
// available gives a held bar that keeps the last progress.
UpdateInstallMorph::Fill UpdateFooterView::morphFill() const {
    using Fill = UpdateInstallMorph::Fill;
    const Phase now = model->phase();
    switch (footerPhase) {
    case Phase::available: return Fill::empty;
    case Phase::downloading:
    case Phase::extracting:
        if (now == footerPhase) return Fill::live;
        if (now == Phase::extracting || now == Phase::readyToInstall || now == Phase::installing) return Fill::full;
        return Fill::held;
    default: return Fill::indeterminate;
    }
}

void UpdateFooterView::rebuild(bool animated) {
    for (auto& b : buttons) b->removeFromSuperview();
    buttons.clear();
    const double W = bounds().width();

    // A failure drops the slot altogether: its buttons, spinner and morph go and a single OK
    // remains. Clearing installShown makes the next ordinary rebuild create a fresh install
    // button.
    if (footerPhase == Phase::failed) {
        usesSlot = false;
        if (leading) leading->removeFromSuperview();
        if (install) install->removeFromSuperview();
        leading.reset();
        install.reset();
        if (restarting) {
            restarting->first->removeFromSuperview();
            restarting->second->removeFromSuperview();
            restarting.reset();
        }
        installShown.reset();
        morph->setHidden(true);
        auto weak = weakSelf();
        auto ok = makeButton("OK", [weak] {
            if (auto f = weak.lock()) f->model->perform(Action::acknowledge);
        }, returnKey);
        ok->setTintProminence(ns::TintProminence::primary);
        addSubview(ok);
        buttons.push_back(ok);
        setNeedsLayout(true);
        return;
    }

    usesSlot = true;
    switch (footerPhase) {
    case Phase::available:
        // After a press on Update Now the phase may still be available, but the install has been
        // asked for, so the button already offers Cancel.
        if (installMorph) setLeading("Cancel", Action::cancel, animated);
        else setLeading("Remind Me Later", Action::remindLater, animated);
        break;
    case Phase::downloading: setLeading("Cancel", Action::cancel, animated); break;
    case Phase::extracting: setLeading(std::nullopt, Action::cancel, animated); break;
    default: setLeading("Remind Me Later", Action::remindLater, animated); break;
    }

    const bool morphShows = installStandIn || isBusy(footerPhase);
    morph->setHidden(!morphShows);
    // Progress goes in before configure, which copies it as the resting value when the fill is
    // live.
    morph->setProgress(model->progress());
    morph->setFrame({0, 0, W, 36});
    const bool restart = footerPhase == Phase::readyToInstall || footerPhase == Phase::installing;
    std::string status;
    if (footerPhase == Phase::available || footerPhase == Phase::downloading) status = "Downloading…";
    else if (footerPhase == Phase::extracting) status = "Preparing to install…";
    // Beside a leading button the slot starts at 236, the button's 224 points plus a gap of 12.
    const cg::Rect slot = leading ? cg::Rect(236, 0, 224, 36) : cg::Rect(0, 0, W, 36);
    morph->configure(isBusy(footerPhase) || installMorph, restart ? "Restart Now" : "Update Now", status, morphFill(),
                     morphShows && animated, slot);

    if (morphShows) {
        clearRestarting();
        if (install) install->removeFromSuperview();
        install.reset();
        installShown.reset();
    } else {
        const std::string wanted = restart ? "Restart Now" : "Update Now";
        // The button is replaced only when its caption changes. Going from readyToInstall to
        // installing keeps Restart Now, and with it the spinner a press has already put there.
        if (installShown != wanted) {
            clearRestarting();
            if (install) install->removeFromSuperview();
            auto weak = weakSelf();
            install = makeButton(wanted, [weak] {
                if (auto f = weak.lock()) f->installPressed();
            }, returnKey);
            install->setTintProminence(ns::TintProminence::primary);
            addSubview(install);
            installShown = wanted;
        }
    }
    layoutButtons();
    // Must follow layoutButtons, since the spinner and words are placed from the install button's
    // frame.
    if (footerPhase == Phase::installing) showRestarting(animated);
}

void UpdateFooterView::phaseChanged(Phase from, Phase to) {
    const bool wasMorph = installMorph;
    if (to == Phase::failed || from == Phase::failed) {
        footerPhase = to;
        installMorph = installStandIn = false;
        rebuild(false);
        return;
    }
    // Without this, a step from installing back to readyToInstall would keep the button, its
    // caption being unchanged, and leave it spinning and disabled.
    if (from == Phase::installing) clearRestarting();
    // A bar that ends in a button phase first grows back into button shape. From extracting to
    // readyToInstall, the morph springs to the Restart Now look, and 0.3 seconds later the second
    // rebuild hides it and puts the real button there.
    if ((to == Phase::available || to == Phase::readyToInstall) && (wasMorph || isBusy(from))) {
        installStandIn = true;
        footerPhase = to;
        installMorph = false;
        rebuild(true);
        auto weak = weakSelf();
        dispatch::main().asyncAfter(standInTime, [weak] {
            auto f = weak.lock();
            // If installMorph is set again by now, the slot is back to being a bar and the timer
            // leaves it alone.
            if (!f || f->installMorph) return;
            f->installStandIn = false;
            f->rebuild(false);
        });
        return;
    }
    footerPhase = to;
    if (!isBusy(to)) installMorph = false;
    rebuild(true);
}

void UpdateFooterView::installPressed() {
    if (restarting) return;
    if (footerPhase == Phase::readyToInstall) {
        showRestarting(true);
    } else {
        installStandIn = installMorph = true;
        rebuild(true);
    }
    // perform comes last: if it changes the phase at once, phaseChanged finds the flags already
    // set and can keep or clear them.
    model->perform(Action::install);
}

void UpdateFooterView::setLeading(const std::optional<std::string>& title, Action action, bool animated) {
    if (title) {
        // The handler reads leadingAction when pressed, so one button can go from Remind Me Later
        // to Cancel with just a new title.
        leadingAction = action;
        if (leading) {
            if (leading->title() != *title) leading->setTitle(*title);
            return;
        }
        auto weak = weakSelf();
        leading = makeButton(*title, [weak] {
            if (auto f = weak.lock(); f && f->leadingAction) f->model->perform(*f->leadingAction);
        }, escapeKey);
        leading->setTintProminence(ns::TintProminence::none);
        addSubview(leading);
        // The new button stays invisible for 0.15 seconds, while the slot is shrinking from full
        // width to make room.
        if (animated) {
            leading->setAlphaValue(0);
            std::weak_ptr<ns::Button> button = leading;
            dispatch::main().asyncAfter(0.15, [button] {
                auto b = button.lock();
                if (!b) return;
                ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
                    context.setDuration(0.16);
                    context.setTimingFunction(ca::MediaTimingFunction::easeOut());
                    b->animator().setAlphaValue(1);
                });
            });
        }
        return;
    }
    // Emptying leading at once lets rebuild give the slot the full width while the old button,
    // still held by its superview, fades out.
    auto old = std::move(leading);
    leading.reset();
    if (!old) return;
    // A button on its way out no longer answers Escape.
    old->setKeyEquivalent("");
    if (!animated) {
        old->removeFromSuperview();
        return;
    }
    std::weak_ptr<ns::Button> fading = old;
    ns::AnimationContext::runAnimationGroup(
        [&](ns::AnimationContext& context) {
            context.setDuration(0.1);
            context.setTimingFunction(ca::MediaTimingFunction::easeOut());
            old->animator().setAlphaValue(0);
        },
        [fading] {
            if (auto b = fading.lock()) b->removeFromSuperview();
        });
}

void UpdateFooterView::layout() {
    KitFlippedView::layout();
    layoutButtons();
}

void UpdateFooterView::layoutButtons() {
    const double W = bounds().width();
    if (!usesSlot) {
        // Buttons are placed from the right edge, last one first: in a footer 460 wide a lone OK
        // sits at x 236.
        double x = W - 224;
        for (auto it = buttons.rbegin(); it != buttons.rend(); ++it, x -= 224 + 12) (*it)->setFrame({x, 0, 224, 36});
        return;
    }
    if (leading) leading->setFrame({0, 0, 224, 36});
    morph->setFrame({0, 0, W, 36});
    const cg::Rect slot = leading ? cg::Rect(236, 0, 224, 36) : cg::Rect(0, 0, W, 36);
    // Right after rebuild the morph already has this slot; a width changed since then is followed
    // without animation.
    if (morph->slot() != slot) {
        morph->setSlot(slot);
        morph->layoutLabels(std::nullopt);
        morph->updateFill(false);
    }
    if (install) install->setFrame(slot);
    layoutRestarting();
}

void UpdateFooterView::showRestarting(bool animated) {
    // Comes before the early return so that a call made while already restarting still disables
    // the leading button.
    if (leading) leading->setEnabled(false);
    if (restarting || !install) return;
    install->setEnabled(false);
    auto cell = install->cell();
    const cg::Rect titleRect = cell ? cell->titleRect(install->bounds()) : cg::Rect::null();
    auto words = ns::TextField::label(install->title());
    words->setFont(ns::Font::systemFont(13));
    words->setTextColor(ns::Color::labelColor());
    words->setLineBreakMode(ct::LineBreakMode::byTruncatingTail);
    words->setSelectable(false);
    words->setDrawsBackground(false);
    words->setWantsLayer(true);
    auto spinner = std::make_shared<ns::ProgressIndicator>();
    spinner->setStyle(ns::ProgressIndicatorStyle::spinning);
    spinner->setControlSize(ns::ControlSize::small);
    spinner->setIndeterminate(true);
    const double textWidthNow = ns::size(words->attributedStringValue()).width;
    // The caption passes from the button to the label so that it can slide. The title's place and
    // text are read before this, and installShown keeps the caption for clearRestarting.
    install->setTitle("");
    addSubview(words, ns::WindowOrderingMode::above, install);
    addSubview(spinner, ns::WindowOrderingMode::above, words);
    restarting = std::pair{spinner, words};
    layoutRestarting();
    spinner->startAnimation();

    if (!animated || systemReducesMotion() || !words->layer()) return;
    const cg::Rect b = install->frame();
    const double from = cell ? b.minX() + titleRect.minX() : (b.width() - textWidthNow) / 2;
    auto wordsCell = words->cell();
    const double inset = wordsCell ? wordsCell->titleRect(words->bounds()).minX() : 2;
    auto slide = ca::SpringAnimation::make(0.34, 0, "position.x");
    slide->setAdditive(true);
    // The words already sit at their final place, so the spring adds an offset that runs down to
    // zero. For a centred title it starts near -11, half of the 22 points that spinner and gap
    // take up.
    slide->setFromValue(ns::Any(from - (inset + words->frame().minX())));
    slide->setToValue(ns::Any(0.0));
    words->layer()->add(slide, "restart");
    spinner->setAlphaValue(0);
    ns::AnimationContext::runAnimationGroup([&](ns::AnimationContext& context) {
        context.setDuration(0.3);
        context.setTimingFunction(ca::MediaTimingFunction::easeOut());
        spinner->animator().setAlphaValue(1);
    });
}

void UpdateFooterView::layoutRestarting() {
    if (!restarting || !install) return;
    auto& [spinner, words] = *restarting;
    const cg::Rect b = install->frame();
    auto w = window();
    const double s = w ? w->backingScaleFactor() : 2;
    const cg::Size text = ns::size(words->attributedStringValue());
    // The 22 is the 16-point spinner plus a gap of 6. With a button at x 236, 224 wide, and text
    // 76 wide, the spinner starts at 236 + 63 = 299 and the words' frame at 319, its 2-point inset
    // putting the text at 321.
    const double x = b.minX() + halfRound((b.width() - (text.width + 22)) / 2);
    spinner->setFrame({x, halfRound(b.midY() - 8), 16, 16});
    // Snaps to whole pixels: at scale 2 a text 15.3 high counts as 15.5, and in a height of 36 the
    // offset becomes 21 pixels, or 10.5 points.
    const double y = b.minY() + pointRound(s * (b.height() - std::ceil(s * text.height) / s) / 2) / s;
    cg::Rect frame(x + 16 + 6 - 2, y, std::ceil(text.width) + 4, std::ceil(text.height));
    if (auto cell = words->cell()) frame.origin.y -= cell->titleRect(cg::Rect(0, 0, frame.width(), frame.height())).minY();
    words->setFrame(frame);
}

// Must run before installShown changes or is cleared, because the button's title is restored from
// it.
void UpdateFooterView::clearRestarting() {
    if (!restarting) return;
    restarting->first->removeFromSuperview();
    restarting->second->removeFromSuperview();
    restarting.reset();
    if (install) {
        install->setTitle(installShown.value_or(""));
        install->setEnabled(true);
    }
    if (leading) leading->setEnabled(true);
}

} // namespace corvane
