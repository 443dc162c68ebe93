#include "AppKit/Panel.h"

namespace ns {

Panel::Panel(cg::Rect contentRect, std::uint64_t styleMask, BackingStoreType backing, bool defer, std::shared_ptr<Screen> screen)
    : Window("NSPanel", contentRect, styleMask, backing, defer, std::move(screen)) {
    // Panels hide when their application is not active, unless told otherwise.
    setHidesOnDeactivate(true);
    setReleasedWhenClosed(false);
}

void Panel::setFloatingPanel(bool on) {
    floating_ = on;
    setLevel(on ? cg::windowLevelForKey(cg::WindowLevelKey::floating) : 0);
}

} // namespace ns
