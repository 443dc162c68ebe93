/*
 * Shows the progress of a software update on a capsule button. displayed() decides whether the
 * button draws its own title or the stage above it draws status words, with a spinner beside them
 * while busy. setActivity() either rolls from the old words to the new or goes straight to
 * settle(), which puts button, spinner and stage in their resting state. turn_ is raised with each
 * new set of words and each window change, so that delayed callbacks of an earlier roll find
 * themselves outdated and do nothing.
 */
#include "Settings/SettingsUpdateButton.h"

#include "AppKit/Accessibility.h"
#include "AppKit/AnimationContext.h"
#include "AppKit/Appearance.h"
#include "AppKit/Color.h"
#include "AppKit/Font.h"
#include "AppKit/StringDrawing.h"
#include "AppKit/Window.h"
#include "Dispatch/Queue.h"
#include "Platform/DisplayOptions.h"
#include "Platform/LetterRoll.h"
#include "QuartzCore/MediaTimingFunction.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {

using Kind = SettingsUpdateActivity::Kind;

// Room left of a status line for the spinner, and the spinner's side and gap to the text.
constexpr double spinnerRoom = 22;
constexpr double spinnerSide = 16;
// Side and gap add up to spinnerRoom (16 + 6 = 22), so spinner and text are centred together as
// one block.
constexpr double spinnerGap = 6;

double roundedHalfAway(double v) { return std::round(v); }

ct::AttributedString measured(const std::string& text, const std::shared_ptr<ns::Font>& font) {
    ct::Attributes a;
    a.font = font->ctFont();
    return ct::AttributedString(text, a);
}

} // namespace

// Fixes the width once, from the widest text the button may have to show, so that it does not
// change size as the activity changes. setTitle() does not measure again, so titles should hold
// each title that will be set later.
std::shared_ptr<SettingsUpdateButton> SettingsUpdateButton::make(std::shared_ptr<SettingsCapsuleButton> button,
                                                                 const std::vector<std::string>& titles) {
    auto view = std::make_shared<SettingsUpdateButton>(std::move(button));
    const auto size = view->button_->size();
    const auto font = view->font();
    const bool large = size == SettingsCapsuleButton::Size::large;
    const double pad = large ? 40 : 28;
    const double least = large ? 110 : 0;
    const auto textWidth = [&](const std::string& t) { return std::ceil(ns::size(measured(t, font)).width); };
    const auto roomy = [&](const std::string& t) {
        // Adds the spinner's room before rounding up: a large button with text 90.2 wide needs 40
        // + ceil(112.2) = 153.
        return pad + std::ceil(ns::size(measured(t, font)).width + spinnerRoom);
    };
    double width = 0;
    for (const char* t : {"Checking for Updates…", "Downloading…", "Preparing…", "Restart Now"})
        width = std::max(width, roomy(t));
    width = std::max(width, pad + textWidth("You’re up to date"));
    std::vector<std::string> all = titles;
    all.push_back("Restart Now");
    for (const auto& t : all) width = std::max(width, std::max(least, pad + textWidth(t)));
    view->width_ = width;

    view->setWantsLayer(true);
    auto& spinner = *view->spinner_;
    spinner.setStyle(ns::ProgressIndicatorStyle::spinning);
    spinner.setControlSize(ns::ControlSize::small);
    spinner.setMinValue(0);
    spinner.setMaxValue(1);
    // A determinate spinner is shown with its animation stopped, so stopping must not make it
    // vanish; setHidden alone decides that.
    spinner.setDisplayedWhenStopped(true);
    spinner.setHidden(true);
    view->addSubview(view->button_);
    view->addSubview(view->spinner_);
    // Added last, the stage lies above the button and draws its words over the button's blanked
    // title.
    view->addSubview(view->stage_);
    return view;
}

SettingsUpdateButton::SettingsUpdateButton(std::shared_ptr<SettingsCapsuleButton> button)
    : ns::View(cg::Rect{}), button_(std::move(button)), title_(button_->title()),
      spinner_(std::make_shared<ns::ProgressIndicator>()), stage_(SettingsWordsStage::make()) {}

SettingsUpdateButton::~SettingsUpdateButton() {
    for (const auto& o : observers_) ns::NotificationCenter::defaultCenter()->removeObserver(o);
}

std::optional<std::string> SettingsUpdateButton::statusText(const Activity& activity) {
    switch (activity.kind) {
    case Kind::checking: return "Checking for Updates…";
    case Kind::upToDate: return "You’re up to date";
    case Kind::downloading: return "Downloading…";
    case Kind::preparing: return "Preparing…";
    // The same words as for ready, but drawn by the stage and with a spinner. That is why
    // setActivity() compares own as well as the text.
    case Kind::installing: return "Restart Now";
    default: return std::nullopt;
    }
}

// own is true when the button itself draws the text. Idle and both failures show the plain title;
// a failure's reason is only announced.
SettingsUpdateButton::Displayed SettingsUpdateButton::displayed(const Activity& activity) const {
    if (auto status = statusText(activity)) return {*status, false};
    if (activity.kind == Kind::ready) return {"Restart Now", true};
    return {title_, true};
}

bool SettingsUpdateButton::enabledFor(const Activity& activity) const {
    switch (activity.kind) {
    case Kind::idle: return canCheck_;
    case Kind::upToDate:
    case Kind::ready:
    case Kind::failed:
    case Kind::updateFailed: return true;
    default: return false;
    }
}

std::shared_ptr<ns::Font> SettingsUpdateButton::font() const {
    return button_->size() == SettingsCapsuleButton::Size::large ? ns::Font::systemFont(14, ct::fontweight::medium)
                                                                 : ns::Font::systemFont(13);
}

double SettingsUpdateButton::scale() const {
    auto w = window();
    return w ? w->backingScaleFactor() : 2;
}

// Outside idle or during a roll the title is just stored, since setting it would draw it beneath
// the stage's words. The next settle() that shows the title picks it up.
void SettingsUpdateButton::setTitle(std::string title) {
    title_ = std::move(title);
    if (activity_.kind == Kind::idle && !rolling_) {
        button_->setTitle(title_);
        button_->setNeedsDisplay(true);
    }
}

void SettingsUpdateButton::setCanCheck(bool on) {
    canCheck_ = on;
    button_->setEnabled(enabledFor(activity_));
}

cg::Rect SettingsUpdateButton::textFrame(const std::string& text, bool withSpinner) const {
    const double s = scale();
    const cg::Size size = ns::size(measured(text, font()));
    const double room = withSpinner ? spinnerRoom : 0;
    // Sizes round up and positions round to nearest in device pixels. At scale 2, with bounds 150
    // wide, spinner room 22 and text 61.3 wide: the text takes 61.5, half the rest is 33.25,
    // rounded to 33.5, and the text starts at 55.5.
    const double m = std::ceil(size.width * s) / s;
    const double o = std::ceil(size.height * s) / s;
    const cg::Size bounds = this->bounds().size;
    return {room + roundedHalfAway(s * (bounds.width - room - m) * 0.5) / s,
            roundedHalfAway(s * (bounds.height - o) * 0.5) / s, m, o};
}

std::optional<SettingsWordsStage::Words> SettingsUpdateButton::words(const Activity& activity, bool enabled) const {
    const auto shown = displayed(activity);
    if (shown.text.empty()) return std::nullopt;
    const cg::Rect frame = textFrame(shown.text, activity.isBusy());
    SettingsWordsStage::Words w;
    w.text = shown.text;
    // Turns a distance from one edge into one from the opposite edge: height 28 and maxY 22 give
    // 6.
    w.origin = {frame.minX(), bounds().size.height - frame.maxY()};
    w.font = font();
    auto win = window();
    // settle() and startRoll() use the same test for the spinner's dark appearance, so words and
    // spinner change together.
    w.color = enabled && win && win->isKeyWindow() ? ns::Color::white(1) : ns::Color::labelColor();
    w.appearance = effectiveAppearance();
    w.scale = scale();
    return w;
}

cg::Size SettingsUpdateButton::intrinsicContentSize() const {
    return {width_, SettingsCapsuleButton::height(button_->size())};
}

void SettingsUpdateButton::layout() {
    ns::View::layout();
    button_->setFrame(bounds());
    stage_->setFrame(bounds());
    if (activity_.isBusy()) {
        // Each busy kind has a status text, so the dereference holds. A kind added to isBusy()
        // needs one in statusText() too.
        const cg::Rect text = textFrame(*statusText(activity_), true);
        spinner_->setFrame({text.minX() - spinnerSide - spinnerGap,
                            roundedHalfAway((bounds().size.height - spinnerSide) * 0.5), spinnerSide, spinnerSide});
    }
}

void SettingsUpdateButton::updateSpinner() {
    const bool shows = activity_.isBusy();
    spinner_->setHidden(!shows);
    // Only a download with a known share gets a determinate spinner; without one it spins like the
    // other busy kinds.
    if (activity_.kind == Kind::downloading && activity_.progress) {
        if (spinner_->isIndeterminate()) {
            spinner_->stopAnimation();
            spinner_->setIndeterminate(false);
        }
        spinner_->setDoubleValue(std::clamp(*activity_.progress, 0.0, 1.0));
        return;
    }
    spinner_->setIndeterminate(true);
    if (shows)
        spinner_->startAnimation();
    else
        spinner_->stopAnimation();
}

// Can be called at any time and repeatedly, as it works everything out from activity_ and the
// window. Exactly one of button and stage gets the text, so it is not drawn twice.
void SettingsUpdateButton::settle() {
    rolling_ = false;
    const auto shown = displayed(activity_);
    button_->setTitle(shown.own ? shown.text : std::string());
    button_->setNeedsDisplay(true);
    const bool enabled = enabledFor(activity_);
    auto win = window();
    spinner_->setAppearance(enabled && win && win->isKeyWindow() ? ns::Appearance::darkAqua() : nullptr);
    stage_->show(shown.own ? std::nullopt : words(activity_, enabled));
}

void SettingsUpdateButton::setActivity(const Activity& activity) {
    if (activity == activity_) return;
    const auto oldStatus = statusText(activity_);
    const auto newStatus = statusText(activity);
    if (oldStatus && newStatus && *oldStatus == *newStatus) {
        // Only a download's progress moved.
        activity_ = activity;
        // turn_ stays as it is, so a roll still under way finishes normally. Nothing is announced
        // either, which spares a listener a message for each bit of progress.
        updateSpinner();
        return;
    }

    const Activity old = activity_;
    const auto before = displayed(old);
    const auto after = displayed(activity);
    std::optional<SettingsWordsStage::Words> from;
    // Rolls only in a window, with motion allowed and a visible change. Going from idle to failed,
    // for example, keeps the button's own title and settles at once.
    if (!DisplayOptions::currentReduceMotion() && window() && (before.text != after.text || before.own != after.own))
        from = words(old, enabledFor(old));

    // Read before the layout below moves the spinner, as the slide needs its old place.
    const double spinnerX = spinner_->frame().minX();
    activity_ = activity;
    ++turn_;
    rolling_ = false;

    const bool enabled = enabledFor(activity_);
    button_->setEnabled(enabled);
    button_->setAccessibilityLabel(newStatus.value_or(std::string()));
    setNeedsLayout(true);
    // Lays out now rather than later, because startRoll() compares the spinner's new frame with
    // spinnerX.
    layoutSubtreeIfNeeded();

    std::optional<SettingsWordsStage::Words> to;
    if (from) to = words(activity_, enabled);
    // An empty title gives no words, and then there is nothing to roll from or to.
    if (from && to) {
        rolling_ = true;
        button_->setTitle(std::string());
        startRoll(*from, *to, old.isBusy(), activity_.isBusy(), spinnerX);
    } else {
        // A fade cut short by this change may have left the spinner transparent.
        spinner_->setAlphaValue(1);
        updateSpinner();
        settle();
    }

    // A failure announces its reason, since the button shows only its title then; a return to idle
    // is silent.
    std::optional<std::string> announcement;
    if (activity_.kind == Kind::failed || activity_.kind == Kind::updateFailed)
        announcement = activity_.reason;
    else if (activity_.kind != Kind::idle)
        announcement = after.text;
    if (announcement)
        ns::Accessibility::post(button_, ns::accessibilitynotification::announcementRequested,
                                ns::Value::Dictionary{{ns::accessibilitykey::announcement, ns::Value(*announcement)},
                                                      {ns::accessibilitykey::priority,
                                                       ns::Value(ns::accessibilitykey::priorityHigh)}});
}

void SettingsUpdateButton::startRoll(const SettingsWordsStage::Words& from, const SettingsWordsStage::Words& to,
                                     bool spinnerBefore, bool spinnerAfter, double spinnerX) {
    const bool enabled = enabledFor(activity_);
    auto win = window();
    spinner_->setAppearance(enabled && win && win->isKeyWindow() ? ns::Appearance::darkAqua() : nullptr);

    const double t = stage_->roll(from, to);
    const long t0 = turn_;
    // Three cases: a spinner that stays slides to its new place, one that appears fades in, and
    // one that goes fades out. Only the last leaves updateSpinner() to the fade's completion,
    // because calling it here would hide the spinner at once.
    if (spinnerAfter) {
        const bool wasHidden = spinner_->isHidden();
        updateSpinner();
        if (spinnerBefore && !wasHidden) {
            const double x = spinner_->frame().minX();
            // The offset is old place minus new: from 30 to 42 it is -12.
            if (x != spinnerX && spinner_->layer()) LetterRoll::slide(*spinner_->layer(), spinnerX - x, "spinner");
        } else if (!spinnerBefore) {
            spinner_->setAlphaValue(0);
            fadeSpinner(true, t0);
        }
    } else if (spinnerBefore) {
        fadeSpinner(false, t0);
    }

    // Weak, so that the wait does not keep the view alive. The turn test drops this settle() if
    // another change or a window event came first.
    std::weak_ptr<SettingsUpdateButton> weak = std::static_pointer_cast<SettingsUpdateButton>(shared_from_this());
    dispatch::main().asyncAfter(t, [weak, t0] {
        auto self = weak.lock();
        if (self && self->turn_ == t0) self->settle();
    });
}

void SettingsUpdateButton::fadeSpinner(bool in, long turn) {
    // Takes its length from the letters' fade, so spinner and words fade over the same time.
    const double duration = LetterRoll::spring("opacity", LetterRoll::fadeSpring)->duration();
    std::weak_ptr<SettingsUpdateButton> weak = std::static_pointer_cast<SettingsUpdateButton>(shared_from_this());
    ns::AnimationContext::runAnimationGroup(
        [&](ns::AnimationContext& context) {
            context.setDuration(duration);
            context.setTimingFunction(ca::MediaTimingFunction::easeOut());
            spinner_->animator().setAlphaValue(in ? 1 : 0);
        },
        [weak, in, turn] {
            auto self = weak.lock();
            // Fading in has nothing left to do. After fading out, opacity goes back to 1 for the
            // next showing and updateSpinner() hides the spinner.
            if (!self || self->turn_ != turn || in) return;
            self->spinner_->setAlphaValue(1);
            self->updateSpinner();
        });
}

// Also runs when the view leaves its window. The old window's observers go first, or its events
// would still reach this view; settle() then takes colours and scale from the new window.
void SettingsUpdateButton::viewDidMoveToWindow() {
    auto center = ns::NotificationCenter::defaultCenter();
    for (const auto& o : observers_) center->removeObserver(o);
    observers_.clear();
    settle();
    auto win = window();
    if (!win) return;
    std::weak_ptr<SettingsUpdateButton> weak = std::static_pointer_cast<SettingsUpdateButton>(shared_from_this());
    // Key status decides the colours, and the backing scale decides how text is rounded to pixels.
    for (const char* name : {ns::windownotification::didBecomeKey, ns::windownotification::didResignKey,
                             ns::windownotification::didChangeBackingProperties})
        observers_.push_back(center->addObserver(std::string(name), win, dispatch::main(), [weak](const ns::Notification&) {
            if (auto self = weak.lock()) self->windowChanged();
        }));
}

// Ends a running roll at once, since its words were made with the old colours and scale. Raising
// turn_ also cancels the end of a fade-out, so opacity and spinner are put right here.
void SettingsUpdateButton::windowChanged() {
    ++turn_;
    spinner_->setAlphaValue(1);
    updateSpinner();
    settle();
}

} // namespace corvane
