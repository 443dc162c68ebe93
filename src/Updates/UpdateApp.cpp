/*
 * Turns display "2.1" into "2.1 (45)" while 2.1 is installed and otherBuild is "45".
 */
#include "Updates/UpdateApp.h"

namespace corvane {

std::string UpdateApp::versionLabel(const std::string& display, const std::string& otherBuild) const {
    if (display == version && !otherBuild.empty() && otherBuild != display) return display + " (" + otherBuild + ")";
    return display;
}

} // namespace corvane
