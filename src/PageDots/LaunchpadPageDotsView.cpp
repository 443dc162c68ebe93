/*
 * Shows the pages as a row of dots, with a sliding window when there are more than fit, and turns
 * presses on them into page changes. Dots sit at fixed places in `strip_`, so scrolling moves that
 * one layer while the dots change size and colour. `set` is where the page and count enter; it
 * either animates with a sampled spring or lays out at once. A press becomes a click through
 * `turn`, or after a hold a scrub through `jump_`, and the host answers by calling `set`. The
 * counter `serial_` retires the endings of overtaken animations, and `resetPointer` ends a press
 * from whatever state it is in.
 */
#include "PageDots/LaunchpadPageDotsView.h"

#include "AppKit/Application.h"
#include "AppKit/Event.h"
#include "AppKit/Window.h"
#include "CoreGraphics/Color.h"
#include "Dispatch/Dispatch.h"
#include "Foundation/Bundle.h"
#include "PageDots/PageDotsGrip.h"
#include "PageDots/PageDotsScrub.h"
#include "PageDots/PageDotsTuning.h"
#include "Platform/DisplayOptions.h"
#include "Platform/PointerShape.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/KeyframeAnimation.h"
#include "QuartzCore/MediaTime.h"
#include "QuartzCore/MediaTimingFunction.h"
#include "QuartzCore/Transaction.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <set>
#include <stdexcept>

namespace corvane {

namespace {

constexpr double pitch = PageDotsScrub::pitch;
constexpr double dotSide = 8;
constexpr double hitSide = 15;
constexpr double dimAlpha = 0.2;
// NSPressureBehaviorPrimaryClick.
constexpr std::int64_t primaryClickPressure = 1;

const ca::ColorRef& litColour()
{
    static const ca::ColorRef colour = cg::Color::srgb(1, 1, 1, 1);
    return colour;
}

const ca::ColorRef& dimColour()
{
    static const ca::ColorRef colour = cg::Color::srgb(1, 1, 1, dimAlpha);
    return colour;
}

// Turns the fractional window start into a whole page; halves go away from zero, so 2.5 becomes 3.
long rounded(double start)
{
    return std::lround(start);
}

// Pages count from 0 here and from 1 in the text, so page 2 reads "Page 3" in English. A
// translation without the placeholder is returned as it is.
std::string pageText(long page)
{
    std::string format = ns::Bundle::main()->localizedString("Page %lld");
    const std::string number = std::to_string(page + 1);
    if (const auto at = format.find("%lld"); at != std::string::npos)
        format.replace(at, 4, number);
    return format;
}

} // namespace

std::shared_ptr<LaunchpadPageDotsView> LaunchpadPageDotsView::make(Turn turn)
{
    auto view = std::make_shared<LaunchpadPageDotsView>(std::move(turn));
    // Must come before `layer()` is used below, since this is what gives the view a layer.
    view->setWantsLayer(true);
    view->setLayerContentsRedrawPolicy(ns::LayerContentsRedrawPolicy::never);
    {
        ca::ActionsOff still;
        view->strip_->setAnchorPoint({0, 0});
        view->strip_->setBounds({});
        view->row_->addSublayer(view->strip_);
        view->layer()->addSublayer(view->row_);
        view->row_->removeAnimation("opacity");
        // The row starts invisible because there are no pages yet; `set` shows it once the count
        // reaches two.
        view->row_->setOpacity(0);
    }
    view->refreshElements();
    return view;
}

LaunchpadPageDotsView::LaunchpadPageDotsView(Turn turn)
    : ns::View(cg::Rect{}), turn(std::move(turn)), wear(&PointerShape::wear)
{
    // One primary-click pressure configuration serves every instance.
    pressureBehavior = primaryClickPressure;
}

LaunchpadPageDotsView::~LaunchpadPageDotsView()
{
    // Pending work holds the view weakly, so cancelling just spares a useless wake-up.
    if (pointer_.hold)
        pointer_.hold->cancel();
    if (pointer_.pace)
        pointer_.pace->cancel();
    stopObservingOcclusion();
}

cg::Rect LaunchpadPageDotsView::gripFrame(const LaunchpadLayout& layout, double width)
{
    // The height comes in half points and is at least 15: a grip of 0.55 gives 33 / 2 = 16.5, and
    // a grip of 0.4 gives 12, raised to 15.
    const double h = std::max(std::round(60 * PageDotsTuning::grip()) / 2, 15.0);
    return {0, layout.dotsCenterY - h / 2, width, h};
}

void LaunchpadPageDotsView::setJump(Jump jump)
{
    jump_ = std::move(jump);
    // Without a jump there is no grip, so a hold or scrub under way has to end here.
    if (!grip())
        resetPointer();
}

LaunchpadPageDotsView::PointerState LaunchpadPageDotsView::pointerState() const
{
    return {pointer_.press.has_value(), pointer_.scrubbing, pointer_.worn, pointer_.pace != nullptr};
}

// Geometry --------------------------------------------------------------------------------

double LaunchpadPageDotsView::scale() const
{
    const auto win = window();
    // Outside a window a scale of 2 is assumed.
    return win ? win->backingScaleFactor() : 2;
}

cg::Point LaunchpadPageDotsView::center() const
{
    const double s = scale();
    const cg::Rect b = bounds();
    // On whole pixels, so the dots stay sharp: at scale 1 a view 301 wide has its middle at 151,
    // not 150.5.
    return {std::round(s * b.midX()) / s, std::round(s * b.midY()) / s};
}

cg::Point LaunchpadPageDotsView::stripPosition(double start) const
{
    const cg::Point c = center();
    const double k = static_cast<double>(PageDotsScrub::slots(count_));
    // Finds where the strip must stand for the window from `start` to be centred. With five slots
    // and start 2 the strip lies 4 pitches left of the centre, which puts page 4, the middle one,
    // exactly on it.
    return {c.x - (start + (k - 1) / 2) * pitch, c.y};
}

cg::Point LaunchpadPageDotsView::dotCenter(double slot) const
{
    const cg::Point c = center();
    const double k = static_cast<double>(PageDotsScrub::slots(count_));
    // Slots count from 1, so with five slots slot 3 is the centre.
    return {c.x + (slot - 1 - (k - 1) / 2) * pitch, c.y};
}

cg::Rect LaunchpadPageDotsView::dotBox(long page) const
{
    const cg::Point c = center();
    const double k = static_cast<double>(PageDotsScrub::slots(count_));
    // Uses `start_`, which holds the final window as soon as an animation begins, so clicks and
    // accessibility frames refer to where dots will come to rest. The box is 15 points wide around
    // an 8 point dot.
    const double x = c.x + (static_cast<double>(page) - start_ - (k - 1) / 2) * pitch;
    return {x - hitSide / 2, c.y - hitSide / 2, hitSide, hitSide};
}

std::optional<cg::Rect> LaunchpadPageDotsView::grip() const
{
    // The band serves scrubbing alone, so it needs a jump to call and at least two pages.
    if (!jump_ || count_ < 2)
        return std::nullopt;
    return PageDotsGrip::rect(PageDotsScrub::slots(count_), pitch, PageDotsTuning::grip(), center(), scale());
}

std::optional<long> LaunchpadPageDotsView::dotAt(cg::Point point) const
{
    if (count_ < 2)
        return std::nullopt;
    for (long page : PageDotsScrub::visiblePages(count_, {start_}))
        if (dotBox(page).contains(point))
            return page;
    return std::nullopt;
}

std::shared_ptr<ca::Layer> LaunchpadPageDotsView::dotLayer(long page)
{
    // Dots are made on demand and kept in `dots_` until their page leaves the window, so a dot in
    // view keeps its running animations.
    if (auto found = dots_.find(page); found != dots_.end())
        return found->second;
    auto dot = StillLayer::make();
    dot->setBounds({0, 0, dotSide, dotSide});
    dot->setCornerRadius(dotSide / 2);
    // The place depends on the page alone, so it stays right when the window moves.
    dot->setPosition({static_cast<double>(page) * pitch, 0});
    dot->setBackgroundColor(page == page_ ? litColour() : dimColour());
    // Grows in from nothing.
    dot->setTransform(ca::Transform3D::makeScale(0, 0, 1));
    strip_->addSublayer(dot);
    dots_.emplace(page, dot);
    return dot;
}

std::vector<long> LaunchpadPageDotsView::dropHiddenDots()
{
    const auto visible = PageDotsScrub::visiblePages(count_, {start_});
    const std::set<long> shown(visible.begin(), visible.end());
    for (auto it = dots_.begin(); it != dots_.end();) {
        if (shown.count(it->first)) {
            ++it;
            continue;
        }
        it->second->removeFromSuperlayer();
        // `erase` returns the next entry, so the loop advances without touching the erased one.
        it = dots_.erase(it);
    }
    return visible;
}

void LaunchpadPageDotsView::colour(ca::Layer& dot, bool current)
{
    dot.setBackgroundColor(current ? litColour() : dimColour());
}

// Window and dots -------------------------------------------------------------------------

void LaunchpadPageDotsView::relayout()
{
    // Outdates the completion and the fallback of an animation still running, which would
    // otherwise settle later.
    ++serial_;
    run_.reset();
    // The old start is first limited to the last page, and to 0 when there are no pages. If the
    // count falls from 12 to 4 while the start is 7, the window is worked out from 3.
    start_ = PageDotsScrub::windowStart(count_, std::min(start_, static_cast<double>(std::max(count_ - 1, 0L))),
                                        static_cast<double>(page_));
    ca::ActionsOff still;
    strip_->removeAllAnimations();
    const auto visible = dropHiddenDots();
    for (long page : visible) {
        const auto dot = dotLayer(page);
        dot->removeAllAnimations();
        colour(*dot, page == page_);
        // The scale is set here for each visible dot because `dotLayer` makes new ones at size
        // zero.
        const double s = PageDotsScrub::eased(PageDotsScrub::dotScale(page, count_, start_));
        dot->setTransform(ca::Transform3D::makeScale(s, s, 1));
    }
    strip_->setPosition(stripPosition(start_));
}

void LaunchpadPageDotsView::animate(long fromPage)
{
    const int token = ++serial_;
    const double now = ca::currentMediaTime();

    double position = static_cast<double>(fromPage);
    double velocity = 0;
    double previousStart = start_;
    // A page change during a run picks up the spring's present position and speed and the window
    // start it has reached, so the dots carry on without a jump. This must be read before `run_`
    // is replaced.
    if (run_) {
        position = run_->spring.position(now);
        velocity = run_->spring.velocityAt(now);
        previousStart = PageDotsScrub::runStart(run_->starts, run_->spring.began, run_->step, now);
    }
    const PageDotsSpring spring{position, velocity, static_cast<double>(page_), now};
    run_ = Run{spring, PageDotsScrub::sampleStep, PageDotsScrub::sampleStarts(spring, count_, previousStart)};
    const std::vector<double>& starts = run_->starts;
    // From here on `start_` is the resting place, although the layers are still on their way.
    // There must be at least one sample.
    start_ = starts.back();
    const std::size_t samples = starts.size();
    // Samples are played at 120 a second: 61 of them last 60 / 120 = 0.5 s. Counting at least two
    // avoids a duration of 0, which Core Animation replaces with its default.
    const double duration = static_cast<double>(std::max<std::size_t>(samples, 2) - 1) / 120;
    // Includes pages that are in view just for part of the run; `settle` drops them at the end.
    const auto pages = PageDotsScrub::visiblePages(count_, starts);

    std::weak_ptr<LaunchpadPageDotsView> weak = std::static_pointer_cast<LaunchpadPageDotsView>(self());
    {
        ca::ActionsOff still;
        // Set ahead of the animations so that it covers them. The weak pointer lets the view go
        // away while they run.
        ca::Transaction::setCompletionBlock([weak, token] {
            if (auto view = weak.lock())
                view->settle(token);
        });

        // The layer gets its final position, and the keyframes cover it until they end.
        strip_->setPosition(stripPosition(start_));
        auto window = ca::KeyframeAnimation::make("position");
        std::vector<ns::Any> positions;
        positions.reserve(samples);
        for (double s : starts)
            positions.push_back(ns::Any::of(stripPosition(s)));
        window->setValues(std::move(positions));
        window->setDuration(duration);
        // Linear steps are enough, as the samples already follow the spring's curve.
        window->setCalculationMode("linear");
        strip_->add(window, "window");

        for (long page : pages) {
            const auto dot = dotLayer(page);
            std::vector<double> sizes;
            sizes.reserve(samples);
            for (double s : starts)
                sizes.push_back(PageDotsScrub::eased(PageDotsScrub::dotScale(page, count_, s)));
            dot->setTransform(ca::Transform3D::makeScale(sizes.back(), sizes.back(), 1));
            // A dot that keeps one size through the run needs no animation, but an older one must
            // go, or it would play on over the new size.
            if (std::set<double>(sizes.begin(), sizes.end()).size() < 2) {
                dot->removeAnimation("size");
            } else {
                auto grow = ca::KeyframeAnimation::make("transform.scale");
                std::vector<ns::Any> values(sizes.begin(), sizes.end());
                grow->setValues(std::move(values));
                grow->setDuration(duration);
                grow->setCalculationMode("linear");
                dot->add(grow, "size");
            }

            if (page == page_) {
                // The new page's dot lights up at once, without a fade.
                dot->removeAnimation("lit");
                colour(*dot, true);
                continue;
            }
            // What is on screen is read before the dot's colour is changed below. A dot without a
            // presentation, such as one just made, gives its own colour.
            const auto shownLayer = dot->presentation();
            const ca::ColorRef shown = shownLayer ? shownLayer->backgroundColor() : dot->backgroundColor();
            // Just dots brighter than the dim alpha fade, so the old page's dot, or one still
            // fading, goes on from the brightness it shows.
            if (shown && shown->alpha() > dimAlpha) {
                auto fade = ca::BasicAnimation::make("backgroundColor");
                fade->setFromValue(ns::Any::of(shown));
                fade->setToValue(ns::Any::of(dimColour()));
                fade->setDuration(0.25);
                fade->setTimingFunction(ca::MediaTimingFunction::easeOut());
                dot->add(fade, "lit");
            } else {
                dot->removeAnimation("lit");
            }
            colour(*dot, false);
        }
    }
    // The completion may come late or not at all (an animation replaced elsewhere); the
    // fallback settles the same token, and a stale token does nothing.
    const double after = std::max(0.25, static_cast<double>(samples - 1) / 120) + 0.05;
    // The wait covers both the window's run and the 0.25 s colour fade: 61 samples give 0.55 s,
    // while 13 samples, 0.1 s long, give 0.3 s.
    dispatch::main().asyncAfter(after, [weak, token] {
        if (auto view = weak.lock())
            view->settle(token);
    });
}

void LaunchpadPageDotsView::settle(int token)
{
    dispatch::assertMain();
    // Whichever of completion and fallback comes second finds the run already cleared and nothing
    // left to drop, so it does no harm.
    if (token != serial_)
        return;
    run_.reset();
    ca::ActionsOff still;
    dropHiddenDots();
}

void LaunchpadPageDotsView::set(long page, long count)
{
    dispatch::assertMain();
    // A repeated call must not restart a running animation.
    if (page == page_ && count == count_)
        return;
    const long oldPage = page_;
    const long oldCount = count_;
    // Stored before `animate` or `relayout` runs, as both read the new page from `page_`.
    page_ = page;
    count_ = count;
    if (count == oldCount) {
        // Motion is skipped when it could not be seen, when there are fewer than two pages, or
        // when the user asked for reduced motion.
        const bool animated = window() && !isHiddenOrHasHiddenAncestor() && count_ >= 2 && row_->opacity() > 0 &&
                              !DisplayOptions::currentReduceMotion();
        if (animated)
            animate(oldPage);
        else
            relayout();
        refreshElements();
        return;
    }
    // A new count can change the number of slots and with it the position of each dot, so the row
    // is laid out afresh instead of animated.
    relayout();
    {
        ca::ActionsOff still;
        row_->removeAnimation("opacity");
        row_->setOpacity(count_ < 2 ? 0 : 1);
    }
    refreshElements();
    // Dropping below two pages removes the grip, and a press in progress cannot go on without it.
    if (!grip())
        resetPointer();
}

void LaunchpadPageDotsView::layout()
{
    ns::View::layout();
    {
        ca::ActionsOff still;
        row_->setFrame(bounds());
        strip_->setPosition(stripPosition(start_));
    }
    refreshElements();
}

void LaunchpadPageDotsView::viewDidChangeBackingProperties()
{
    ns::View::viewDidChangeBackingProperties();
    // The pixel rounding of the centre and the grip follows the new scale.
    setNeedsLayout(true);
}

// Accessibility ---------------------------------------------------------------------------

void LaunchpadPageDotsView::refreshElements()
{
    const auto visible = PageDotsScrub::visiblePages(count_, {start_});
    // A row with a single page is invisible, so it is not offered to accessibility either.
    const bool element = count_ >= 2 && !visible.empty();
    setAccessibilityElement(element);
    setAccessibilityRole(ns::accessibilityrole::radioGroup);
    setAccessibilityLabel(ns::Bundle::main()->localizedString("Pages"));
    setAccessibilityValue(ns::Any(pageText(page_)));
    // The elements are built when accessibility first asks for the children; until then there is
    // nothing to update.
    if (!elements_)
        return;
    for (const auto& dot : *elements_) {
        dot->frameInParentSpace = dotBox(dot->page);
        dot->selected = dot->page == page_;
        dot->value = ns::Any(std::int64_t{dot->page == page_ ? 1 : 0});
    }
}

void LaunchpadPageDotsView::buildElements() const
{
    const auto visible = PageDotsScrub::visiblePages(count_, {start_});
    // While the same pages are in view the existing elements are kept, so an assistive client goes
    // on holding live objects.
    const bool same = elements_ && elements_->size() == visible.size() &&
                      std::equal(visible.begin(), visible.end(), elements_->begin(),
                                 [](long page, const auto& dot) { return dot->page == page; });
    if (same)
        return;
    auto* self = const_cast<LaunchpadPageDotsView*>(this);
    std::weak_ptr<LaunchpadPageDotsView> weak = std::static_pointer_cast<LaunchpadPageDotsView>(self->self());
    std::vector<std::shared_ptr<DotElement>> made;
    made.reserve(visible.size());
    for (long page : visible) {
        auto dot = std::make_shared<DotElement>();
        dot->page = page;
        dot->role = ns::accessibilityrole::radioButton;
        dot->title = pageText(page);
        dot->setParent(self->self());
        // The view owns the elements, so a strong pointer back to it would form a cycle and keep
        // both alive.
        dot->press = [weak, page] {
            if (auto view = weak.lock(); view && view->turn)
                view->turn(page);
        };
        made.push_back(std::move(dot));
    }
    elements_ = std::move(made);
}

std::vector<std::shared_ptr<objc::Object>> LaunchpadPageDotsView::accessibilityChildren() const
{
    buildElements();
    // New elements carry just page, role, title and action; the refresh gives them frame, value
    // and selection, so it has to follow the build.
    const_cast<LaunchpadPageDotsView*>(this)->refreshElements();
    return {elements_->begin(), elements_->end()};
}

// Pointer ---------------------------------------------------------------------------------

std::shared_ptr<ns::View> LaunchpadPageDotsView::hitTest(cg::Point pointInSuperview)
{
    const auto parent = superview();
    if (isHidden() || !parent)
        return nullptr;
    // The point arrives in the superview's coordinates, while the dots and the band are measured
    // in the view's own.
    const cg::Point point = convert(pointInSuperview, parent.get());
    // A dot accepts whatever event is being tested, so the filter below applies to the gaps
    // between dots alone.
    if (dotAt(point))
        return self();
    const auto band = grip();
    if (!band || !band->contains(point))
        return nullptr;
    // Clicks that other views handle pass through the band between the dots.
    if (const auto event = ns::Application::shared()->currentEvent()) {
        switch (event->type()) {
        case ns::EventType::leftMouseDown:
            // A control-click stands for a secondary click on the Mac, so it passes through like
            // the right button.
            if (event->modifierFlags() & ns::modifierflag::control)
                return nullptr;
            break;
        case ns::EventType::rightMouseDown:
        case ns::EventType::rightMouseUp:
        case ns::EventType::otherMouseDown:
        case ns::EventType::otherMouseUp:
            return nullptr;
        default:
            break;
        }
    }
    return self();
}

void LaunchpadPageDotsView::mouseDown(const ns::Event& e)
{
    // The flag marks a press made by the mouse. A press made through `press` scrubs in the same
    // way but does not change the cursor.
    pressAt(convert(e.locationInWindow(), nullptr), true);
}

void LaunchpadPageDotsView::mouseDragged(const ns::Event& e)
{
    dragged(convert(e.locationInWindow(), nullptr));
}

void LaunchpadPageDotsView::mouseUp(const ns::Event& e)
{
    released(convert(e.locationInWindow(), nullptr));
}

void LaunchpadPageDotsView::press(cg::Point point)
{
    pressAt(point, false);
}

void LaunchpadPageDotsView::pressAt(cg::Point point, bool real)
{
    dispatch::assertMain();
    // Clears what an earlier press left behind if its release never arrived.
    resetPointer();
    if (count_ < 2)
        return;
    // The dot is empty when the press lands between dots; such a press can start a scrub but not a
    // click.
    pointer_.press = Press{point, dotAt(point), real};
    pointer_.last = point;
    pointer_.velocity.samples.clear();
    // The first sample gives the flick speed a starting point.
    pointer_.velocity.add(ca::currentMediaTime(), point.x);
    // Without a jump there is no scrubbing, so no hold is timed and the press can still end as a
    // click.
    if (!jump_)
        return;
    std::weak_ptr<LaunchpadPageDotsView> weak = std::static_pointer_cast<LaunchpadPageDotsView>(self());
    pointer_.hold = dispatch::WorkItem::make([weak] {
        if (auto view = weak.lock())
            view->holdFired();
    });
    dispatch::main().asyncAfter(PageDotsTuning::hold(), pointer_.hold);
}

void LaunchpadPageDotsView::holdFired()
{
    pointer_.hold.reset();
    // The press, the pages or the jump may have gone while the hold was waiting.
    if (!pointer_.press || count_ < 2 || !jump_)
        return;
    // Set before the switch below, because the host may call `set` from inside it and so reset the
    // pointer; setting it afterwards would revive a finished scrub.
    pointer_.scrubbing = true;
    pointer_.moved = false;
    ++scrubRecord.scrubs;
    updateCursor();
    // Measured in dots from the centre: a press two pitches to the right gives 2.
    const double pressOffset = (pointer_.press->point.x - center().x) / pitch;
    if (const auto pressed = PageDotsScrub::pressedPage(pressOffset, rounded(start_), count_))
        switchTo(*pressed);
    // The switch may have reset the pointer (a host that shrinks the count).
    if (!pointer_.press || !pointer_.last)
        return;
    // The pointer may have wandered during the hold. Beyond the travel allowance that counts as a
    // drag straight away, without waiting for another event.
    if (std::abs((pointer_.last->x - pointer_.press->point.x) / pitch) > PageDotsTuning::travel()) {
        pointer_.moved = true;
        updateScrub();
    }
}

void LaunchpadPageDotsView::dragged(cg::Point point)
{
    if (!pointer_.press)
        return;
    // Recorded before scrubbing begins too, since `holdFired` compares it with the press.
    pointer_.last = point;
    pointer_.velocity.add(ca::currentMediaTime(), point.x);
    if (!pointer_.scrubbing)
        return;
    if (!pointer_.moved) {
        if (!(std::abs((point.x - pointer_.press->point.x) / pitch) > PageDotsTuning::travel()))
            return;
        // Stays set for the rest of the press, so coming back near the starting point keeps
        // scrubbing.
        pointer_.moved = true;
    }
    updateScrub();
}

PageDotsScrub::Step LaunchpadPageDotsView::scrubStep() const
{
    const double cx = center().x;
    const double pointerOffset = (pointer_.last->x - cx) / pitch;
    // The offset takes the press point into account as well as the pointer, so the drag is judged
    // relative to where it began.
    const double u = pointer_.press
        ? PageDotsScrub::offset(pointerOffset, (pointer_.press->point.x - cx) / pitch, pitch, PageDotsTuning::step())
        : pointerOffset;
    return PageDotsScrub::step(u, page_, rounded(start_), count_);
}

void LaunchpadPageDotsView::updateScrub()
{
    if (!pointer_.scrubbing || !pointer_.last)
        return;
    const auto step = scrubStep();
    // A step without a period goes to its target at once, so a paced step still waiting has to be
    // cancelled first.
    if (!step.period) {
        if (pointer_.pace)
            pointer_.pace->cancel();
        pointer_.pace.reset();
        switchTo(step.target);
        return;
    }
    const double now = ca::currentMediaTime();
    double due;
    // The first paced step comes one full period after the pointer asks for it.
    if (!pointer_.pace) {
        pointer_.lastStep = now;
        due = std::max(now, now + *step.period);
    } else {
        // A changed period is counted from the last step, not from this event, so moving the
        // pointer does not keep postponing it. With the last step at 10.0 and a period now 0.25,
        // an event at 10.2 makes it due at 10.25; an event at 10.3 makes it due immediately.
        due = std::max(now, pointer_.lastStep + *step.period);
        // Within a millisecond of the planned time the pending work is left alone, which spares
        // rescheduling on each drag event.
        if (std::abs(due - pointer_.paceDue) <= 0.001)
            return;
        pointer_.pace->cancel();
    }
    std::weak_ptr<LaunchpadPageDotsView> weak = std::static_pointer_cast<LaunchpadPageDotsView>(self());
    pointer_.pace = dispatch::WorkItem::make([weak] {
        if (auto view = weak.lock())
            view->paceFired();
    });
    dispatch::main().asyncAfter(due - now, pointer_.pace);
    pointer_.paceDue = due;
}

void LaunchpadPageDotsView::paceFired()
{
    // Cleared first so that `updateScrub` below sees no pending step and schedules the next one.
    pointer_.pace.reset();
    if (!pointer_.scrubbing || !pointer_.last)
        return;
    const auto step = scrubStep();
    if (step.period) {
        // Moves on from the current page toward the target. If the host refuses, pacing stops
        // until the next drag event asks again.
        if (!switchTo(PageDotsScrub::toward(page_, step.target)))
            return;
        pointer_.lastStep = ca::currentMediaTime();
    }
    // If the switch reset the pointer, this call returns without scheduling anything.
    updateScrub();
}

void LaunchpadPageDotsView::released(cg::Point point)
{
    if (!pointer_.press)
        return;
    if (pointer_.scrubbing) {
        const double now = ca::currentMediaTime();
        pointer_.velocity.add(now, point.x);
        // In pitches per second, so the flick threshold does not depend on the distance between
        // dots.
        const double velocity = pointer_.velocity.value(now) / pitch;
        if (const auto target = PageDotsScrub::flickTarget(count_, velocity, PageDotsTuning::flick());
            target && *target != page_) {
            ++scrubRecord.flicks;
            switchTo(*target);
        }
    } else if (pointer_.press && pointer_.press->dot && dotAt(point) == pointer_.press->dot) {
        ++scrubRecord.clicks;
        // Copied before the call, because `turn` may lead to a reset that clears the press.
        const long page = *pointer_.press->dot;
        if (turn)
            turn(page);
    }
    // Comes last, since the flick and the click both read the press state.
    resetPointer();
}

bool LaunchpadPageDotsView::switchTo(long target)
{
    if (!jump_ || target < 0 || target == page_ || target >= count_)
        return false;
    // Worked out before the jump, which may move `start_` through `set`.
    const PageDotsFeedback kind = PageDotsScrub::feedback(target, rounded(start_), count_);
    // The host's own time for the switch: a measure of its work, so the real clock.
    const auto began = std::chrono::steady_clock::now();
    // A copy, because the host may call `setJump` while its old function is still running.
    const Jump jump = jump_;
    const bool done = jump(target);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began).count();
    // A switch counts when the host agrees and has also called `set` with the new page before
    // returning. A host that sets the page later is recorded as refused.
    if (done && page_ == target) {
        ++scrubRecord.switches;
        scrubRecord.lastSwitchMs = ms;
        scrubRecord.mostSwitchMs = std::max(scrubRecord.mostSwitchMs, ms);
        ++scrubRecord.feedback[std::string(rawValue(kind))];
        if (onFeedback)
            onFeedback(kind);
        return true;
    }
    ++scrubRecord.refused;
    return false;
}

void LaunchpadPageDotsView::resetPointer()
{
    if (pointer_.hold)
        pointer_.hold->cancel();
    pointer_.hold.reset();
    if (pointer_.pace)
        pointer_.pace->cancel();
    pointer_.pace.reset();
    pointer_.press.reset();
    pointer_.scrubbing = false;
    pointer_.moved = false;
    pointer_.last.reset();
    // Runs after the fields are cleared, since it works out the cursor from them.
    updateCursor();
}

void LaunchpadPageDotsView::updateCursor()
{
    const bool wanted = pointer_.scrubbing && pointer_.press && pointer_.press->real && !isHiddenOrHasHiddenAncestor();
    // The cursor is touched on a change alone, so repeated resets cost nothing.
    if (wanted == pointer_.worn)
        return;
    pointer_.worn = wanted;
    if (wear)
        wear(wanted ? ns::Cursor::closedHand() : nullptr);
    // Makes AppKit ask for cursor rectangles again, so `resetCursorRects` adds or drops the closed
    // hand over the band.
    if (const auto win = window())
        win->invalidateCursorRects(self());
}

void LaunchpadPageDotsView::resetCursorRects()
{
    ns::View::resetCursorRects();
    if (pointer_.worn)
        if (const auto band = grip())
            addCursorRect(*band, "closedHand");
}

void LaunchpadPageDotsView::viewDidHide()
{
    ns::View::viewDidHide();
    // A hidden view may not receive the release, so the press ends here.
    resetPointer();
}

void LaunchpadPageDotsView::stopObservingOcclusion()
{
    if (pointer_.occlusion)
        ns::NotificationCenter::defaultCenter()->removeObserver(pointer_.occlusion);
    pointer_.occlusion.reset();
}

void LaunchpadPageDotsView::viewDidMoveToWindow()
{
    ns::View::viewDidMoveToWindow();
    // The observer is tied to the previous window and has to go before a new one is added.
    stopObservingOcclusion();
    const auto win = window();
    if (!win) {
        resetPointer();
        return;
    }
    std::weak_ptr<LaunchpadPageDotsView> weak = std::static_pointer_cast<LaunchpadPageDotsView>(self());
    std::weak_ptr<ns::Window> weakWindow = win;
    pointer_.occlusion = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string(ns::windownotification::didChangeOcclusionState), win, dispatch::main(),
        [weak, weakWindow](const ns::Notification&) {
            const auto view = weak.lock();
            const auto window = weakWindow.lock();
            // A window that is covered or gone ends the press, so paced steps do not go on turning
            // pages out of sight.
            if (view && (!window || !(window->occlusionState() & ns::occlusionstate::visible)))
                view->resetPointer();
        });
}

} // namespace corvane
