#pragma once
// Shared by the settings kit's tests: a clean application and workspace per test (the AppKit
// fixture), a key window with a flipped content area, and pointer and key events aimed at a
// point of a view.

#include "macos/AppKit/AppKitFixture.h"

#include "Platform/DisplayOptions.h"
#include "Settings/SettingsHaptics.h"

#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace settingstest {

class FlippedView : public ns::View {
public:
    using ns::View::View;
    bool isFlipped() const override { return true; }
};

inline std::string picturePath(const std::string& name) {
    const char* dir = std::getenv("CORVANE_PICTURES_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : std::string(CORVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

// How far the window's pixels in a rectangle (window coordinates) stray from the pixel just
// left of it, in luminance: 0 for an empty area.
inline double inkIn(ns::Window& window, const cg::Rect& r) {
    auto shot = window.snapshot();
    if (!shot) return -1;
    auto image = shot->makeImage();
    const double scale = window.backingScaleFactor();
    const double height = window.frame().size.height;
    const auto lum = [](const std::array<float, 4>& p) { return 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]; };
    const auto px = [&](double x, double y) { return image->pixel(std::size_t(x * scale), std::size_t((height - y) * scale)); };
    const auto bg = px(std::max(0.0, r.minX() - 2), r.midY());
    if (!bg) return -1;
    double farthest = 0;
    for (double y = r.minY() + 0.25; y < r.maxY(); y += 0.5)
        for (double x = r.minX() + 0.25; x < r.maxX(); x += 0.5)
            if (const auto p = px(x, y)) farthest = std::max(farthest, std::abs(lum(*p) - lum(*bg)));
    return farthest;
}

class SettingsTest : public appkittest::AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        // A workspace reset announces nothing: the options an earlier test set are read again.
        corvane::DisplayOptions::rereadSystemForTesting();
        ns::HapticFeedbackManager::defaultPerformer()->clearForTesting();
        corvane::SettingsHaptics::setIsOn(true);
        window = makeWindow({100, 100, 420, 300});
        content = std::make_shared<FlippedView>(cg::Rect{0, 0, 420, 300});
        window->setContentView(content);
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        corvane::SettingsHaptics::setIsOn(true);
        ns::HapticFeedbackManager::defaultPerformer()->clearForTesting();
        AppKitTest::TearDown();
    }

    // A point of `view` (its own coordinates) in its window's coordinates.
    static cg::Point at(const ns::View& view, cg::Point p) { return view.convertTo(p, nullptr); }
    void send(ns::EventType type, cg::Point inWindow) {
        ns::Application::shared()->sendEvent(ns::Event::mouse(type, inWindow, window));
    }
    void moveTo(const ns::View& view, cg::Point p) { send(ns::EventType::mouseMoved, at(view, p)); }
    void press(const ns::View& view, cg::Point p) { send(ns::EventType::leftMouseDown, at(view, p)); }
    void drag(const ns::View& view, cg::Point p) { send(ns::EventType::leftMouseDragged, at(view, p)); }
    void release(const ns::View& view, cg::Point p) { send(ns::EventType::leftMouseUp, at(view, p)); }
    void click(const ns::View& view, cg::Point p) { press(view, p), release(view, p); }
    int haptics() const { return int(ns::HapticFeedbackManager::defaultPerformer()->performed().size()); }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<FlippedView> content;
};

} // namespace settingstest
