// corvane_settings_pictures: the settings application as `./dev run` shows it, drawn as PNG.
// It acts as the settings bundle it is given (that bundle's Info.plist, the launcher beside
// it), so it shows what the shipped program would, with the shipped program left free of any
// such switch. A tool of the build tree, never shipped.
//
//   corvane_settings_pictures <settings bundle> <pictures folder>
//       each pane and the update window over a sample release, then quits

#include "Showcase.h"

#include "AppKit/Application.h"
#include "Corvane_Settings/SettingsAppDelegate.h"
#include "Foundation/Bundle.h"
#include "Foundation/URL.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: corvane_settings_pictures <settings bundle> <pictures folder>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() != 2)
        return usage();
    const auto bundle = ns::Bundle::make(ns::URL::fileURL(args[0], true));
    if (!bundle || !bundle->bundleIdentifier()) {
        std::fprintf(stderr, "not a settings application bundle: %s\n", args[0].c_str());
        return 2;
    }
    ns::Bundle::setMain(bundle);
    const std::string program = bundle->executableURL() ? bundle->executableURL()->path() : args[0];
    const std::string& folder = args[1];

    auto app = ns::Application::shared();
    const auto delegate = corvane::SettingsAppDelegate::launch({program, "--settings"});
    app->handleTerminationSignal();
    corvane::Showcase::arm(delegate, folder);
    app->run();
    return 0;
}
