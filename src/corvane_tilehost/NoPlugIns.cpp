// The host without the application stand-in: no application or workspace object to prepare
// and no dock tile to hand a plug-in. Start-up, the protocol, configure, relief and loading
// bundles work in full; a plug-in that loads is answered "no content view", since no tile can
// show one. Replaced by the real slots once dock tiles and views exist.

#include "corvane_tilehost/HostApp.h"
#include "corvane_tilehost/Output.h"
#include "corvane_tilehost/Slot.h"

#include "ObjC/ObjC.h"

namespace corvane {

namespace HostApp {
void prepare() {}
void setDarkAppearance(bool) {}
bool workspaceAnswersRefresh() { return false; }
void refreshIconAppearance() {}
void registerDefaults() {}
void setDisplayName(const std::string&) {}
} // namespace HostApp

std::shared_ptr<Slot> Slot::make(std::uint32_t id, std::shared_ptr<objc::Object> plugIn, bool) {
    Output::sendFailed(id, plugIn && plugIn->responds("setDockTile:") ? "no content view" : "not a dock tile plug-in");
    return nullptr;
}
Slot::~Slot() = default;
void Slot::scheduleRender() {}
void Slot::render(const Extras::Format&) {}
void Slot::snapshot(double, std::uint32_t, const Extras::Format&) {}
void Slot::tearDown() {}

} // namespace corvane
