#pragma once
// The host's command handler: the slots of loaded plug-ins, the render format and the
// bookkeeping of memory relief. One shared instance, main thread only.

#include "corvane_tilehost/Wire.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>

namespace dispatch { class WorkItem; }

namespace corvane {

class Slot;

class Extras final : public std::enable_shared_from_this<Extras> {
public:
    struct Format {
        std::uint32_t generation = 0;
        double scale = 1;    // pixels per point of frames
        double largest = 1;  // the largest scale a snapshot may use: scale...8
    };

    // Made on first use; tests replace it with a fresh one.
    static const std::shared_ptr<Extras>& shared();
    static void resetSharedForTesting();
    static std::shared_ptr<Extras> make();

    // Carries out one command with its header and payload.
    void handle(Wire::Command command, const Wire::Received& header, std::span<const std::uint8_t> payload);

    // Memory relief: owed after every load, unload and render; given once commands and renders
    // have been quiet for reliefDelay, or at once when it has been owed for reliefCeiling.
    void oweRelief();
    void relieve();

    std::map<std::uint32_t, std::shared_ptr<Slot>> slots;
    std::optional<Format> format;
    double reliefDelay = 2;
    double reliefCeiling = 30;
    std::shared_ptr<dispatch::WorkItem> relief;
    std::optional<double> reliefOwedSince;

private:
    void configure(const Wire::Received& header);
    void load(const Wire::Received& header, std::span<const std::uint8_t> payload);
    void unload(const Wire::Received& header);
    void snapshot(const Wire::Received& header);
};

} // namespace corvane
