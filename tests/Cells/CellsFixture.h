#pragma once
// Shared by the grid tests: a grid view over fresh caches under a temporary home and the test
// clock, small layouts, slot contents, badge pictures drawn into surfaces, and layer walks.

#include "Badges/BadgePicture.h"
#include "Badges/BadgeSource.h"
#include "Cells/LaunchpadCellsView.h"

#include "CoreGraphics/ColorSpace.h"
#include "Dispatch/Dispatch.h"
#include "Folders/FolderFaceLayer.h"
#include "Platform/DisplayOptions.h"
#include "Platform/SurfaceBitmap.h"
#include "QuartzCore/Layer.h"
#include "macos/AppKit/AppKitFixture.h"
#include "support/FreshTunables.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace corvane::test {

using Content = LaunchpadCellsView::Content;
using Contents = std::vector<std::optional<Content>>;

// A screen-sized layout with the given grid; a 1512-point screen gives a 1512-point stride.
inline LaunchpadLayout layout(long columns = 3, long rows = 2, double width = 1512, bool largeIcons = false)
{
    return LaunchpadLayout({width, 982}, columns, rows, 64, LaunchpadLayout::DockSide::bottom, 0, 24, 36, largeIcons, 1);
}

inline Content app(const std::string& name, bool isNew = false)
{
    return Content::app(ns::URL::fileURL("/Applications/" + name + ".app", true), name, isNew);
}

inline Content folder(const std::string& id, std::vector<ns::URL> apps = {})
{
    return Content::folder(LaunchpadFolder{id, id, std::move(apps)});
}

// `count` apps named prefix0, prefix1...
inline Contents apps(int count, const std::string& prefix = "App")
{
    Contents contents;
    for (int i = 0; i < count; ++i)
        contents.emplace_back(app(prefix + std::to_string(i)));
    return contents;
}

// `count` app locations named prefix0, prefix1..., for folders.
inline std::vector<ns::URL> urls(int count, const std::string& prefix)
{
    std::vector<ns::URL> out;
    for (int i = 0; i < count; ++i)
        out.push_back(ns::URL::fileURL("/Applications/" + prefix + std::to_string(i) + ".app", true));
    return out;
}

// A blank square picture to show or hold on a face.
inline std::shared_ptr<cg::Image> picture(int side = 6)
{
    auto surface = SurfaceBitmap::make(side, side, cg::ColorSpace::sRGB())->surface;
    return SurfaceBitmap::image(surface, cg::ColorSpace::sRGB(), false);
}

// A badge picture of a given size with its capsule and label rectangles, over a real surface
// filled with one colour so it shows in pictures.
inline std::shared_ptr<const BadgePicture> testBadge(cg::Size size, cg::Rect capsule, cg::Rect label, cg::Point labelOrigin,
                                                     double scale = 2)
{
    std::shared_ptr<io::Surface> surface;
    const int w = std::max(1, int(size.width * scale)), h = std::max(1, int(size.height * scale));
    if (auto pair = SurfaceBitmap::make(w, h, cg::ColorSpace::sRGB())) {
        pair->context->setFillColor(0.92, 0.2, 0.18, 1);
        pair->context->fillEllipse({capsule.minX() * scale, (size.height - capsule.maxY()) * scale, capsule.width() * scale,
                                    capsule.height() * scale});
        SurfaceBitmap::finish(pair->surface, pair->context, cg::ColorSpace::sRGB());
        surface = pair->surface;
    }
    return BadgePicture::drawn(std::move(surface), size, capsule, label, labelOrigin, scale);
}

// Badges of one fixed geometry: a 30 x 30 picture whose 18 x 18 capsule sits 6 in, placed with
// its label's corner 4 points left of and above the box's top-right corner.
class TestBadges final : public BadgeSource {
public:
    std::shared_ptr<const BadgePicture> picture(const std::string& text, std::shared_ptr<const cg::ColorSpace>,
                                                    double box, double scale) override
    {
        asked.push_back(text);
        return testBadge(cg::Size{30, 30}, cg::Rect{6, 6, 18, 18}, cg::Rect{6, 6, 18, 18},
                                           cg::Point{box - 14, -4}, scale);
    }
    std::vector<std::string> asked;
};

class CellsTest : public appkittest::AppKitTest {
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        icons = AppIcons::make();
        faces = FolderFaces::make();
        faces->style = [] { return IconArt::Style(); };
        view = LaunchpadCellsView::make(icons, faces, "grid", {0, 0, 1512, 982});
    }

    void TearDown() override
    {
        view.reset();
        faces.reset();
        icons.reset();
        AppKitTest::TearDown();
    }

    void update(const Contents& contents, const LaunchpadLayout& grid = layout(), bool animated = false,
                std::shared_ptr<const cg::ColorSpace> space = cg::ColorSpace::sRGB(), double scale = 2)
    {
        view->update(contents, grid, std::move(space), animated, scale);
    }

    // Runs the main loop until both caches have nothing waiting or stale (and, when asked,
    // every face is drawn); false after 30 s.
    bool settle(bool everyFaceDrawn = false)
    {
        return dispatch::mainLoop().runUntil(
            [&] {
                const auto i = icons->stats();
                const auto f = faces->stats();
                return i.waiting == 0 && i.stale == 0 && f.waiting == 0 && f.stale == 0 &&
                       (!everyFaceDrawn || f.drawn == f.faces);
            },
            30);
    }

    std::vector<long> heldPages() const { return view->stats().heldPages; }

    // The built cells' root layers by key, held so a later cell cannot take a freed one's address.
    std::map<std::string, std::shared_ptr<ca::Layer>> roots() const
    {
        std::map<std::string, std::shared_ptr<ca::Layer>> out;
        for (const auto& [key, cell] : view->cells())
            out[key] = cell->root;
        return out;
    }

    test::TempHome home;
    test::FreshTunables tunables;
    std::shared_ptr<AppIcons> icons;
    std::shared_ptr<FolderFaces> faces;
    std::shared_ptr<LaunchpadCellsView> view;
};

// For folder faces on the grid: display options go back to the system's after each test.
class FacesTest : public CellsTest {
protected:
    void TearDown() override
    {
        DisplayOptions::standIn(std::nullopt);
        CellsTest::TearDown();
    }

    std::shared_ptr<FolderFaceLayer> face(const std::string& id) const
    {
        return *view->cells().at(id)->art->faceLayer();
    }
};

// Every layer under `layer`, itself included.
inline void eachLayer(const ca::Layer& layer, const std::function<void(const ca::Layer&)>& body)
{
    body(layer);
    for (const auto& sub : layer.sublayers())
        eachLayer(*sub, body);
    if (layer.mask())
        eachLayer(*layer.mask(), body);
}

} // namespace corvane::test
