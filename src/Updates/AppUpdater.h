#pragma once
// The operations of the update framework's updater that the update controller uses. In the
// product the framework's own updater stands behind it (`AppUpdater::framework`); the
// controller's tests script one of their own. Main thread only.

#include "Foundation/Bundle.h"
#include "Foundation/Error.h"
#include "Updater/Updater.h"
#include "Updater/UserDriver.h"

#include <functional>
#include <memory>
#include <optional>

namespace corvane {

class AppUpdater {
public:
    virtual ~AppUpdater() = default;

    // Success, or the error that kept it from starting.
    virtual std::optional<ns::Error> start() = 0;
    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    // Each observer hears the current value at once, then every change, until its token goes.
    using Observation = std::shared_ptr<void>;
    virtual Observation observeCanCheckForUpdates(std::function<void(bool)> observer) = 0;
    virtual Observation observeAutomaticallyChecksForUpdates(std::function<void(bool)> observer) = 0;
    virtual void checkForUpdates() = 0;
    virtual void checkForUpdatesInBackground() = 0;

    // The framework's updater over `host` (the bundle that is replaced) and `application` (the
    // one whose processes must be gone first).
    static std::shared_ptr<AppUpdater> framework(std::shared_ptr<ns::Bundle> host, std::shared_ptr<ns::Bundle> application,
                                                 std::shared_ptr<upd::UserDriver> driver,
                                                 std::weak_ptr<upd::UpdaterDelegate> delegate);
    // Wraps a framework updater made by the caller (tests adjust its settings first).
    static std::shared_ptr<AppUpdater> wrapping(std::shared_ptr<upd::Updater> updater);
};

} // namespace corvane
