/*
 * Gives a plug-in a dock tile backed by a small window, draws the tile's content view into bitmaps
 * and sends those as frames. make hands the tile over and reports the slot loaded once the view
 * has usable bounds; display calls then reach scheduleRender, which queues one render on the main
 * queue. render alternates between two canvases, so one can be written out while the other is
 * drawn, and skips blank or unchanged frames. tearDown takes the tile back and parks the window
 * until nothing outside can reach it.
 */
#include "corvane_tilehost/Slot.h"

#include "corvane_tilehost/IconLayerCompaction.h"
#include "corvane_tilehost/Output.h"
#include "corvane_tilehost/SignallingDockTile.h"

#include "AppKit/Appearance.h"
#include "AppKit/Application.h"
#include "AppKit/DockTile.h"
#include "AppKit/GraphicsContext.h"
#include "AppKit/View.h"
#include "AppKit/Window.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "Dispatch/Dispatch.h"
#include "ObjC/ObjC.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace corvane {

namespace {

// A torn-down slot's window, kept while a plug-in may still reach it: the tile holds its window
// only weakly, so a plug-in that kept its tile would otherwise find no window behind it.
struct ClosedWindow {
    std::shared_ptr<ns::Window> window;
    // Weak, so this list does not itself raise the count tested below.
    std::weak_ptr<ns::DockTile> tile;
    // The window holds its own tile; nothing else holding either means nothing can reach it.
    bool isReachable() const { return window.use_count() > 1 || tile.use_count() > 1; }
};

std::vector<ClosedWindow>& closedWindows() {
    static std::vector<ClosedWindow> windows;
    return windows;
}

// Runs after each teardown; a window still reachable then stays until a later teardown sweeps
// again.
void dropUnreachableWindows() {
    std::erase_if(closedWindows(), [](const ClosedWindow& c) { return !c.isReachable(); });
}

// Null for a side of zero or beyond the wire's limit, and callers then send no frame.
std::shared_ptr<cg::Context> makeCanvas(std::size_t width, std::size_t height) {
    if (width < 1 || height < 1 || width > Wire::maxSide || height > Wire::maxSide) return nullptr;
    const auto space = cg::ColorSpace::named(cg::colorspacename::extendedSRGB);
    if (!space) return nullptr;
    return cg::Context::make(nullptr, width, height, 16, Wire::bytesPerRow(static_cast<std::uint32_t>(width)), space,
                             cg::bitmapinfo::halfFloatPremultipliedLast16Little);
}

std::span<const std::uint8_t> bytesOf(const cg::Context& canvas) {
    return {static_cast<const std::uint8_t*>(canvas.data()), canvas.bytesPerRow() * canvas.height()};
}

bool allZero(std::span<const std::uint8_t> bytes) {
    // Rows are 64-byte multiples, so whole words cover everything.
    const std::size_t words = bytes.size() / 8;
    std::uint64_t any = 0;
    // Stops at the first word that is not zero, so only a blank canvas is read to its end.
    for (std::size_t i = 0; i < words && any == 0; ++i) {
        std::uint64_t w;
        std::memcpy(&w, bytes.data() + i * 8, 8);
        any |= w;
    }
    for (std::size_t i = words * 8; i < bytes.size(); ++i) any |= bytes[i];
    return any == 0;
}

// Rounds to the nearest pixel: 33 points at scale 1.5 are 49.5, giving 50. Negative products
// become 0, which makeCanvas refuses.
std::size_t pixels(double scale, double points) { return static_cast<std::size_t>(std::max(0.0, std::round(scale * points))); }

std::uint32_t iconServicesFlag(const ns::DockTile& tile) {
    if (!tile.responds("usesIconServices")) return 0;
    const auto uses = tile.value("usesIconServices").boolean();
    return uses && *uses ? Wire::flags::iconServices : 0;
}

// Draws the view's whole bounds into the bitmap at `scale` pixels per point, top row first.
void drawTile(ns::View& view, cg::Context& bitmap, double scale, double largest) {
    const cg::Rect bounds = view.bounds();
    // Uses the larger of this scale and the largest one, because compaction is in place and a
    // later, bigger render needs the pixels too: a 128 by 64 view at scale 2 with largest 3 gives
    // 384.
    const long limit = std::lround(std::max(scale, largest) * std::max(bounds.size.width, bounds.size.height));
    compactIconLayers(view, limit);
    // The memory is the bitmap: zeroing it clears every pixel, padding included, at memset speed.
    std::memset(bitmap.data(), 0, bitmap.bytesPerRow() * bitmap.height());
    bitmap.saveGState();
    bitmap.scaleBy(scale, scale);
    // Comes after the scaling so the shift is in points: an origin of 10 at scale 2 moves the
    // drawing by 20 pixels.
    bitmap.translateBy(-bounds.origin.x, -bounds.origin.y);
    // An aliasing pointer with no owner: it does not keep the bitmap alive, so the wrapper must
    // not be used after the caller lets the bitmap go.
    auto shared = std::shared_ptr<cg::Context>(std::shared_ptr<cg::Context>{}, &bitmap);
    auto wrapper = ns::GraphicsContext::make(shared, view.isFlipped());
    ns::GraphicsContext::saveGraphicsStateOfCurrent();
    ns::GraphicsContext::setCurrent(wrapper);
    auto appearance = ns::Application::shared()->appearance();
    if (!appearance) appearance = ns::Appearance::currentDrawingAppearance();
    appearance->performAsCurrentDrawingAppearance([&] { view.displayRectIgnoringOpacity(bounds, *wrapper); });
    wrapper->flushGraphics();
    ns::GraphicsContext::restoreGraphicsStateOfCurrent();
    bitmap.restoreGState();
}

} // namespace

// Infinite, NaN, empty and oversized bounds are all refused here, before any size is converted to
// a whole number of pixels.
bool isUsableBounds(const cg::Rect& b) {
    return std::isfinite(b.origin.x) && std::isfinite(b.origin.y) && std::isfinite(b.size.width) &&
           std::isfinite(b.size.height) && b.size.width > 0 && b.size.width <= 1024 && b.size.height > 0 &&
           b.size.height <= 1024;
}

Slot::Slot(std::uint32_t id, std::shared_ptr<objc::Object> plugIn, bool waits)
    : id_(id), plugIn_(std::move(plugIn)), waits_(waits) {}

Slot::~Slot() = default;

std::shared_ptr<Slot> Slot::make(std::uint32_t id, std::shared_ptr<objc::Object> plugIn, bool waits) {
    if (!plugIn || !plugIn->responds("setDockTile:")) {
        Output::sendFailed(id, "not a dock tile plug-in");
        return nullptr;
    }
    auto slot = std::make_shared<Slot>(id, plugIn, waits);
    auto window = ns::Window::make(cg::Rect{0, 0, 1, 1}, ns::windowstyle::borderless, ns::BackingStoreType::buffered, true);
    window->setReleasedWhenClosed(false);
    auto tile = window->dockTile();
    // Adopted before the plug-in sees the tile, so even a display call made inside setDockTile:
    // signals instead of drawing.
    SignallingDockTile::adopt(*tile, id);
    slot->window_ = window;
    slot->tile_ = tile;
    plugIn->perform("setDockTile:", {ns::Any::object(tile)});
    if (slot->reportLoaded()) return slot;
    if (waits) {
        // Weak, so the timer does not keep a slot alive that was dropped in the meantime.
        std::weak_ptr<Slot> weak = slot;
        dispatch::main().asyncAfter(0.5, [weak] {
            const auto s = weak.lock();
            // A render within the half second may already have reported the slot loaded.
            if (!s || s->isTornDown_ || s->isLoaded_) return;
            if (s->reportLoaded()) {
                s->scheduleRender();
                return;
            }
            s->tearDown();
            // The local pointer keeps the slot alive past the erase, so its id can still be read
            // for the message.
            Extras::shared()->slots.erase(s->id_);
            Output::sendFailed(s->id_, "no content view");
        });
        return slot;
    }
    slot->tearDown();
    Output::sendFailed(id, "no content view");
    return nullptr;
}

// Sends the loaded message at most once; later calls with a usable view just return true.
bool Slot::reportLoaded() {
    const auto view = tile_ ? tile_->contentView() : nullptr;
    if (!view || !isUsableBounds(view->bounds())) return false;
    if (!isLoaded_) {
        const auto b = view->bounds();
        Output::send(Wire::loaded(id_, b.size.width, b.size.height));
    }
    isLoaded_ = true;
    return true;
}

void Slot::scheduleRender() {
    // Ten display calls before the main queue gets here still queue a single render.
    if (isRenderPending_ || isTornDown_) return;
    isRenderPending_ = true;
    std::weak_ptr<Slot> weak = weak_from_this();
    dispatch::main().async([weak] {
        const auto s = weak.lock();
        if (!s || s->isTornDown_) return;
        // Cleared before drawing, so a display call made during the draw queues another pass
        // instead of being lost.
        s->isRenderPending_ = false;
        if (const auto& format = Extras::shared()->format) s->render(*format);
    });
}

void Slot::render(const Extras::Format& format) {
    const bool wasLoaded = isLoaded_;
    const auto view = tile_->contentView();
    if (!view || !isUsableBounds(view->bounds())) {
        // Only a waiting slot that had loaded is ended for losing its view. One not yet loaded is
        // left to the timer in make, and a slot that does not wait skips this frame.
        if (wasLoaded && waits_) {
            // Erasing the map entry may drop the last other reference while this method is still
            // running.
            const auto self = shared_from_this();
            tearDown();
            Extras::shared()->slots.erase(id_);
            Output::sendFailed(id_, "no content view");
        }
        return;
    }
    const cg::Rect bounds = view->bounds();
    // The view may have become usable only after make looked, and the loaded message has to
    // precede the first frame.
    if (!isLoaded_) {
        Output::send(Wire::loaded(id_, bounds.size.width, bounds.size.height));
        isLoaded_ = true;
    }
    // The canvas drawn into next may still be going out as the frame before last.
    Output::waitUntilWritten(writing_[back_]);
    const double start = dispatch::now();
    // A lambda so that each early return skips only the rest of the drawing and still reaches
    // oweRelief.
    [&] {
        const std::size_t width = pixels(format.scale, bounds.size.width);
        const std::size_t height = pixels(format.scale, bounds.size.height);
        auto& canvas = canvases_[back_];
        auto& other = canvases_[1 - back_];
        if (!canvas || canvas->width() != width || canvas->height() != height) {
            // Replacing a canvas does not disturb a frame in the queue, since send was given
            // shared ownership of it.
            canvas = makeCanvas(width, height);
            if (other && (other->width() != width || other->height() != height)) other.reset();
        }
        if (!canvas) return;
        drawTile(*view, *canvas, format.scale, format.largest);
        const auto bytes = bytesOf(*canvas);
        // Leaves back_ and lastSent_ alone, so the other canvas still holds the last frame handed
        // over.
        if (allZero(bytes)) return;
        const std::uint32_t flags = iconServicesFlag(*tile_);
        const Sent sent{format.generation, flags, width, height};
        // The pixels are compared only when generation, flags and size match, so the lengths agree
        // and a new generation is always answered with a frame, even for an identical picture.
        if (lastSent_ == sent && other && std::memcmp(bytesOf(*other).data(), bytes.data(), bytes.size()) == 0) return;
        // Written while the next frame is drawn into the other canvas.
        writing_[back_] = Output::send(Wire::frame(id_, format.generation, flags, static_cast<std::uint32_t>(width),
                                                   static_cast<std::uint32_t>(height), dispatch::now() - start,
                                                   bounds.size.width, bounds.size.height),
                                       bytes, canvas);
        lastSent_ = sent;
        back_ = 1 - back_;
    }();
    Extras::shared()->oweRelief();
}

// Draws into a canvas of its own and leaves canvases_, lastSent_ and back_ untouched, so the
// comparison in render is unaffected. A blank picture is sent too.
void Slot::snapshot(double scale, std::uint32_t generation, const Extras::Format& format) {
    const auto view = tile_ ? tile_->contentView() : nullptr;
    if (!view || !isUsableBounds(view->bounds())) return;
    const cg::Rect bounds = view->bounds();
    const double start = dispatch::now();
    const std::size_t width = pixels(scale, bounds.size.width);
    const std::size_t height = pixels(scale, bounds.size.height);
    if (auto canvas = makeCanvas(width, height)) {
        drawTile(*view, *canvas, scale, format.largest);
        Output::send(Wire::frame(id_, generation, iconServicesFlag(*tile_) | Wire::flags::snapshotAnswer,
                                 static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                                 dispatch::now() - start, bounds.size.width, bounds.size.height),
                     bytesOf(*canvas), canvas);
    }
    Extras::shared()->oweRelief();
}

void Slot::tearDown() {
    if (isTornDown_) return;
    // Set before the plug-in is called, so a teardown or render request it triggers returns at
    // once.
    isTornDown_ = true;
    plugIn_->perform("setDockTile:", {ns::Any()});
    objc::cancelPreviousPerformRequests(*plugIn_);
    if (tile_) {
        if (const auto view = tile_->contentView()) view->removeFromSuperview();
        tile_->setContentView(nullptr);
        // Released after the plug-in and view have let go; from here display no longer finds a
        // slot number.
        SignallingDockTile::release(*tile_);
    }
    canvases_ = {};
    if (window_) {
        window_->close();
        closedWindows().push_back({window_, tile_});
    }
    // Checked once the slot itself has gone and let go of its window and tile.
    dispatch::main().async(dropUnreachableWindows);
}


// A number with no slot is ignored: a display call queued from another thread can arrive after the
// slot was erased.
void scheduleRender(std::uint32_t slot) {
    const auto& slots = Extras::shared()->slots;
    if (const auto it = slots.find(slot); it != slots.end()) it->second->scheduleRender();
}

} // namespace corvane
