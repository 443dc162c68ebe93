// Corvane Settings: the settings application. It starts as a background accessory and becomes
// a regular application when it presents a window; see SettingsAppDelegate.

#include "AppKit/Application.h"
#include "Corvane_Settings/SettingsAppDelegate.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    auto app = ns::Application::shared();
    // A quit request from outside (the workspace's polite terminate) arrives as a quit event.
    // Taken over before launching starts the first thread, so no thread can take it instead.
    app->handleTerminationSignal();
    const auto delegate = corvane::SettingsAppDelegate::launch(std::vector<std::string>(argv, argv + argc));
    app->run();
    return 0;
}
