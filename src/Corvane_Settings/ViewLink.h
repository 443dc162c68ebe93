#pragma once
// The settings application's end of the settings link: distributed notifications named by the
// launcher's identifier. It asks once for the launcher's values, keeps the latest it posted,
// and hands show and lift requests to whoever installed the closures. It also finds and asks to
// terminate the running launchers of this product bundle. It stores nothing. Main thread only.

#include "AppKit/RunningApplication.h"
#include "Foundation/DistributedNotificationCenter.h"
#include "Foundation/URL.h"
#include "SettingsLink/SettingsChange.h"
#include "SettingsLink/SettingsLink.h"
#include "SettingsLink/SettingsPane.h"
#include "SettingsLink/SettingsValues.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ViewLink final : public std::enable_shared_from_this<ViewLink> {
public:
    // Null without an identifier, or one that names no settings application.
    static std::shared_ptr<ViewLink> make(const std::optional<std::string>& settingsBundleID,
                                          std::shared_ptr<ns::DistributedNotificationCenter> center =
                                              ns::DistributedNotificationCenter::defaultCenter());
    ~ViewLink();

    // Registers the three observers and posts the one request; later calls do nothing.
    void start();

    const std::string& viewID() const { return viewID_; }
    const SettingsLink::Names& names() const { return names_; }
    const std::optional<SettingsValues>& values() const { return values_; }
    std::size_t observerCount() const { return observers_.size(); }

    // One edit to the launcher under the "set" name, delivered at once. There is no answer:
    // a post while no launcher runs is lost, and its next values post is the only confirmation.
    void post(const SettingsChange& change) const;

    std::function<void(const SettingsValues&)> onValues;
    std::function<void(SettingsPane)> onShow;
    std::function<void()> onLift;

    // The running launchers whose bundle is this product's login item, found from the settings
    // application's own bundle location (not by identifier).
    static std::vector<std::shared_ptr<ns::RunningApplication>> runningViews(const ns::URL& settingsBundle);
    // The polite terminate request to each, without waiting.
    static void terminateRunningViews(const ns::URL& settingsBundle);

    ViewLink(std::string viewID, std::shared_ptr<ns::DistributedNotificationCenter> center);

private:
    const std::string viewID_;
    const SettingsLink::Names names_;
    const std::shared_ptr<ns::DistributedNotificationCenter> center_;
    std::optional<SettingsValues> values_;
    std::vector<std::shared_ptr<ns::DistributedNotificationCenter::Token>> observers_;
};

} // namespace corvane
