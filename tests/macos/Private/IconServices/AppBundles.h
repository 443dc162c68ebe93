/*
 * Builds small .app folders under one temporary folder that the object holds, each with the usual
 * Contents subfolders and an Info.plist giving its identifier and name. When a colour is passed, a
 * plain PNG of it is drawn, saved in Resources and named in the plist as the icon.
 */
#pragma once
// Application bundles made by tests: Info.plist, and an icon file when asked for.

#include "CoreGraphics/Context.h"
#include "Foundation/Value.h"
#include "ImageIO/ImageDestination.h"

#include <filesystem>

#include "support/TempDir.h"
#include <optional>
#include <string>

namespace corvane::test {

class AppBundles final {
public:
    AppBundles() = default;
    AppBundles(const AppBundles&) = delete;
    AppBundles& operator=(const AppBundles&) = delete;

    // "<root>/<name>.app"; with `iconColor`, a 32 x 32 PNG icon file of that colour.
    std::string make(const std::string& name, std::optional<std::array<double, 3>> iconColor = std::nullopt)
    {
        const std::string app = root() + "/" + name + ".app";
        std::filesystem::create_directories(app + "/Contents/MacOS");
        std::filesystem::create_directories(app + "/Contents/Resources");
        ns::Value::Dictionary info;
        // The name is part of the identifier, so bundles of different names are different
        // applications too.
        info["CFBundleIdentifier"] = ns::Value(std::string("gg.velk.test.") + name);
        info["CFBundleName"] = ns::Value(name);
        if (iconColor) {
            // Named without an extension, so a test can put an AppIcon.icns in the PNG's place and
            // leave the plist alone.
            info["CFBundleIconFile"] = ns::Value(std::string("AppIcon"));
            // A row is 32 pixels of 4 bytes, which gives the 128.
            auto ctx = cg::Context::make(nullptr, 32, 32, 8, 128, cg::ColorSpace::sRGB(), 8194);
            ctx->setFillColor((*iconColor)[0], (*iconColor)[1], (*iconColor)[2], 1);
            ctx->fill(cg::Rect{{0, 0}, {32, 32}});
            auto dest = cg::ImageDestination::make(ns::URL::fileURL(app + "/Contents/Resources/AppIcon.png"), "public.png");
            dest->addImage(ctx->makeImage());
            dest->finalize();
        }
        ns::plist::writeFile(ns::Value(info), app + "/Contents/Info.plist");
        return app;
    }

    const std::string& root() const { return folder_.path(); }

private:
    TempDir folder_;
};

} // namespace corvane::test
