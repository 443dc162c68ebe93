#pragma once
// The launcher's open and close motion on two layers of the stage: one fades (opacity), the
// other zooms (sublayer transform). It can also be scrubbed to any progress or jumped to an
// end without animation, and reports when a motion lands. Every run, scrub and jump takes a
// new serial, so only the last motion's completion reports. Main thread only.
//
// `run(open:curves:)` is run, `scrub(to:curves:)` scrub, `jump(open:curves:)` jump.

#include "Stage/ZoomCurves.h"

#include <functional>
#include <memory>

namespace ca {
class Layer;
}

namespace corvane {

class StageMotion final : public std::enable_shared_from_this<StageMotion> {
public:
    static constexpr const char* fadeKey = "corvane.view.fade";
    static constexpr const char* zoomKey = "corvane.view.zoom";

    // The stage starts invisible.
    static std::shared_ptr<StageMotion> make(std::shared_ptr<ca::Layer> fade, std::shared_ptr<ca::Layer> zoom);

    // Called with the target (true = open) when a motion lands.
    std::function<void(bool open)> onLanded;

    const std::shared_ptr<ca::Layer>& fade() const { return fade_; }
    const std::shared_ptr<ca::Layer>& zoom() const { return zoom_; }
    bool target() const { return target_; }
    int serial() const { return serial_; }
    // Mirrored into the fade layer's group opacity.
    bool asOne() const { return asOne_; }
    void setAsOne(bool on);

    // Animates towards open or closed from what is shown now; an open from fully closed waits
    // the curves' delay.
    void run(bool open, const ZoomCurves& curves);
    // Shows a progress (0 closed ... 1 open) at once, cancelling any motion; no landing.
    void scrub(double progress, const ZoomCurves& curves);
    // Shows an end at once and makes it the target; no landing.
    void jump(bool open, const ZoomCurves& curves);

    // What is shown: the presented values while this motion's animation runs, else the model's.
    float currentOpacity() const;
    ca::Transform3D currentZoom() const;

    StageMotion(std::shared_ptr<ca::Layer> fade, std::shared_ptr<ca::Layer> zoom);

private:
    ca::Transform3D zoomTransform(double progress, const ZoomCurves& curves) const;
    void rest(float opacity, const ca::Transform3D& transform);

    std::shared_ptr<ca::Layer> fade_;
    std::shared_ptr<ca::Layer> zoom_;
    bool target_ = false;
    int serial_ = 0;
    bool asOne_ = false;
};

} // namespace corvane
