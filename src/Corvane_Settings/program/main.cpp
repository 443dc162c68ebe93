// Corvane Settings: the settings application. It starts as a background accessory and becomes
// a regular application when it presents a window; see SettingsAppDelegate.

#include "AppKit/Application.h"
#include "Corvane_Settings/SettingsAppDelegate.h"
#include "Showcase.h"

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    auto app = ns::Application::shared();
    app->setActivationPolicy(ns::ActivationPolicy::accessory);
    const std::vector<std::string> arguments(argv, argv + argc);
    auto delegate = corvane::SettingsAppDelegate::make(arguments);
    app->setDelegate(delegate);
    // A quit request from outside (the workspace's polite terminate) arrives as a quit event.
    app->handleTerminationSignal();
    corvane::Showcase::armFromEnvironment(delegate);
    app->run();
    return 0;
}
