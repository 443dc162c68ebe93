#include "corvane_tilehost/SignallingDockTile.h"

#include "corvane_tilehost/Slot.h"

#include "AppKit/DockTile.h"
#include "Dispatch/Dispatch.h"
#include "ObjC/ObjC.h"

namespace corvane::SignallingDockTile {

namespace {

// The one process-wide key the slot number travels under (strongly retained).
const char slotKey = 0;

const std::shared_ptr<objc::Class>& signallingClass() {
    // No stored properties of its own: only then can an existing tile become one in place.
    static const std::shared_ptr<objc::Class> cls = objc::registerClass("SignallingDockTile", "NSDockTile");
    return cls;
}

void display(ns::DockTile& tile) {
    const auto number = tile.associatedObject(&slotKey).integer();
    if (!number) {
        // Released: behave as the plain tile it is again.
        tile.displayDefault();
        return;
    }
    const auto slot = static_cast<std::uint32_t>(*number);
    if (dispatch::isMainThread()) {
        scheduleRender(slot);
    } else {
        dispatch::main().async([slot] { scheduleRender(slot); });
    }
}

} // namespace

void adopt(ns::DockTile& tile, std::uint32_t slot) {
    if (const auto& cls = signallingClass()) tile.setClass(cls);
    tile.setAssociatedObject(&slotKey, ns::Any(static_cast<std::int64_t>(slot)));
    tile.setDisplayHook(display);
}

void release(ns::DockTile& tile) {
    // The hook stays: a plug-in thread may be inside display() right now, and swapping the
    // hook under it would race. Without its slot number it does what the plain tile does.
    tile.setAssociatedObject(&slotKey, ns::Any());
    if (auto plain = objc::classNamed("NSDockTile")) tile.setClass(plain);
}

} // namespace corvane::SignallingDockTile
