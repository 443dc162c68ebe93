#pragma once
// One loaded Dock-tile plug-in: the dock tile it was given (from an invisible window), the two
// bitmaps its frames are drawn into in turn, and what was last sent, so that unchanged or blank
// pictures never go out. Main thread only; the writer thread only reads a canvas that was sent.

#include "corvane_tilehost/Extras.h"
#include "corvane_tilehost/Output.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace objc { class Object; }
namespace ns { class Window; class DockTile; }
namespace cg { class Context; struct Rect; }

namespace corvane {

class Slot final : public std::enable_shared_from_this<Slot> {
public:
    // Gives the plug-in its tile. Null after writing `failed` ("not a dock tile plug-in", or
    // "no content view" when the view is missing and the slot may not wait for it).
    static std::shared_ptr<Slot> make(std::uint32_t id, std::shared_ptr<objc::Object> plugIn, bool waits);
    ~Slot();

    std::uint32_t id() const { return id_; }
    bool isRenderPending() const { return isRenderPending_; }
    bool isTornDown() const { return isTornDown_; }
    bool isLoaded() const { return isLoaded_; }

    // Queues one render for the next main-loop turn; any number of calls before it runs give one.
    void scheduleRender();
    void render(const Extras::Format& format);
    void snapshot(double scale, std::uint32_t generation, const Extras::Format& format);
    void tearDown();
    // Writes `loaded` once the tile shows a usable content view; answers whether it does.
    bool reportLoaded();

    struct Sent {
        std::uint32_t generation, flags;
        std::size_t width, height;
        friend bool operator==(const Sent&, const Sent&) = default;
    };

    Slot(std::uint32_t id, std::shared_ptr<objc::Object> plugIn, bool waits);

private:
    std::uint32_t id_;
    std::shared_ptr<objc::Object> plugIn_;
    std::shared_ptr<ns::Window> window_;
    std::shared_ptr<ns::DockTile> tile_;
    bool isRenderPending_ = false;
    bool isTornDown_ = false;
    bool isLoaded_ = false;
    bool waits_ = false;
    std::array<std::shared_ptr<cg::Context>, 2> canvases_;
    int back_ = 0;
    // The message that last sent each canvas: it must be written before the canvas is drawn over.
    std::array<Output::Ticket, 2> writing_{};
    std::optional<Sent> lastSent_;
};

// Finds the slot of that number in the shared handler's slots and schedules its render.
void scheduleRender(std::uint32_t slot);

// Finite origin and size, 0 < width ≤ 1024 and 0 < height ≤ 1024 points.
bool isUsableBounds(const cg::Rect& bounds);

} // namespace corvane
