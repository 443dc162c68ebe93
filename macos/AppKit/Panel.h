#pragma once
// A panel (NSPanel): a window that can float above others, become key only when needed, and
// (with the non-activating style) take key status without activating the application.

#include "AppKit/Window.h"

namespace ns {

class Panel : public Window {
public:
    Panel(cg::Rect contentRect, std::uint64_t styleMask, BackingStoreType backing = BackingStoreType::buffered,
          bool defer = false, std::shared_ptr<Screen> screen = nullptr);

    bool isFloatingPanel() const { return floating_; }
    void setFloatingPanel(bool on);
    bool becomesKeyOnlyIfNeeded() const override { return keyOnlyIfNeeded_; }
    void setBecomesKeyOnlyIfNeeded(bool on) { keyOnlyIfNeeded_ = on; }
    bool worksWhenModal() const { return worksWhenModal_; }
    void setWorksWhenModal(bool on) { worksWhenModal_ = on; }
    // Panels never become main.
    bool canBecomeMainWindow() const override { return false; }

private:
    bool floating_ = false, keyOnlyIfNeeded_ = false, worksWhenModal_ = false;
};

} // namespace ns
