/*
 * Carries messages between the settings application and the launcher over names derived from the
 * launcher's identifier, which make works out first. Control starts in start, which subscribes and
 * then asks for the values; incoming posts are decoded on the main queue and passed to the
 * closures, while post sends edits the other way. The static functions use none of the link's
 * state: they recognise launcher processes by comparing bundle paths.
 */
#include "Corvane_Settings/ViewLink.h"

#include "AppKit/Workspace.h"
#include "Dispatch/Dispatch.h"

#include <filesystem>

namespace corvane {

namespace {

// A file URL's path made absolute and lexically normal, with no trailing slash.
std::string standardPath(const ns::URL& url)
{
    // Works on the text alone, so symbolic links are not resolved: "/A/./B.app/" becomes
    // "/A/B.app/", and the loop below then drops the slash.
    std::string path = std::filesystem::path(url.path()).lexically_normal().string();
    // The size test keeps the root path "/" from becoming empty.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// names_ is built from viewID_, and members are initialised in the order they are declared, so
// viewID_ must stay declared before names_.
ViewLink::ViewLink(std::string viewID, std::shared_ptr<ns::DistributedNotificationCenter> center)
    : viewID_(std::move(viewID)), names_(viewID_), center_(std::move(center))
{
}

std::shared_ptr<ViewLink> ViewLink::make(const std::optional<std::string>& settingsBundleID,
                                         std::shared_ptr<ns::DistributedNotificationCenter> center)
{
    if (!settingsBundleID)
        return nullptr;
    auto viewID = SettingsLink::viewID(*settingsBundleID);
    if (!viewID || !center)
        return nullptr;
    return std::make_shared<ViewLink>(std::move(*viewID), std::move(center));
}

ViewLink::~ViewLink()
{
    // The center is shared and can outlive the link, so the registrations are withdrawn here.
    for (const auto& token : observers_)
        center_->removeObserver(token);
}

void ViewLink::start()
{
    dispatch::assertMain();
    // A second registration would deliver every post twice.
    if (!observers_.empty())
        return;
    // Needs a shared owner, as make provides; without one this pointer is empty and every delivery
    // is dropped.
    std::weak_ptr<ViewLink> weak = weak_from_this();
    observers_.push_back(center_->addObserver(names_.values, std::nullopt, dispatch::main(),
                                              [weak](const ns::DistributedNotification& n) {
                                                  // A post without a dictionary is no values post.
                                                  if (!n.userInfo)
                                                      return;
                                                  auto link = weak.lock();
                                                  if (!link)
                                                      return;
                                                  // Stored before the closure is called, so a handler
                                                  // that reads values() already sees the new ones.
                                                  // Each post replaces the previous values whole.
                                                  link->values_ = SettingsValues(*n.userInfo);
                                                  if (link->onValues)
                                                      link->onValues(*link->values_);
                                              }));
    observers_.push_back(center_->addObserver(names_.show, std::nullopt, dispatch::main(),
                                              [weak](const ns::DistributedNotification& n) {
                                                  auto link = weak.lock();
                                                  if (!link || !n.object)
                                                      return;
                                                  // An object that names no known pane is dropped, as
                                                  // is a request that comes before onShow is
                                                  // installed.
                                                  if (const auto pane = settingsPane(*n.object); pane && link->onShow)
                                                      link->onShow(*pane);
                                              }));
    observers_.push_back(center_->addObserver(names_.lift, std::nullopt, dispatch::main(),
                                              [weak](const ns::DistributedNotification&) {
                                                  if (auto link = weak.lock(); link && link->onLift)
                                                      link->onLift();
                                              }));
    // Posted last, so that even an immediate answer finds the observers registered.
    center_->post(names_.request, std::nullopt, std::nullopt, true);
}

std::vector<std::shared_ptr<ns::RunningApplication>> ViewLink::runningViews(const ns::URL& settingsBundle)
{
    const std::string expected = standardPath(SettingsLink::viewURL(settingsBundle));
    std::vector<std::shared_ptr<ns::RunningApplication>> views;
    for (const auto& app : ns::Workspace::shared()->runningApplications()) {
        const auto& url = app->bundleURL();
        // Both sides go through standardPath, so two spellings of one location still match.
        // Applications without a bundle URL are passed over.
        if (url && standardPath(*url) == expected)
            views.push_back(app);
    }
    return views;
}

void ViewLink::terminateRunningViews(const ns::URL& settingsBundle)
{
    for (const auto& app : runningViews(settingsBundle))
        app->terminate();
}

void ViewLink::post(const SettingsChange& change) const
{
    center_->post(names_.set, std::nullopt, change.dictionary(), true);
}

} // namespace corvane
