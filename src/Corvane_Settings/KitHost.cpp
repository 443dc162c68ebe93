/*
 * Connects the updater to the settings application and answers which bundle its version, build and
 * icon come from. make fills the gaps in the updater's environment, then watches the update state;
 * a change in availability goes through setUpdateAvailable to the Dock badge and the callback.
 * Version and build are read from the view bundle, which is looked up once and remembered for the
 * process, while the icon comes from the enclosing application when there is one.
 */
#include "Corvane_Settings/KitHost.h"

#include "AppKit/Application.h"
#include "AppKit/DockTile.h"
#include "AppKit/Workspace.h"
#include "Corvane_Settings/ViewLink.h"
#include "Dispatch/MainLoop.h"
#include "Foundation/NumberFormatter.h"
#include "Icons/AppIconView.h"
#include "SettingsLink/SettingsLink.h"

#include <filesystem>
#include <optional>

namespace corvane {

namespace {

// A missing key and a value that isn't a string both give "0", so callers always have text to
// show.
std::string infoText(const ns::Bundle& bundle, const char* key)
{
    const auto value = bundle.objectForInfoDictionaryKey(key);
    const std::string* text = value ? value->stringValue() : nullptr;
    return text ? *text : "0";
}

} // namespace

std::shared_ptr<KitHost> KitHost::make(AppUpdaterController::Environment environment)
{
    // Must come first: the default for runningViews below takes its URL from this bundle.
    if (!environment.settingsBundle)
        environment.settingsBundle = ns::Bundle::main();
    if (!environment.appInfo)
        environment.appInfo = &KitHost::appInfo;
    if (!environment.runningViews)
        environment.runningViews = [url = environment.settingsBundle->bundleURL()] { return ViewLink::runningViews(url); };

    auto kit = std::make_shared<KitHost>();
    kit->updater_ = AppUpdaterController::make(std::move(environment));
    // The kit owns the updater and the watch, so a strong pointer in the closure would form a
    // cycle and keep the kit alive.
    std::weak_ptr<KitHost> weak = kit;
    // Only changes count: the state current at subscription is taken as the starting point,
    // and repeats of the same answer are dropped.
    auto last = std::make_shared<std::optional<bool>>();
    // `last` is empty until the first report. Reports of no, no, yes, yes, no lead to two calls,
    // one with true and one with false.
    kit->updateWatch_ = kit->updater_->observeUpdateState([weak, last](const AppUpdaterController::UpdateState& state) {
        const bool available = state == AppUpdaterController::UpdateState::updateAvailable;
        const bool first = !last->has_value();
        if (!first && **last == available)
            return;
        *last = available;
        // The answer is stored before this return, so the next report has something to be compared
        // with.
        if (first)
            return;
        dispatch::assertMain();
        if (auto self = weak.lock())
            self->setUpdateAvailable(available);
    });
    return kit;
}

void KitHost::setUpdateAvailable(bool available)
{
    // Stored before the callback runs, so code called from there already finds the new state.
    updateAvailable_ = available;
    ns::Application::shared()->dockTile()->setBadgeLabel(dockBadgeLabel(available));
    if (onUpdateAvailable_)
        onUpdateAvailable_(available);
}

std::string KitHost::dockBadgeLabel(bool updateAvailable)
{
    // An empty label takes the badge off the Dock tile.
    if (!updateAvailable)
        return {};
    // The formatter writes the 1 in the digits of the user's locale.
    ns::NumberFormatter formatter;
    formatter.setNumberStyle(ns::NumberFormatter::Style::decimal);
    return formatter.string(std::int64_t{1});
}

void KitHost::setOnUpdateAvailable(std::function<void(bool)> closure)
{
    onUpdateAvailable_ = std::move(closure);
    // A closure set late learns the current state at once instead of waiting for the next change.
    // An empty one just ends the reports.
    if (onUpdateAvailable_)
        onUpdateAvailable_(updateAvailable_);
}

std::shared_ptr<ns::Bundle> KitHost::viewBundle(const std::shared_ptr<ns::Bundle>& settings)
{
    auto view = ns::Bundle::make(SettingsLink::viewURL(settings->bundleURL()));
    // A bundle without an identifier doesn't count as the view, and the settings bundle stands in
    // for it.
    return view && view->bundleIdentifier() ? view : settings;
}

namespace {

// Found on first use (tests forget it); main thread.
std::optional<std::shared_ptr<ns::Bundle>>& foundViewBundle()
{
    // The outer optional tells "not looked up yet" from a stored answer.
    static std::optional<std::shared_ptr<ns::Bundle>> found;
    return found;
}

} // namespace

std::shared_ptr<ns::Bundle> KitHost::viewBundle()
{
    // Fixed for the run: a product moved while the settings application runs keeps its launcher.
    auto& found = foundViewBundle();
    if (!found)
        found = viewBundle(ns::Bundle::main());
    return *found;
}

void KitHost::forgetViewBundleForTesting()
{
    // The next viewBundle() call searches again.
    foundViewBundle().reset();
}

ns::URL KitHost::outerAppURL(const ns::URL& settings)
{
    const ns::URL outer = SettingsLink::outerAppURL(settings);
    std::error_code ec;
    // Both must hold: the enclosing path ends in "app" and exists. The error code keeps exists
    // from throwing, and a failed check counts as absent, which gives back the settings URL.
    if (outer.pathExtension() == "app" && std::filesystem::exists(outer.path(), ec))
        return outer;
    return settings;
}

ns::URL KitHost::outerAppURL()
{
    return outerAppURL(ns::Bundle::main()->bundleURL());
}

std::string KitHost::version(const ns::Bundle& bundle)
{
    return infoText(bundle, "CFBundleShortVersionString");
}

std::string KitHost::build(const ns::Bundle& bundle)
{
    return infoText(bundle, "CFBundleVersion");
}

std::string KitHost::viewVersion()
{
    return version(*viewBundle());
}

std::string KitHost::viewBuild()
{
    return build(*viewBundle());
}

UpdateApp KitHost::appInfo()
{
    const ns::URL outer = outerAppURL();
    auto icon = ns::Workspace::shared()->icon(outer.path());
    if (icon)
        icon->setSize({128, 128});
    // The closure holds its own copies of the URL and icon, so it can make views after this call
    // has returned.
    return UpdateApp{"Corvane", viewVersion(), viewBuild(), icon, [outer, icon]() -> std::shared_ptr<ns::View> {
                         return AppIconView::make(outer, icon, cg::Rect{});
                     }};
}

} // namespace corvane
