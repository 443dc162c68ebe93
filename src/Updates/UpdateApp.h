#pragma once
// The application being updated, as the update texts show it.

#include "AppKit/Image.h"
#include "AppKit/View.h"

#include <functional>
#include <memory>
#include <string>

namespace corvane {

struct UpdateApp {
    std::string name;
    std::string version;  // the installed short version
    std::string build;    // the installed build number
    std::shared_ptr<ns::Image> icon;
    // Makes a live icon view; without it the prompt shows `icon` in a plain image view.
    std::function<std::shared_ptr<ns::View>()> makeIcon;

    // The display text, with " (build)" added when it is the installed version and the build
    // is known and says something else: an update that keeps the short version shows its build.
    std::string versionLabel(const std::string& display, const std::string& build) const;
};

} // namespace corvane
