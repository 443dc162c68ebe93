/*
 * Builds a small world on disk for each test: two bundles in a temporary folder, one made the main
 * bundle and the other registered with the workspace as the launcher. Global state is reset before
 * the bundles are made, because the main bundle and the workspace are shared by the whole process.
 * Derived fixtures call this setup first, then make their controller with symbols and recorder(),
 * and close it before calling the teardown here.
 */
#pragma once
// Shared by the panes' tests: the settings kit's window fixture plus a product bundle as the
// main bundle, a system launcher the workspace knows, a symbols bundle holding the classic
// picture, and a recorder of the changes reported.

#include "Settings/SettingsFixture.h"

#include "AppKit/Workspace.h"
#include "CoreGraphics/Context.h"
#include "Foundation/Bundle.h"
#include "Foundation/Value.h"
#include "TileIcon/TileIconPictures.h"
#include "ImageIO/ImageDestination.h"
#include "Panes/SettingsPanes.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"
#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace panestest {

namespace fs = std::filesystem;
using corvane::SettingsPanes;

class PanesTest : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        SettingsPanes::forgetForTesting();
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
        product = makeBundle("Corvane Settings.app", "gg.velk.corvane.settings");
        apps = makeBundle("Apps.app", "com.apple.apps.launcher");
        ns::Bundle::setMain(ns::Bundle::make(ns::URL::fileURL(product, true)));
        ns::Workspace::shared()->setURLForApplication(corvane::TileIconPictures::appsID, ns::URL::fileURL(apps, true));
        // The Resources folder must already exist, which makeBundle sees to.
        writeRocket(product + "/Contents/Resources/LaunchpadYosemite.icns");
        symbols = ns::Bundle::main();
    }
    void TearDown() override {
        // Work still queued runs while the product is the main bundle; only then is the bundle
        // taken away.
        dispatch::mainLoop().runUntilIdle();
        ns::Bundle::setMain(nullptr);
        skylight::resetIconAppearanceForTesting();
        SettingsTest::TearDown();
    }

    std::string makeBundle(const std::string& name, const std::string& identifier) {
        const std::string path = folder.file(name);
        fs::create_directories(path + "/Contents/MacOS");
        fs::create_directories(path + "/Contents/Resources");
        ns::plist::writeFile(ns::Value(ns::Value::Dictionary{{"CFBundleIdentifier", ns::Value(identifier)}}),
                             path + "/Contents/Info.plist");
        return path;
    }

    // The classic picture: an orange 128-pixel PNG inside an icon file.
    static void writeRocket(const std::string& path) {
        // A row of 128 pixels at 4 bytes each takes 512 bytes.
        auto ctx = cg::Context::make(nullptr, 128, 128, 8, 512, cg::ColorSpace::sRGB(), 8194);
        ctx->setFillColor(1, 0.5, 0, 1);
        ctx->fill(cg::Rect(0, 0, 128, 128));
        auto png = std::make_shared<ns::Data>();
        auto dest = cg::ImageDestination::make(png, "public.png");
        dest->addImage(ctx->makeImage());
        ASSERT_TRUE(dest->finalize());
        // Appends four bytes, highest first, as the icon format wants: 1016 becomes 0, 0, 3, 248.
        const auto be32 = [](std::string& s, std::size_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char((v >> shift) & 0xff));
        };
        std::string icns = "icns";
        // Each length counts its own 8-byte header. A PNG of 1000 bytes gives 1008 for the entry
        // and 1016 for the file.
        be32(icns, 8 + 8 + png->size());
        icns += "ic07";
        be32(icns, 8 + png->size());
        icns.append(png->begin(), png->end());
        std::ofstream(path, std::ios::binary) << icns;
    }

    std::function<void(const SettingsPanes::Change&)> recorder() {
        // Captures this, so a controller holding the recorder must be gone before the fixture is.
        return [this](const SettingsPanes::Change& c) { changes.push_back(c.text()); };
    }

    corvane::test::TempDir folder;
    std::string product, apps;
    std::shared_ptr<const ns::Bundle> symbols;
    std::vector<std::string> changes;
};

} // namespace panestest
