#pragma once
// The opaque black panel one level below the stage. Once shown it stays ordered in; hiding
// only makes it transparent, so showing it again costs no window-server ordering.

#include "AppKit/Panel.h"
#include "AppKit/Screen.h"

#include <memory>

namespace corvane {

class StageFloorPanel final : public ns::Panel {
public:
    static std::shared_ptr<StageFloorPanel> make();

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }

    // One level below `level`, on the screen's frame, opaque and ordered in; only what differs
    // is changed.
    void show(const ns::Screen& screen, int level);
    void hide();

    StageFloorPanel();
};

} // namespace corvane
