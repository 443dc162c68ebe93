#pragma once
// What the application asks its delegate (NSApplicationDelegate). Every method has the
// platform's default answer, so a delegate overrides only what it decides.

#include <memory>

namespace ns {

class Menu;

enum class TerminateReply { terminateCancel = 0, terminateNow = 1, terminateLater = 2 };

class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    virtual void applicationWillFinishLaunching() {}
    virtual void applicationDidFinishLaunching() {}
    virtual void applicationDidBecomeActive() {}
    virtual void applicationDidResignActive() {}
    // A Dock click on a running application; true lets the application do its default.
    virtual bool applicationShouldHandleReopen(bool hasVisibleWindows) { (void)hasVisibleWindows; return true; }
    virtual bool applicationShouldTerminateAfterLastWindowClosed() { return false; }
    virtual TerminateReply applicationShouldTerminate() { return TerminateReply::terminateNow; }
    virtual void applicationWillTerminate() {}
    virtual std::shared_ptr<Menu> applicationDockMenu() { return nullptr; }
};

} // namespace ns
