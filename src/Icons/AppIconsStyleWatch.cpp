// The icon cache's style watch (coalesced style notifications, forced themes, the glass
// switch) and its glass operations (environment listeners and the recipe cache).

#include "Icons/AppIcons.h"

#include "Dispatch/MainLoop.h"
#include "Dispatch/Queue.h"
#include "Foundation/Preferences.h"
#include "Platform/GlassRelease.h"

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
constexpr const char* themeChangedNotification = "AppleInterfaceThemeChangedNotification";

// The object a distributed registration fires; its action may run on any thread.
class StyleObserver final {
public:
    // The action is fixed at construction, so firing from several threads at once reads it without
    // a lock.
    explicit StyleObserver(std::function<void()> action) : action_(std::move(action)) {}
    void fire() const { action_(); }

private:
    const std::function<void()> action_;
};
} // namespace

const std::string& AppIcons::styleNotification()
{
    static const std::string name = IconArt::styleChangeNotification;
    return name;
}

void AppIcons::observeStyle()
{
    // Needs the object to be owned by a shared pointer already, so this cannot run from the
    // constructor. Notifications may arrive on any thread; the hop carries only the weak pointer
    // to the main queue and takes ownership there.
    std::weak_ptr<AppIcons> weak = weak_from_this();
    auto hop = [weak] {
        dispatch::main().async([weak] {
            if (auto self = weak.lock())
                self->scheduleRestyle();
        });
    };
    // Without a coordinated centre only the two distributed registrations below are made.
    if (auto center = IconArt::coordinatedCenter()) {
        auto token = center->addObserver(styleNotification(), nullptr, std::nullopt,
                                         [hop](const ns::Notification&) { hop(); });
        observers_.push_back({center, std::move(token), nullptr, nullptr});
    }
    const auto& distributed = ns::DistributedNotificationCenter::defaultCenter();
    for (const char* name : {IconArt::styleChangeNotification, themeChangedNotification}) {
        auto observer = std::make_shared<StyleObserver>(hop);
        // The registration's closure holds the observer weakly and `observers_` owns it, so a
        // notification that comes after its registration is dropped finds nothing to fire.
        std::weak_ptr<StyleObserver> fires = observer;
        auto token = distributed->addObserver(name, std::nullopt, std::nullopt,
                                              [fires](const ns::DistributedNotification&) {
                                                  if (auto o = fires.lock())
                                                      o->fire();
                                              },
                                              // A style change made in System Settings, with the
                                              // launcher inactive, still restyles at once.
                                              ns::NotificationSuspensionBehavior::deliverImmediately);
        observers_.push_back({nullptr, nullptr, std::move(token), std::move(observer)});
    }
}

void AppIcons::scheduleRestyle()
{
    dispatch::assertMain();
    // The first notification starts the delay and later ones join it without extending it: changes
    // at 0, 0.05 and 0.1 s lead to one check at 0.15 s.
    if (restylePending_)
        return;
    restylePending_ = true;
    std::weak_ptr<AppIcons> weak = weak_from_this();
    dispatch::main().asyncAfter(restyleDelay, [weak] {
        auto self = weak.lock();
        if (!self)
            return;
        // Cleared before the check, so a notification from here on schedules a check of its own.
        self->restylePending_ = false;
        // Picks up preference values written by other processes before the style is compared.
        cf::Preferences::appSynchronize(cf::PreferencesAnyApplication);
        self->restyleIfMoved();
    });
}

void AppIcons::restyleSteps()
{
    // Shared by the restyling paths, whose callers make sure a pool exists. The specification is
    // renewed before drawing is requested, so the request works from the new style. The result of
    // respecify is ignored: the request and onRestyle follow even when it reports no change.
    ++restyles_;
    respecify();
    request();
    if (onRestyle)
        onRestyle();
}

void AppIcons::restyle()
{
    dispatch::assertMain();
    if (pool_)
        restyleSteps();
}

bool AppIcons::restyleIfMoved()
{
    dispatch::assertMain();
    if (!pool_)
        return false;
    // The key compares theme, tint, appearance and variant, so a new tint under the same theme
    // counts as moved. With no key stored yet the style counts as moved too.
    if (styleKey_ && *styleKey_ == IconArt::styleKey(styleObject()))
        return false;
    restyleSteps();
    return true;
}

void AppIcons::setGlassLive(bool live)
{
    dispatch::assertMain();
    const bool changed = live != glassLive_;
    // Stored before the restyle steps, so they see the new value; before a pool exists the value
    // is only kept.
    glassLive_ = live;
    if (changed && pool_)
        restyleSteps();
}

void AppIcons::setStandInTheme(std::optional<std::uint32_t> theme)
{
    dispatch::assertMain();
    const bool changed = theme != standInTheme_;
    standInTheme_ = theme;
    if (changed && !quietly_ && pool_)
        restyleSteps();
}

void AppIcons::standInQuietly(std::optional<std::uint32_t> theme)
{
    // The setter stores the theme but skips the restyle while this flag is up.
    quietly_ = true;
    setStandInTheme(theme);
    quietly_ = false;
}

IconArt::Style AppIcons::drawingStyle() const
{
    // Falls back to the system's present style while none is set or the set one holds no object.
    if (style_ && style_->value)
        return style_->value;
    return IconArt::currentStyle();
}

void AppIcons::listenGlass(std::function<void()> listener)
{
    dispatch::assertMain();
    glassListeners_.push_back(std::move(listener));
}

void AppIcons::glassChanged()
{
    // Emptied before the listeners run, so a recipe asked for by a listener is built from the new
    // environment.
    recipes_.clear();
    // Iterates over a copy, because a listener may call listenGlass and so reallocate the vector;
    // one added that way is first called at the next change.
    const auto listeners = glassListeners_;
    for (const auto& l : listeners)
        if (l)
            l();
}

IconGlassRecipe AppIcons::glassRecipe(const IconGlassLook& look, cg::Float scale)
{
    dispatch::assertMain();
    const IconGlassEnvironment::Values values =
        glassEnvironment_ ? glassEnvironment_->values() : IconGlassEnvironment::Values{};
    // Clamping NaN would not give a usable number, so non-finite values become 0.5 first; 1.4
    // becomes 1.
    const double diffusion = std::isfinite(values.diffusion) ? std::clamp(values.diffusion, 0.0, 1.0) : 0.5;
    // The state gathers the inputs the recipe is built from and doubles as the cache key, so looks
    // that agree in all of them share one recipe.
    const IconGlassRecipe::State state(look.dark, look.tint, values.reduceTransparency, values.increaseContrast,
                                       diffusion, scale, currentGlassRelease());
    if (const auto found = recipes_.find(state); found != recipes_.end())
        return found->second;
    return recipes_.emplace(state, IconGlassRecipe(state)).first->second;
}

} // namespace corvane
