/*
 * Carries out the host's commands on a table of slots, each holding one loaded plug-in. configure
 * sets the format and schedules renders, load and unload change the table, and snapshot draws a
 * slot, which needs a format from an earlier configure. Loading and unloading also leave memory
 * relief owed, which one postponed work item settles later through relieve().
 */
#include "corvane_tilehost/Extras.h"

#include "corvane_tilehost/Confinement.h"
#include "corvane_tilehost/HostApp.h"
#include "corvane_tilehost/Mode.h"
#include "corvane_tilehost/Output.h"
#include "corvane_tilehost/PlugIn.h"
#include "corvane_tilehost/Slot.h"

#include "Dispatch/Dispatch.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>

namespace corvane {

namespace {
std::shared_ptr<Extras>& sharedStorage() {
    static std::shared_ptr<Extras> instance;
    return instance;
}
} // namespace

const std::shared_ptr<Extras>& Extras::shared() {
    auto& s = sharedStorage();
    if (!s) s = make();
    return s;
}

void Extras::resetSharedForTesting() { sharedStorage().reset(); }

std::shared_ptr<Extras> Extras::make() { return std::make_shared<Extras>(); }

void Extras::handle(Wire::Command command, const Wire::Received& header, std::span<const std::uint8_t> payload) {
    dispatch::assertMain();
    switch (command) {
    case Wire::Command::configure: configure(header); break;
    case Wire::Command::load: load(header, payload); break;
    case Wire::Command::unload: unload(header); break;
    case Wire::Command::snapshot: snapshot(header); break;
    }
}

void Extras::configure(const Wire::Received& h) {
    // An unusable scale drops the whole command, while a bad relief value below is skipped on its
    // own and the previous one stays.
    if (!std::isfinite(h.scale) || h.scale < 0.25 || h.scale > 8) return;
    if (std::isfinite(h.reliefDelay) && h.reliefDelay >= 0 && h.reliefDelay <= 60) reliefDelay = h.reliefDelay;
    if (std::isfinite(h.reliefCeiling) && h.reliefCeiling >= 1 && h.reliefCeiling <= 600) reliefCeiling = h.reliefCeiling;
    // Kept between scale and 8: with scale 2, a largest of 1 becomes 2 and one of 16 becomes 8. A
    // value that is not finite falls back to scale.
    const double largest = std::isfinite(h.largest) ? std::min(std::max(h.scale, h.largest), 8.0) : h.scale;
    // Has to be read before format is assigned below: the first configure has no earlier format
    // and so asks for no refresh.
    const bool refresh = format.has_value() && (h.flags & Wire::flags::refreshIconAppearance) != 0;
    format = Format{h.generation, h.scale, largest};
    HostApp::setDarkAppearance((h.flags & Wire::flags::darkAppearance) != 0);
    if (refresh && HostApp::workspaceAnswersRefresh()) HostApp::refreshIconAppearance();
    for (const auto& [number, slot] : slots) {
        if (!slot->isRenderPending() && !slot->isTornDown()) slot->scheduleRender();
    }
}

void Extras::load(const Wire::Received& h, std::span<const std::uint8_t> payload) {
    // Slot 0 and a number already in use are ignored without a failure message.
    if (h.slot == 0 || slots.contains(h.slot)) return;
    const std::string path = Wire::decodePath(payload);
    // Checked before loadPlugIn, so a plug-in that fails here is not loaded.
    if (Mode::isExtra() && (h.flags & Wire::flags::requireSignatures) != 0 &&
        !checkSignatures(*Mode::extraPath(), path)) {
        Output::sendFailed(h.slot, "its signature is broken");
        return;
    }
    auto loaded = loadPlugIn(path);
    if (auto* reason = std::get_if<std::string>(&loaded)) {
        Output::sendFailed(h.slot, *reason);
    } else if (auto slot = Slot::make(h.slot, std::move(std::get<0>(loaded)), Mode::isExtra())) {
        slots[h.slot] = slot;
        slot->scheduleRender();
    }
    // Reached after a failed load too, since the attempt itself may have used memory.
    oweRelief();
}

void Extras::unload(const Wire::Received& h) {
    const auto it = slots.find(h.slot);
    if (it == slots.end()) return;
    // This copy keeps the slot alive once the table lets go of it. Erasing first means a lookup
    // during tearDown() no longer finds it.
    const auto slot = it->second;
    slots.erase(it);
    slot->tearDown();
    oweRelief();
}

void Extras::snapshot(const Wire::Received& h) {
    // The small margin absorbs rounding in the requested scale: with largest 2, a scale of 2.0005
    // passes and 2.01 is refused.
    if (!format || !std::isfinite(h.scale) || h.scale < 0.25 || h.scale > format->largest + 0.001) return;
    const auto it = slots.find(h.slot);
    if (it == slots.end()) return;
    // The slot may tear itself down while drawing; keep it alive through the call.
    const auto slot = it->second;
    slot->snapshot(h.scale, h.generation, *format);
}

// Each call replaces the pending work item, so steady activity keeps pushing relief back, but
// reliefOwedSince stays at the first call. With a delay of 2 and a ceiling of 30, a call 10
// seconds in waits 2 more seconds, and one 30 seconds in schedules relief with no delay.
void Extras::oweRelief() {
    const double now = dispatch::now();
    if (!reliefOwedSince) reliefOwedSince = now;
    if (relief) relief->cancel();
    const double delay = now - *reliefOwedSince >= reliefCeiling ? 0 : reliefDelay;
    std::weak_ptr<Extras> weak = weak_from_this();
    relief = dispatch::WorkItem::make([weak] {
        if (auto self = weak.lock()) self->relieve();
    });
    dispatch::main().asyncAfter(delay, relief);
}

void Extras::relieve() {
    // Cancelling matters when relieve() is called directly, as the queued item would otherwise run
    // it again. Clearing the start time lets the next debt begin a new period.
    if (relief) relief->cancel();
    relief.reset();
    reliefOwedSince.reset();
    // Frames still going out hold their canvases (a torn-down slot's too): let them go first.
    Output::flush();
    // The platform's pressure relief over all zones with a goal of 0 is glibc's trim.
    malloc_trim(0);
    Output::send(Wire::relieved());
}

} // namespace corvane
