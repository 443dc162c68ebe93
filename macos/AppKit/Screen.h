#pragma once
// A display as the application sees it. The set is configurable (tests and `./dev run` set
// it); by default there is one built-in 1512 x 982 point screen at scale 2 with a notch, a
// 24-point menu bar and the Dock at the bottom. Frames are in global coordinates, y up, with
// the origin at the bottom-left of the first (menu-bar) screen.

#include "AppKit/EdgeInsets.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Rect.h"
#include "Foundation/Value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ca { class DisplayLink; }
namespace objc { class Object; }

namespace ns {

class Screen final {
public:
    struct Description {
        std::uint32_t displayID = 1;
        cg::Rect frame{0, 0, 1512, 982};
        double backingScaleFactor = 2;
        std::int64_t maximumFramesPerSecond = 120;
        std::string localizedName = "Built-in Retina Display";
        EdgeInsets safeAreaInsets{32, 0, 0, 0};
        cg::Float menuBarHeight = 24;
        cg::Float dockHeight = 66;  // 0 when the Dock is not on this screen (or hidden)
        bool builtIn = true;
        std::string colorSpaceName = "kCGColorSpaceDisplayP3";
        // Whether the device description carries "NSScreenNumber" (it can be missing).
        bool hasScreenNumber = true;
    };

    // The screens, index 0 is the menu-bar screen.
    static std::vector<std::shared_ptr<Screen>> screens();
    // The screen of the key window, else the first screen; null without screens.
    static std::shared_ptr<Screen> main();
    // Replaces the set and posts "NSApplicationDidChangeScreenParametersNotification" on the
    // default centre. An empty list is allowed (no displays attached).
    static void setScreens(std::vector<Description> descriptions);
    static void resetToDefault();
    static Description defaultBuiltIn() { return {}; }
    static std::shared_ptr<Screen> withDisplayID(std::uint32_t displayID);
    // The screen holding a global point; a point on the top edge still belongs to it.
    static std::shared_ptr<Screen> containing(cg::Point global);
    // The screen a rectangle overlaps most; null when it overlaps none.
    static std::shared_ptr<Screen> bestFor(const cg::Rect& global);
    static bool screensHaveSeparateSpaces();
    static void setScreensHaveSeparateSpaces(bool on);

    const Description& description() const { return description_; }
    std::uint32_t displayID() const { return description_.displayID; }
    cg::Rect frame() const { return description_.frame; }
    // The frame less the menu bar and the Dock.
    cg::Rect visibleFrame() const;
    double backingScaleFactor() const { return description_.backingScaleFactor; }
    std::int64_t maximumFramesPerSecond() const { return description_.maximumFramesPerSecond; }
    const std::string& localizedName() const { return description_.localizedName; }
    EdgeInsets safeAreaInsets() const { return description_.safeAreaInsets; }
    std::shared_ptr<const cg::ColorSpace> colorSpace() const;
    // {"NSScreenNumber": display id, "NSDeviceSize": {Width, Height}, "NSDeviceResolution": dpi}.
    Value::Dictionary deviceDescription() const;
    cg::Rect convertRectToBacking(const cg::Rect& r) const;
    cg::Rect convertRectFromBacking(const cg::Rect& r) const;

    // A display link ticking at this screen's refresh rate (add it to a queue to start it).
    std::shared_ptr<ca::DisplayLink> displayLink(std::function<void(ca::DisplayLink&)> callback) const;
    std::shared_ptr<ca::DisplayLink> displayLink(std::shared_ptr<objc::Object> target, std::string selector) const;

    explicit Screen(Description d) : description_(std::move(d)) {}

private:
    Description description_;
};

} // namespace ns
