#pragma once
// Shared by the desktop-picture and backdrop-view tests: a fresh home, screen set, window
// server and picture store per test, picture files made by code, and waits for the loads that
// run off the main thread.

#include "Backdrop/DesktopBackdropView.h"
#include "Backdrop/DesktopPictures.h"
#include "Backdrop/WallpaperWindow.h"
#include "CoreGraphics/WindowServer.h"
#include "Private/SkyLight/SkyLightModel.h"
#include "macos/AppKit/AppKitFixture.h"
#include "macos/ImageIO/Fixtures.h"
#include "Platform/Tuning.h"
#include "support/TempHome.h"

#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace backdroptest {

namespace dp = corvane::DesktopPictures;

class BackdropTest : public appkittest::AppKitTest {
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        // Read once per process: the desktop-picture tests keep the window capture out of the way.
        ns::UserDefaults::standard()->set("corvane.wallpaperWindow", capturesWindows() ? 1 : 0);
        corvane::Tuning::forgetKeptForTesting();
        corvane::forgetWindowServerCaptureForTesting();
        dp::resetForTesting();
        skylight::reset();
        cg::windowserver::setWindows(std::nullopt);
        screen = ns::Screen::screens().front();
    }

    virtual bool capturesWindows() const { return false; }

    void TearDown() override
    {
        dp::resetForTesting();
        AppKitTest::TearDown();
    }

    // A picture file in the home folder (or a folder below it), opaque unless `alpha`.
    ns::URL pictureFile(const std::string& relative, std::size_t w = 64, std::size_t h = 48, bool alpha = false)
    {
        const std::string path = home.path() + "/" + relative;
        const auto slash = path.rfind('/');
        std::string folder = path.substr(0, slash);
        std::string made;
        for (std::size_t at = 1; at != std::string::npos; at = folder.find('/', at + 1)) {
            made = folder.substr(0, at);
            ::mkdir(made.c_str(), 0755);
        }
        ::mkdir(folder.c_str(), 0755);
        const ns::Data bytes = fixtures::png(fixtures::drawn(w, h, alpha));
        FILE* f = std::fopen(path.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        return ns::URL::fileURL(path, false);
    }

    void desktopPicture(const ns::URL& url, ns::DesktopImageOptions options = {})
    {
        ns::Workspace::shared()->setDesktopImageURL(url, *screen, std::move(options));
    }

    // Loads end on the main queue after work on a background queue.
    bool until(const std::function<bool()>& done) { return dispatch::mainLoop().runUntil(done, 10); }

    corvane::test::TempHome home;
    std::shared_ptr<ns::Screen> screen;
};

} // namespace backdroptest
