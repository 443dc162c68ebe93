// A titled window's title area: the height its toolbar style gives it, the row its title and
// buttons sit in, and the line under it.

#include "AppKitFixture.h"

#include "QuartzCore/Renderer.h"

using namespace appkittest;

namespace {

using ns::TitlebarSeparatorStyle;
using ns::WindowToolbarStyle;

std::array<float, 4> pixelAt(const cg::Image& image, double x, double y) {
    return image.pixel(std::size_t(x), std::size_t(y)).value_or(std::array<float, 4>{-1, -1, -1, -1});
}

TEST_F(AppKitTest, AToolbarsStyleSetsTheTitleAreasHeightAndTheContentGivesItUp) {
    const auto toolbar = ns::Toolbar::make("probe");
    EXPECT_EQ(toolbar->identifier(), "probe");
    EXPECT_EQ(toolbar->displayMode(), ns::ToolbarDisplayMode::default_);
    EXPECT_FALSE(toolbar->allowsUserCustomization());

    struct Case {
        const char* what;
        bool withToolbar;
        WindowToolbarStyle style;
        cg::Float area, row;
    };
    const std::vector<Case> cases{
        {"no toolbar, whatever the style", false, WindowToolbarStyle::expanded, 28, 28},
        {"automatic, which is unified", true, WindowToolbarStyle::automatic, 52, 52},
        {"unified: one area", true, WindowToolbarStyle::unified, 52, 52},
        {"unified compact", true, WindowToolbarStyle::unifiedCompact, 38, 38},
        {"expanded: a row under the title bar", true, WindowToolbarStyle::expanded, 66, 28},
        {"preference, as expanded", true, WindowToolbarStyle::preference, 66, 28},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = makeWindow({100, 100, 400, 300});
        const cg::Rect frame = w->frame();
        if (c.withToolbar) w->setToolbar(toolbar);
        w->setToolbarStyle(c.style);  // after the toolbar: the window lays out again
        EXPECT_EQ(w->toolbarStyle(), c.style);
        EXPECT_EQ(w->titlebarHeight(), c.area);
        EXPECT_EQ(w->titleRowHeight(), c.row);
        EXPECT_EQ(w->frame(), frame);
        EXPECT_EQ(w->contentView()->frame().size.height, frame.size.height - c.area);
        EXPECT_EQ(w->frameRectForContentRect({0, 0, 400, 100}).size.height, 100 + c.area);
    }
}

// The close button is centred in the title row; the line under the title area is drawn for
// every separator style but none.
TEST_F(AppKitTest, TheTitleAreaCentresItsButtonsInItsRowAndDrawsItsLineUnlessToldNot) {
    struct Case {
        const char* what;
        WindowToolbarStyle style;
        TitlebarSeparatorStyle separator;
        bool line;
        cg::Float buttonY, clearY;  // from the window's top: the button's middle, the bar without it
    };
    const std::vector<Case> cases{
        {"unified, line by default", WindowToolbarStyle::unified, TitlebarSeparatorStyle::automatic, true, 26, 14},
        {"unified, no line", WindowToolbarStyle::unified, TitlebarSeparatorStyle::none, false, 26, 14},
        {"compact, a shadow's line", WindowToolbarStyle::unifiedCompact, TitlebarSeparatorStyle::shadow, true, 19, 32},
        {"expanded, buttons in the title bar", WindowToolbarStyle::expanded, TitlebarSeparatorStyle::line, true, 14, 26},
        {"expanded, no line", WindowToolbarStyle::expanded, TitlebarSeparatorStyle::none, false, 14, 26},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = makeWindow({200, 200, 320, 200});
        w->setToolbar(ns::Toolbar::make("probe"));
        w->setToolbarStyle(c.style);
        w->setTitlebarSeparatorStyle(c.separator);
        EXPECT_EQ(w->titlebarSeparatorStyle(), c.separator);
        w->orderFront();
        dispatch::mainLoop().runUntilIdle();
        auto picture = ca::Renderer::render(w->frameView()->layer(), 1)->makeImage();

        const auto close = pixelAt(*picture, 13, c.buttonY);
        EXPECT_GT(close[0], 0.9f);  // the close button's red
        EXPECT_LT(close[2], 0.5f);
        const auto clear = pixelAt(*picture, 13, c.clearY);
        EXPECT_LT(std::abs(clear[0] - clear[2]), 0.05f);  // the bar's grey

        const cg::Float area = w->titlebarHeight();
        const auto bar = pixelAt(*picture, 200, area - 3);
        const auto edge = pixelAt(*picture, 200, area - 1);
        if (c.line) EXPECT_LT(edge[0], bar[0] - 0.05f);
        else EXPECT_NEAR(edge[0], bar[0], 0.01f);
    }
}

} // namespace
