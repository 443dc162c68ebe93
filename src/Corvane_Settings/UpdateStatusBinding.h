#pragma once
// Builds the About pane's header over the update controller and keeps the header's update
// state equal to what the controller publishes, turning the header's presses into checks,
// installations and changes of the automatic-checks setting. Any number of published changes
// within one turn of the main loop give one refresh on the next. Main thread only; the
// header's closures hold the controller weakly.

#include "Settings/SettingsAppHeader.h"
#include "Updates/AppUpdaterController.h"
#include "Updates/Published.h"

#include <memory>

namespace corvane {

class UpdateStatusBinding final : public std::enable_shared_from_this<UpdateStatusBinding> {
public:
    static std::shared_ptr<UpdateStatusBinding> make(std::shared_ptr<AppUpdaterController> controller);

    // The header's update state for a controller.
    static SettingsAppHeader::Updates makeUpdates(const AppUpdaterController& controller);

    // One refresh on a later turn of the main queue, however often asked before it runs.
    void scheduleRefresh();
    void refresh();

    const std::shared_ptr<SettingsAppHeader>& view() const { return view_; }
    // How many refreshes have run, for the coalescing's observers.
    int refreshes() const { return refreshes_; }

    explicit UpdateStatusBinding(std::shared_ptr<AppUpdaterController> controller);

private:
    std::shared_ptr<SettingsAppHeader> view_;
    std::shared_ptr<AppUpdaterController> controller_;
    Subscription subscription_;
    bool scheduled_ = false;
    int refreshes_ = 0;
};

} // namespace corvane
