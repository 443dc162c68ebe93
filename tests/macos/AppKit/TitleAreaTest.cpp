// A titled window's title area: the height its toolbar style gives it, the row its title and
// buttons sit in, and the line under it.

#include "AppKitFixture.h"

#include "Foundation/NotificationCenter.h"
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

// The close button is centred in the title row. Under the title area a line shows for the
// line style, a shade fading into the content for the shadow style, under a clear title bar
// as well; automatic is a line under an opaque bar and nothing under a clear one.
TEST_F(AppKitTest, TheTitleAreaCentresItsButtonsInItsRowAndDrawsTheSeparatorItsStyleShows) {
    enum class Shows { nothing, line, shadow };
    struct Case {
        const char* what;
        bool withToolbar;
        WindowToolbarStyle style;
        TitlebarSeparatorStyle separator;
        bool transparent;
        Shows shows;
        cg::Float buttonY, clearY;  // from the window's top: the button's middle, the bar without it
        bool dark = false;
    };
    const std::vector<Case> cases{
        {"dark, unified, a line", true, WindowToolbarStyle::unified, TitlebarSeparatorStyle::line, false, Shows::line, 26, 14, true},
        {"dark, unified, a shadow under a clear bar", true, WindowToolbarStyle::unified, TitlebarSeparatorStyle::shadow, true,
         Shows::shadow, 26, 14, true},
        {"unified, automatic: a line", true, WindowToolbarStyle::unified, TitlebarSeparatorStyle::automatic, false, Shows::line, 26, 14},
        {"unified, automatic under a clear bar: nothing", true, WindowToolbarStyle::unified,
         TitlebarSeparatorStyle::automatic, true, Shows::nothing, 26, 14},
        {"automatic toolbar, as unified", true, WindowToolbarStyle::automatic, TitlebarSeparatorStyle::automatic, false,
         Shows::line, 26, 14},
        {"unified, a line under a clear bar", true, WindowToolbarStyle::unified, TitlebarSeparatorStyle::line, true,
         Shows::line, 26, 14},
        {"unified, no line", true, WindowToolbarStyle::unified, TitlebarSeparatorStyle::none, false, Shows::nothing, 26, 14},
        {"unified, a shadow", true, WindowToolbarStyle::unified, TitlebarSeparatorStyle::shadow, false, Shows::shadow, 26, 14},
        {"compact, a shadow under a clear bar", true, WindowToolbarStyle::unifiedCompact, TitlebarSeparatorStyle::shadow,
         true, Shows::shadow, 19, 32},
        {"expanded, buttons in the title bar", true, WindowToolbarStyle::expanded, TitlebarSeparatorStyle::line, false,
         Shows::line, 14, 26},
        {"expanded, no line", true, WindowToolbarStyle::expanded, TitlebarSeparatorStyle::none, false, Shows::nothing, 14, 26},
        {"no toolbar, automatic: a line", false, WindowToolbarStyle::unified, TitlebarSeparatorStyle::automatic, false,
         Shows::line, 14, 22},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = makeWindow({200, 200, 320, 200});
        if (c.withToolbar) w->setToolbar(ns::Toolbar::make("probe"));
        w->setToolbarStyle(c.style);
        w->setTitlebarSeparatorStyle(c.separator);
        w->setTitlebarAppearsTransparent(c.transparent);
        if (c.dark) w->setAppearance(ns::Appearance::darkAqua());
        EXPECT_EQ(w->titlebarSeparatorStyle(), c.separator);
        w->orderFront();
        dispatch::mainLoop().runUntilIdle();
        auto picture = ca::Renderer::render(w->frameView()->layer(), 1)->makeImage();

        const auto close = pixelAt(*picture, 13, c.buttonY);
        EXPECT_GT(close[0], 0.9f);  // the close button's red
        EXPECT_LT(close[2], 0.5f);
        const auto clear = pixelAt(*picture, 13, c.clearY);
        EXPECT_LT(std::abs(clear[0] - clear[2]), 0.05f);  // the bar's grey

        // Rows from the window's top: inside the area, its last row, just below it, and the
        // content further down.
        const cg::Float area = w->titlebarHeight();
        const float bar = pixelAt(*picture, 200, area - 3)[0];
        const float edge = pixelAt(*picture, 200, area - 1)[0];
        const float below = pixelAt(*picture, 200, area)[0];
        const float content = pixelAt(*picture, 200, area + 10)[0];
        EXPECT_EQ(edge < bar - 0.05f, c.shows == Shows::line) << edge << " against " << bar;
        EXPECT_EQ(below < content - 0.05f, c.shows == Shows::shadow) << below << " against " << content;
        if (c.shows == Shows::shadow) {
            // A shade: lighter row by row, gone a few points down.
            EXPECT_LT(below, pixelAt(*picture, 200, area + 2)[0]);
            EXPECT_NEAR(pixelAt(*picture, 200, area + ns::Window::titlebarShadowDepth)[0], content, 0.01f);
        }
    }
}

// The title bar's buttons answer a click as on the platform: close asks the delegate and
// closes, minimise and zoom do theirs; a button the style lacks is greyed and does nothing, a
// hidden one is no button, and a release away from the pressed button clicks nothing. Away
// from the buttons, a press in a full-size content window reaches the content.
TEST_F(AppKitTest, TheTitleBarsButtonsDoTheirActionsWhereTheStyleHasThem) {
    namespace style = ns::windowstyle;
    constexpr std::uint64_t all = style::titled | style::closable | style::miniaturizable | style::resizable |
                                  style::fullSizeContentView;
    class Delegate final : public ns::WindowDelegate {
    public:
        bool windowShouldClose() override {
            ++asked;
            return agrees;
        }
        bool agrees = true;
        int asked = 0;
    };
    enum class Outcome { closed, kept, miniaturized, zoomed, content };
    struct Case {
        const char* what;
        std::uint64_t style;
        double pressX, releaseX;
        bool agrees;
        int hidden;  // a standard button hidden, or -1
        Outcome outcome;
        int asked;
        bool beeps;
    };
    const std::vector<Case> cases{
        {"close, the delegate agreeing", all, 13, 13, true, -1, Outcome::closed, 1, false},
        {"close, the delegate refusing", all, 13, 13, false, -1, Outcome::kept, 1, false},
        {"close, released away from it", all, 13, 60, true, -1, Outcome::kept, 0, false},
        {"minimise", all, 33, 33, true, -1, Outcome::miniaturized, 0, false},
        {"zoom", all, 53, 53, true, -1, Outcome::zoomed, 0, false},
        {"no close in the style: greyed", all & ~style::closable, 13, 13, true, -1, Outcome::kept, 0, false},
        {"no minimise in the style: greyed", all & ~style::miniaturizable, 33, 33, true, -1, Outcome::kept, 0, false},
        {"no zoom in the style: greyed", all & ~style::resizable, 53, 53, true, -1, Outcome::kept, 0, false},
        {"a hidden close button is none", all, 13, 13, true, 0, Outcome::content, 0, false},
        {"the bar away from the buttons", all, 150, 150, true, -1, Outcome::content, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto w = makeWindow({200, 200, 320, 200}, c.style);
        auto delegate = std::make_shared<Delegate>();
        delegate->agrees = c.agrees;
        w->setDelegate(delegate);
        log->clear();
        w->setContentView(std::make_shared<RecordingView>("content", cg::Rect(0, 0, 320, 200), log));
        if (c.hidden >= 0) w->setStandardButtonHidden(c.hidden, true);
        w->makeKeyAndOrderFront();
        const cg::Rect frame = w->frame();
        const std::size_t beeps = ns::beepCount();
        const double y = frame.height() - w->titleRowHeight() / 2;
        ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, {c.pressX, y}, w));
        ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, {c.releaseX, y}, w));
        dispatch::mainLoop().runUntilIdle();

        EXPECT_EQ(delegate->asked, c.asked);
        EXPECT_EQ(ns::beepCount() - beeps, c.beeps ? 1u : 0u);
        EXPECT_EQ(w->isClosed(), c.outcome == Outcome::closed);
        EXPECT_EQ(w->isMiniaturized(), c.outcome == Outcome::miniaturized);
        EXPECT_EQ(w->isVisible(), c.outcome != Outcome::closed && c.outcome != Outcome::miniaturized);
        EXPECT_EQ(w->isZoomed(), c.outcome == Outcome::zoomed);
        EXPECT_EQ(w->frame(), c.outcome == Outcome::zoomed ? ns::Screen::main()->visibleFrame() : frame);
        EXPECT_EQ(*log, c.outcome == Outcome::content ? (Log{"content.down", "content.up"}) : Log{});
        w->setDelegate(nullptr);
    }
}

// Minimised, a window is off screen until it comes back, key; zoomed, it fills the screen's
// visible frame and zooming again restores its frame. The perform forms beep where the style
// has no such button.
TEST_F(AppKitTest, AMinimisedWindowComesBackAndZoomingAgainRestoresTheFrame) {
    namespace style = ns::windowstyle;
    std::vector<std::string> heard;
    std::vector<std::shared_ptr<ns::NotificationCenter::Token>> tokens;
    for (const char* name : {ns::windownotification::willMiniaturize, ns::windownotification::didMiniaturize,
                             ns::windownotification::didDeminiaturize})
        tokens.push_back(ns::NotificationCenter::defaultCenter()->addObserver(
            std::string(name), nullptr, std::nullopt, [&heard](const ns::Notification& n) { heard.push_back(n.name); }));
    auto w = makeWindow({200, 200, 320, 200}, style::titled | style::miniaturizable | style::resizable);
    auto other = makeWindow({100, 100, 200, 100});
    other->makeKeyAndOrderFront();
    w->makeKeyAndOrderFront();
    w->performMiniaturize();
    EXPECT_TRUE(w->isMiniaturized());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(ns::Application::shared()->keyWindow(), other);
    w->deminiaturize();
    EXPECT_FALSE(w->isMiniaturized());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(ns::Application::shared()->keyWindow(), w);
    EXPECT_EQ(heard, (std::vector<std::string>{"NSWindowWillMiniaturizeNotification", "NSWindowDidMiniaturizeNotification",
                                               "NSWindowDidDeminiaturizeNotification"}));

    const cg::Rect frame = w->frame();
    w->setMaxSize({600, 1e9});
    w->performAction("performZoom:", nullptr);
    const cg::Rect visible = ns::Screen::main()->visibleFrame();
    EXPECT_EQ(w->frame(), cg::Rect(visible.minX(), visible.minY(), 600, visible.height()));
    EXPECT_TRUE(w->isZoomed());
    EXPECT_FALSE(w->viewsNeedDisplay());  // drawn at its new size at once
    w->performZoom();
    EXPECT_EQ(w->frame(), frame);
    EXPECT_FALSE(w->isZoomed());
    EXPECT_FALSE(w->viewsNeedDisplay());

    const std::size_t beeps = ns::beepCount();
    other->performMiniaturize();
    other->performZoom();
    EXPECT_EQ(ns::beepCount() - beeps, 2u);
    EXPECT_TRUE(other->isVisible());
    EXPECT_FALSE(other->isZoomed());
    // By action, as menu items send them.
    for (const char* action : {"performMiniaturize:", "miniaturize:"}) {
        SCOPED_TRACE(action);
        EXPECT_TRUE(w->performAction(action, nullptr));
        EXPECT_TRUE(w->isMiniaturized());
        w->makeKeyAndOrderFront();
        EXPECT_FALSE(w->isMiniaturized());
    }
    EXPECT_TRUE(w->performAction("zoom:", nullptr));
    EXPECT_TRUE(w->isZoomed());
    // The perform forms beep for a style without the button; the plain ones act regardless.
    const std::size_t beepsBefore = ns::beepCount();
    EXPECT_TRUE(other->performAction("performMiniaturize:", nullptr));
    EXPECT_TRUE(other->performAction("performZoom:", nullptr));
    EXPECT_EQ(ns::beepCount() - beepsBefore, 2u);
    EXPECT_FALSE(other->isZoomed());
    EXPECT_TRUE(other->performAction("zoom:", nullptr));
    EXPECT_TRUE(other->isZoomed());
    EXPECT_TRUE(other->performAction("miniaturize:", nullptr));
    EXPECT_TRUE(other->isMiniaturized());
    EXPECT_EQ(ns::beepCount() - beepsBefore, 2u);

    // The buttons work in a window that is not key, and one moved by its background too.
    auto behind = makeWindow({300, 300, 200, 100});
    behind->setMovableByWindowBackground(true);
    behind->orderBack();
    ASSERT_FALSE(behind->isKeyWindow());
    const cg::Rect before = behind->frame();
    const cg::Point close{13, before.height() - behind->titleRowHeight() / 2};
    ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDown, close, behind));
    ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseDragged, {close.x + 30, close.y}, behind));
    ns::Application::shared()->sendEvent(ns::Event::mouse(ns::EventType::leftMouseUp, close, behind));
    EXPECT_TRUE(behind->isClosed());
    EXPECT_EQ(behind->frame(), before);
    for (auto& t : tokens) ns::NotificationCenter::defaultCenter()->removeObserver(t);
}

} // namespace
