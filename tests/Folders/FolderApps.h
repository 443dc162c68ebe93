#pragma once
// Application bundles for folder tests, made in a temporary folder: each has an Info.plist
// naming its icon file and a solid-colour PNG icon, so every app's mini is told apart by its
// colour whether the icon services or the workspace draw it. Pixel helpers for face pictures.

#include "CoreGraphics/BitmapInfo.h"
#include "CoreGraphics/ColorSpace.h"
#include "CoreGraphics/Context.h"
#include "CoreGraphics/Image.h"
#include "Folders/FolderFacePlacement.h"
#include "Foundation/URL.h"
#include "Foundation/Value.h"
#include "ImageIO/ImageDestination.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "support/TempDir.h"
#include <string>
#include <vector>

namespace corvane::test {

struct RGB {
    int r = 0, g = 0, b = 0;
};

class FolderApps final {
public:
    FolderApps() = default;
    FolderApps(const FolderApps&) = delete;
    FolderApps& operator=(const FolderApps&) = delete;

    // A colour of its own for every index, far enough apart to tell after resampling.
    static RGB colour(int index)
    {
        static const std::array<RGB, 12> table = {{{230, 30, 30},  {30, 200, 30},  {30, 30, 230},  {220, 220, 30},
                                                   {30, 220, 220}, {220, 30, 220}, {128, 64, 0},   {0, 128, 64},
                                                   {64, 0, 128},   {250, 140, 0},  {140, 140, 140}, {90, 200, 140}}};
        return table[std::size_t(index) % table.size()];
    }

    // root/<name>.app with an icon of `colour`.
    ns::URL make(const std::string& name, RGB colour) const
    {
        const std::filesystem::path app = std::filesystem::path(folder_.path()) / (name + ".app");
        std::filesystem::create_directories(app / "Contents" / "MacOS");
        std::filesystem::create_directories(app / "Contents" / "Resources");
        writePlist(app, name, "1");
        writeIcon(app / "Contents" / "Resources" / "icon.png", colour);
        return ns::URL::fileURL(app.string(), true);
    }

    // prefix0 ... prefix<count-1>, coloured colour(first + i).
    std::vector<ns::URL> make(const std::string& prefix, int count, int first = 0) const
    {
        std::vector<ns::URL> urls;
        for (int i = 0; i < count; ++i)
            urls.push_back(make(prefix + std::to_string(i), colour(first + i)));
        return urls;
    }

    // A new icon colour and a rewritten Info.plist, so the bundle's stamp changes.
    static void repaint(const ns::URL& app, RGB colour, const std::string& version)
    {
        const std::filesystem::path path = app.path();
        writeIcon(path / "Contents" / "Resources" / "icon.png", colour);
        writePlist(path, app.deletingPathExtension().lastPathComponent(), version);
        // Modification times can fall in one clock tick; step it on so the stamp surely moves.
        const auto plist = path / "Contents" / "Info.plist";
        std::filesystem::last_write_time(plist, std::filesystem::last_write_time(plist) + std::chrono::seconds(version.size() + 1));
    }

private:
    static void writePlist(const std::filesystem::path& app, const std::string& name, const std::string& version)
    {
        ns::Value::Dictionary info;
        info["CFBundleIdentifier"] = ns::Value("gg.test." + name);
        info["CFBundleName"] = ns::Value(name);
        info["CFBundleVersion"] = ns::Value(version);
        info["CFBundleIconFile"] = ns::Value(std::string("icon.png"));
        ns::plist::writeFile(ns::Value(info), (app / "Contents" / "Info.plist").string());
    }

    static void writeIcon(const std::filesystem::path& file, RGB colour)
    {
        auto context = cg::Context::make(nullptr, 64, 64, 8, 0, cg::ColorSpace::sRGB(),
                                         cg::bitmapinfo::premultipliedFirst32Little);
        context->setFillColor(colour.r / 255.0, colour.g / 255.0, colour.b / 255.0, 1);
        context->fill(cg::Rect(0, 0, 64, 64));
        auto destination = cg::ImageDestination::make(ns::URL::fileURL(file.string(), false), "public.png");
        destination->addImage(context->makeImage());
        destination->finalize();
    }

    TempDir folder_;
};

// BGRA bytes of the pixel at column x, row y from the top.
inline std::array<int, 4> pixel(const cg::Image& image, long x, long y)
{
    const auto bytes = image.dataProvider()->bytes();
    const auto at = std::size_t(y) * image.bytesPerRow() + std::size_t(x) * 4;
    return {bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
}

// The bytes of one mini's cell, row by row from the top.
inline std::vector<std::uint8_t> cellBytes(const cg::Image& image, const FolderFacePlacement& placement, long cell)
{
    const cg::Rect r = placement.miniPixelRect(cell);
    const long side = long(image.height());
    const long x0 = long(r.origin.x), w = long(r.size.width), h = long(r.size.height);
    const long top = side - long(r.origin.y) - h; // bitmap rows run top-down
    const auto bytes = image.dataProvider()->bytes();
    std::vector<std::uint8_t> out;
    for (long y = top; y < top + h; ++y) {
        const auto at = std::size_t(y) * image.bytesPerRow() + std::size_t(x0) * 4;
        out.insert(out.end(), bytes.begin() + long(at), bytes.begin() + long(at) + 4 * w);
    }
    return out;
}

inline bool isClear(const std::vector<std::uint8_t>& bytes)
{
    for (auto b : bytes)
        if (b != 0)
            return false;
    return true;
}

// The colour at the middle of a cell, as opaque RGB (the picture is BGRA).
inline RGB cellColour(const cg::Image& image, const FolderFacePlacement& placement, long cell)
{
    const cg::Rect r = placement.miniPixelRect(cell);
    const long side = long(image.height());
    const long x = long(r.origin.x + r.size.width / 2);
    const long y = side - long(r.origin.y + r.size.height / 2);
    const auto p = pixel(image, x, y);
    return {p[2], p[1], p[0]};
}

inline bool near(RGB a, RGB b, int tolerance = 6)
{
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

} // namespace corvane::test
