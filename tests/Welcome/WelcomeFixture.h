#pragma once
// Shared by the onboarding's tests: a clean application, screens and clock (the AppKit
// fixture), a fresh home for the tunable numbers, the display options back to the system's,
// and key events as the window server sends them.

#include "macos/AppKit/AppKitFixture.h"
#include "support/TempHome.h"

#include "ObjC/Runtime.h"
#include "Platform/DisplayOptions.h"
#include "Welcome/WelcomeVeil.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace welcometest {

inline std::string picturePath(const std::string& name) {
    const char* dir = std::getenv("CORVANE_PICTURES_DIR");
    const std::string folder = dir && *dir ? std::string(dir) : std::string(CORVANE_BINARY_DIR) + "/pictures";
    std::filesystem::create_directories(folder);
    return folder + "/" + name;
}

class WelcomeTest : public appkittest::AppKitTest {
protected:
    void SetUp() override {
        AppKitTest::SetUp();
        corvane::WelcomeVeil::forgetTunablesForTesting();
        corvane::DisplayOptions::standIn(corvane::DisplayOptions{});
    }
    void TearDown() override {
        corvane::DisplayOptions::standIn(std::nullopt);
        corvane::WelcomeVeil::forgetTunablesForTesting();
        objc::unhideAll();
        AppKitTest::TearDown();
    }

    static void tune(const std::string& key, double value) {
        ns::UserDefaults::standard()->set("corvane." + key, ns::Value(value));
        corvane::WelcomeVeil::forgetTunablesForTesting();
    }
    static void options(bool reduceMotion, bool reduceTransparency) {
        corvane::DisplayOptions o;
        o.reduceMotion = reduceMotion;
        o.reduceTransparency = reduceTransparency;
        corvane::DisplayOptions::standIn(o);
    }
    // A key down through the application, as typed into the key window.
    static void type(std::string characters, std::uint64_t modifiers = 0, std::uint16_t keyCode = 0) {
        auto key = ns::Application::shared()->keyWindow();
        ns::Application::shared()->sendEvent(ns::Event::key(ns::EventType::keyDown, characters, keyCode, key, modifiers));
    }

    corvane::test::TempHome home;
};

} // namespace welcometest
