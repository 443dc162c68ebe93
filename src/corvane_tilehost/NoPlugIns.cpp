// The host without the application stand-in: no application or workspace object to prepare,
// no bundles to load and no sandbox to apply. Start-up, the protocol, configure and relief work
// in full; every load answers "no bundle", and extra mode "can't be confined". Replaced by the
// real slots once dock tiles and views exist.

#include "corvane_tilehost/Confinement.h"
#include "corvane_tilehost/HostApp.h"
#include "corvane_tilehost/PlugIn.h"
#include "corvane_tilehost/Slot.h"

namespace objc { class Object {}; }

namespace corvane {

bool confineProcess() { return false; }
bool checkSignatures(const std::string&, const std::string&) { return false; }

namespace HostApp {
void prepare() {}
void setDarkAppearance(bool) {}
bool workspaceAnswersRefresh() { return false; }
void refreshIconAppearance() {}
void registerDefaults() {}
void setDisplayName(const std::string&) {}
} // namespace HostApp

std::variant<std::shared_ptr<objc::Object>, std::string> loadPlugIn(const std::string&) {
    return std::string("no bundle");
}

std::shared_ptr<Slot> Slot::make(std::uint32_t, std::shared_ptr<objc::Object>, bool) { return nullptr; }
Slot::~Slot() = default;
void Slot::scheduleRender() {}
void Slot::render(const Extras::Format&) {}
void Slot::snapshot(double, std::uint32_t, const Extras::Format&) {}
void Slot::tearDown() {}

} // namespace corvane
