#pragma once
// The flourish played when the launcher opens an app: a picture of the app's icon lifts off its
// place in the grid, grows, drifts with the grid's own zoom and fades out, and is removed when
// it lands. The geometry of a flight is pure; playing one is main-thread layer work.
//
// Renames: `zoomed(_:pivot:zoom:)` for a point and a rectangle are two `zoomed` overloads;
// `play(_:contents:...)` is play, `play(_:copy:...)` is playCopy.

#include "CoreGraphics/Point.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/Any.h"

#include <functional>
#include <memory>

namespace ca {
class Layer;
class MediaTimingFunction;
}

namespace corvane {

struct LaunchZoom {
    double growth = 2;
    float fromOpacity = 0.9f;
    float toOpacity = 0.1f;

    struct Flight {
        cg::Rect frame;  // where the picture starts, in the parent layer's coordinates
        cg::Point start;  // the centre of frame
        cg::Point end;    // where its centre lands
        double growth = 2;
        float fromOpacity = 0.9f;
        float toOpacity = 0.1f;
        friend bool operator==(const Flight&, const Flight&) = default;
    };

    // "launchZoomGrowth" (1...4), "launchZoomFromOpacity" and "launchZoomToOpacity" (0...1).
    static LaunchZoom read();

    static cg::Point zoomed(cg::Point point, cg::Point pivot, double zoom);
    // The rectangle itself at zoom 1; else zoom times its size around its zoomed centre.
    static cg::Rect zoomed(const cg::Rect& rect, cg::Point pivot, double zoom);
    // Each of x, y, width and height on the pixel grid (halves away from zero); unchanged when
    // the scale is not above 0.
    static cg::Rect pixelAligned(const cg::Rect& rect, double scale);

    // A flight from an icon's rectangle, its centre carried about `pivot` by the grid's `zoom`.
    Flight flight(const cg::Rect& from, double scale, cg::Point pivot, double zoom) const;

    // Plays the flight on a new layer showing `contents` at `scale`, added to `parent`.
    static std::shared_ptr<ca::Layer> play(const Flight& flight, ns::Any contents, double scale, double duration,
                                           std::shared_ptr<ca::MediaTimingFunction> timing,
                                           const std::shared_ptr<ca::Layer>& parent,
                                           std::function<void()> landed = {});
    // Plays it on a layer the caller made (a copy of the icon's own layer tree, say).
    static std::shared_ptr<ca::Layer> playCopy(const Flight& flight, std::shared_ptr<ca::Layer> copy, double duration,
                                               std::shared_ptr<ca::MediaTimingFunction> timing,
                                               const std::shared_ptr<ca::Layer>& parent,
                                               std::function<void()> landed = {});
    // Puts contents on a layer with implicit animations off.
    static void show(ns::Any contents, ca::Layer& layer);

    friend bool operator==(const LaunchZoom&, const LaunchZoom&) = default;
};

} // namespace corvane
