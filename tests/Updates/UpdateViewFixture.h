#pragma once
// Shared by the update view tests: a clean application and screen set per test, the test
// clock, a block of a fixed height, and where pictures for people go.

#include "AppKit/AppKit.h"
#include "Dispatch/Dispatch.h"
#include "Updates/KitFlippedView.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace updatetest {

class FixedBlock final : public corvane::KitFlippedView, public corvane::KitBlock {
public:
    explicit FixedBlock(double height) : height(height) {}
    double heightForWidth(double) override { return height; }
    double height;
};

inline std::string picturePath(const std::string& name) {
    const char* dir = std::getenv("CORVANE_PICTURES_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : std::string(CORVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

class UpdateViewTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset() {
        ns::Application::shared()->resetForTesting();
        ns::Screen::resetToDefault();
        ns::Workspace::shared()->resetForTesting();
        ns::Color::resetSystemColorsForTesting();
        dispatch::mainLoop().runUntilIdle();
    }

    std::shared_ptr<ns::Window> makeWindow(cg::Rect content = {100, 100, 500, 300}) {
        auto w = ns::Window::make(content, ns::windowstyle::titled | ns::windowstyle::closable);
        w->setReleasedWhenClosed(false);
        return w;
    }

    dispatch::TestClock clock;
};

} // namespace updatetest
