#pragma once
// The names of one grid page laid out together, packed into the page that costs the least
// memory and drawn, with their shadow, into one shared IOSurface; each cell then shows its name
// as a sprite cut from that page. Each name is drawn into its own rectangle exactly as into a
// picture of its own, so names draw independently (in parallel when asked) and look the same
// either way. Callable from any thread; it touches no layer.

#include "CoreGraphics/Rect.h"
#include "IOSurface/Surface.h"
#include "ObjC/Object.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace corvane::NameAtlas {

struct Job {
    std::string label;
    double maxWidth = 0; // points; wider text is truncated in the middle
    friend bool operator==(const Job&, const Job&) = default;
};

// One name's pixel rectangle in a page (y down), where its baseline origin lies inside it, and
// its text width in points.
struct Entry {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int originX = 0;
    int originY = 0;
    double textWidth = 0;

    // The rectangle as a share of a surface of that many pixels.
    cg::Rect contentsRect(std::size_t surfaceWidth, std::size_t surfaceHeight) const;
    cg::Size size(double scale) const;
    cg::Point origin(double scale) const;
    friend bool operator==(const Entry&, const Entry&) = default;
};

enum class Format {
    greyAlpha, // 2 bytes a pixel: grey (not premultiplied), then alpha; no colour space
    bgra,      // 4 bytes a pixel, premultiplied, tagged sRGB
};

struct Page {
    std::shared_ptr<io::Surface> surface;
    Format format = Format::greyAlpha;
    double scale = 1;
    std::vector<std::optional<Entry>> entries; // one per job; none for a job that drew nothing
};

// One result per iteration of a concurrent loop, stored under one lock.
template <class T> class Slots final {
public:
    explicit Slots(std::size_t count) : storage(count) {}
    void set(std::size_t index, T value)
    {
        std::lock_guard hold(lock);
        storage[index] = std::move(value);
    }
    std::vector<std::optional<T>> take()
    {
        std::lock_guard hold(lock);
        return std::move(storage);
    }

private:
    std::vector<std::optional<T>> storage;
    std::mutex lock;
};

struct ItemSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const ItemSize&, const ItemSize&) = default;
};

struct Placement {
    int x = 0;
    int y = 0;
    friend bool operator==(const Placement&, const Placement&) = default;
};

struct Shelf {
    int y = 0;
    int height = 0;
    std::vector<std::size_t> indexes; // left to right
    friend bool operator==(const Shelf&, const Shelf&) = default;
};

struct Packing {
    int width = 0;
    int height = 0;
    std::vector<std::optional<Placement>> placements; // one per item
    std::vector<Shelf> shelves;
};

inline constexpr std::uint32_t greyAlphaPixelFormat = io::pixelformat::twoComponent8;
inline constexpr std::uint32_t bgraPixelFormat = io::pixelformat::bgra;

int bytesPerPixel(Format format);

// "nameShadowBlur" (3.75 points, 0...20), read on every call.
double shadowBlur();

// Null when no job yields a line with ink or the surface cannot be made. shadowBlur absent:
// the tunable. Parallel spreads the layout and the drawing over the concurrent loop, one name an
// iteration, with the same bytes as serial building.
std::optional<Page> build(const std::vector<Job>& jobs, Format format, bool parallel,
                          std::optional<double> shadowBlur, double scale);

// Shelves of the tallest items first, trying every page width in steps of 16 pixels and keeping
// the cheapest (the narrowest of equal costs). Absent when no item is present.
std::optional<Packing> pack(const std::vector<std::optional<ItemSize>>& items, int bytesPerPixel);

// Shows a greyAlpha page as white text with its alpha; null without the "colorMatrix" filter.
std::shared_ptr<objc::Object> greyAlphaFilter();

} // namespace corvane::NameAtlas
