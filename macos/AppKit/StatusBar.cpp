/*
 * Shares one status bar, created on first use, and reads its thickness from the first screen, or
 * 24 without screens.
 */
#include "AppKit/StatusBar.h"

#include "AppKit/Screen.h"

namespace ns {

std::shared_ptr<StatusBar> StatusBar::systemStatusBar() {
    static const auto bar = std::make_shared<StatusBar>();
    return bar;
}

cg::Float StatusBar::thickness() const {
    auto screens = Screen::screens();
    return screens.empty() ? 24 : screens.front()->description().menuBarHeight;
}

} // namespace ns
