#pragma once
// Application bundles made by tests in a temporary folder (Contents/Info.plist, an optional
// icon file), and small pictures to draw with.

#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "Foundation/URL.h"
#include "Foundation/Value.h"

#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"
#include <string>
#include <vector>

namespace corvane::test {

class AppBundles final {
public:
    AppBundles() = default;
    AppBundles(const AppBundles&) = delete;
    AppBundles& operator=(const AppBundles&) = delete;

    const std::string& root() const { return folder_.path(); }

    // root/<name>.app with an Info.plist naming the bundle.
    ns::URL make(const std::string& name) const
    {
        const std::filesystem::path app = std::filesystem::path(root()) / (name + ".app");
        std::filesystem::create_directories(app / "Contents" / "MacOS");
        std::filesystem::create_directories(app / "Contents" / "Resources");
        writePlist(app, name);
        return ns::URL::fileURL(app.string(), true);
    }

    std::vector<ns::URL> make(const std::string& prefix, int count) const
    {
        std::vector<ns::URL> urls;
        for (int i = 0; i < count; ++i)
            urls.push_back(make(prefix + std::to_string(i)));
        return urls;
    }

    // Writes the Info.plist again (a new modification time).
    static void touch(const ns::URL& app, const std::string& version = "2")
    {
        writePlist(app.path(), app.deletingPathExtension().lastPathComponent(), version);
    }

    // Replaces the bundle directory by a copy of itself (a new inode).
    static void replaceByCopy(const ns::URL& app)
    {
        const std::filesystem::path path = app.path();
        const std::filesystem::path copy = path.string() + ".copy";
        std::filesystem::copy(path, copy, std::filesystem::copy_options::recursive);
        std::filesystem::remove_all(path);
        std::filesystem::rename(copy, path);
    }

private:
    static void writePlist(const std::filesystem::path& app, const std::string& name, const std::string& version = "1")
    {
        ns::Value::Dictionary info;
        info["CFBundleIdentifier"] = ns::Value("gg.test." + name);
        info["CFBundleName"] = ns::Value(name);
        info["CFBundleVersion"] = ns::Value(version);
        ns::plist::writeFile(ns::Value(info), (app / "Contents" / "Info.plist").string());
    }

    TempDir folder_;
};

// A picture of `width` x `height` filled with one colour (components in `space`).
inline std::shared_ptr<cg::Image> filledImage(std::size_t width, std::size_t height,
                                              std::shared_ptr<const cg::ColorSpace> space, double r, double g, double b,
                                              double a = 1)
{
    auto context = cg::Context::make(nullptr, width, height, 8, 0, space, 8194);
    if (!context)
        return nullptr;
    context->setFillColor(r, g, b, a);
    context->fill(cg::Rect{0, 0, double(width), double(height)});
    return context->makeImage();
}

} // namespace corvane::test
