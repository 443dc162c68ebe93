// corvane_settings_pictures: the settings application as `./dev run` shows it, drawn as PNG.
// It acts as the settings bundle it is given (that bundle's Info.plist, the launcher beside
// it), so it shows what the shipped program would, with the shipped program left free of any
// such switch. A tool of the build tree, never shipped.
//
//   corvane_settings_pictures <settings bundle> <pictures folder>
//       each pane and the update window over a sample release, then quits
//   corvane_settings_pictures --update <authority PEM> <settings bundle> <pictures folder>
//       one update cycle against the product's feed, HTTPS also trusting the given authority

#include "Showcase.h"
#include "UpdateRun.h"

#include "AppKit/Application.h"
#include "Corvane_Settings/SettingsAppDelegate.h"
#include "Foundation/Bundle.h"
#include "Foundation/URL.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

int usage()
{
    std::fprintf(stderr, "usage: corvane_settings_pictures [--update <authority PEM>] <settings bundle> <pictures folder>\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Before anything starts a thread, so only the waiting thread can take SIGTERM.
    ns::Application::shared()->handleTerminationSignal();
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string caFile;
    if (!args.empty() && args.front() == "--update") {
        if (args.size() != 4)
            return usage();
        caFile = args[1];
        args.erase(args.begin(), args.begin() + 2);
        if (!std::filesystem::is_regular_file(caFile)) {
            std::fprintf(stderr, "no authority file at %s\n", caFile.c_str());
            return 2;
        }
    }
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

    if (!caFile.empty())
        return corvane::UpdateRun::run(corvane::UpdateRun::makeKit(caFile), program, folder);

    auto app = ns::Application::shared();
    const auto delegate = corvane::SettingsAppDelegate::launch({program, "--settings"});
    corvane::Showcase::arm(delegate, folder);
    app->run();
    return 0;
}
