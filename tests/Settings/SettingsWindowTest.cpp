// The settings window: its height from the panes' fullest states, which pane it shows first,
// the Command-digit and Command-W shortcuts, closing, placement, the divider under increase
// contrast, its rounded mask and its unified title area.

#include "SettingsFixture.h"

#include "Settings/SettingsPaneView.h"
#include "Settings/SettingsRowView.h"
#include "Settings/SettingsSidebar.h"
#include "Settings/SettingsWindow.h"
#include "Settings/SpaceArrival.h"

#include "AppKit/Screen.h"
#include "AppKit/Toolbar.h"
#include "AppKit/VisualEffectView.h"
#include "AppKit/Workspace.h"
#include "QuartzCore/Renderer.h"

namespace {

using corvane::SettingsItem;
using corvane::SettingsRowView;
using corvane::SettingsTile;
using corvane::SettingsWindow;
using appkittest::AppKitTest;

// A row whose height does not depend on the width it is offered, so the window heights expected
// below can be added up exactly.
class SizedRow final : public SettingsRowView {
public:
    explicit SizedRow(cg::Float h) : h(h) {}
    cg::Float height(cg::Float) const override { return h; }
    cg::Float h;
};

std::shared_ptr<SizedRow> rowOf(cg::Float h) { return std::make_shared<SizedRow>(h); }
SettingsTile gear() { return SettingsTile::makeHex("gearshape.fill", nullptr, 0xA9AFBD, 0x6C7385, 0.58, ct::fontweight::semibold); }

// The title is derived from the id, so pane b is titled Pane b. The id is copied because it is
// used twice, while the items can be moved.
SettingsWindow::Pane pane(std::string id, std::vector<SettingsItem> items = {}) {
    return {id, "Pane " + id, gear(), std::nullopt, std::move(items), std::nullopt};
}

// Two sections, the second with a heading, so that the order of panes runs across a section
// boundary.
std::vector<SettingsWindow::Section> threePanes() {
    return {{std::nullopt, {pane("a"), pane("b")}}, {"More", {pane("c")}}};
}

class Window : public AppKitTest {
protected:
    // The contrast setting lives in the shared workspace and would otherwise carry over into the
    // next test.
    void TearDown() override {
        ns::Workspace::shared()->setAccessibilityDisplayShouldIncreaseContrast(false);
        AppKitTest::TearDown();
    }
    // Hands the window a key-down with Command and any extra modifiers. The result tells whether
    // the window took the shortcut, not whether anything changed. The window must have been made
    // first.
    bool command(const std::string& key, std::uint64_t extra = 0) {
        const auto e = ns::Event::key(ns::EventType::keyDown, key, 0, w, ns::modifierflag::command | extra, key);
        return w->performKeyEquivalent(*e);
    }
    // Joins the ids of all visible panes, so a comparison with one id also proves that the others
    // are hidden: two visible panes would read as ab, none as an empty string.
    std::string shown() const {
        std::string id;
        for (const auto& p : w->panes())
            if (!p->isHidden()) id += p->id();
        return id;
    }
    std::shared_ptr<SettingsWindow> w;
};

TEST_F(Window, CommandDigitsPickPanesByOrderAndOthersPassOn) {
    w = SettingsWindow::make(threePanes(), "a");
    std::vector<std::string> picked;
    w->onSelect = [&](const std::string& id) { picked.push_back(id); };
    EXPECT_EQ(shown(), "a");
    EXPECT_TRUE(command("2"));
    EXPECT_EQ(shown(), "b");
    EXPECT_EQ(w->selected(), "b");
    EXPECT_EQ(w->sidebar()->selected(), "b");
    EXPECT_EQ(w->title(), "Pane b");
    EXPECT_TRUE(command("5"));   // fewer panes: taken, nothing happens
    // Digits count from 1, so 0 is not a pane shortcut and is passed on. The same holds for a
    // digit with Shift or Option added.
    EXPECT_FALSE(command("0"));
    EXPECT_FALSE(command("1", ns::modifierflag::shift));
    EXPECT_FALSE(command("1", ns::modifierflag::option));
    EXPECT_TRUE(command("2"));   // shown already: no callback
    EXPECT_EQ(shown(), "b");
    // Of all the keys pressed so far only the first changed the pane, so there is just one entry.
    EXPECT_EQ(picked, (std::vector<std::string>{"b"}));

    // The sidebar's pick goes through the window.
    w->sidebar()->onChoose("c");
    EXPECT_EQ(shown(), "c");
    EXPECT_EQ(picked, (std::vector<std::string>{"b", "c"}));
    // Once the window exists, an unknown id leaves the current pane alone. It does not fall back
    // to the first one as it does when the window is made.
    w->select("nope");
    EXPECT_EQ(shown(), "c");
}

TEST_F(Window, AnUnknownSelectionShowsTheFirstPane) {
    // No selection and an id that matches no pane must lead to the same result.
    for (const auto& selected : std::vector<std::optional<std::string>>{std::nullopt, "nope"}) {
        w = SettingsWindow::make(threePanes(), selected);
        EXPECT_EQ(w->selected(), "a");
        EXPECT_EQ(shown(), "a");
        EXPECT_TRUE(w->sidebar()->rows()[0]->isSelected());
        // The sidebar has the keyboard focus from the start.
        EXPECT_EQ(w->firstResponder(), w->sidebar());
    }
}

TEST_F(Window, TheHeightFitsTheFullestPaneWithinItsBounds) {
    struct Case {
        const char* name;
        std::function<std::vector<SettingsItem>()> items;
        cg::Float height;
    };
    // A pane's height here is its rows plus 72 points, rounded up and held between 360 and 646. A
    // row of 42 gives 114 and so 360, while 328.2 gives 400.2 and so 401.
    const std::vector<Case> cases = {
        {"short content keeps 360", [] { return std::vector<SettingsItem>{SettingsItem::view(rowOf(42))}; }, 360},
        {"a very tall pane stops at 646", [] { return std::vector<SettingsItem>{SettingsItem::view(rowOf(2000))}; }, 646},
        {"a fraction rounds up", [] { return std::vector<SettingsItem>{SettingsItem::view(rowOf(328.2))}; }, 401},
        {"hidden grouped rows count as shown",
         [] {
             auto hidden = rowOf(200);
             // The row is hidden before the window measures it and still adds its 200 points,
             // giving 372 in all. The window is thus already high enough if the row appears later.
             hidden->setIsShown(false);
             return std::vector<SettingsItem>{SettingsItem::group(std::nullopt, {rowOf(100), hidden})};
         },
         100 + 200 + 20 + 52},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Pane b is the one shown while the content is in pane a, so the height cannot come from
        // the visible pane alone.
        w = SettingsWindow::make({{std::nullopt, {pane("a", c.items()), pane("b")}}}, "b");
        EXPECT_EQ(w->contentView()->frame().size.height, c.height);
        EXPECT_EQ(w->contentView()->frame().size.width, 620);
        // The column starts at 225 and is 395 wide, which together fill the window's 620 points.
        EXPECT_EQ(w->column()->frame(), (cg::Rect{225, 0, 395, c.height}));
        // Pane a is hidden here and is laid out at full size all the same.
        EXPECT_EQ(w->panes()[0]->frame(), (cg::Rect{0, 0, 395, c.height}));
    }
}

TEST_F(Window, ClosingTwiceCallsOnCloseOnce) {
    w = SettingsWindow::make(threePanes(), "a");
    int closes = 0;
    w->onClose = [&] { ++closes; };
    w->present(nullptr);
    // The shortcut closes the window first, and the direct call below then finds it closed
    // already. The callback belongs to the first closing only.
    EXPECT_TRUE(command("w"));
    EXPECT_FALSE(w->isVisible());
    w->close();
    EXPECT_EQ(closes, 1);
}

TEST_F(Window, PresentingCentresAboveTheMiddleOnceAndAlwaysComesForward) {
    w = SettingsWindow::make(threePanes(), "a");
    w->present(nullptr);
    const cg::Rect V = ns::Screen::main()->visibleFrame();
    const cg::Rect F = w->frame();
    EXPECT_EQ(F.origin.x, std::round(V.midX() - F.size.width / 2));
    // The origin is the window's bottom edge, so 0.6 is the share of free height left below it.
    // With 400 points free, 240 lie below and 160 above, which puts the window above the middle.
    EXPECT_EQ(F.origin.y, std::round(V.minY() + (V.size.height - F.size.height) * 0.6));
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_NE(w->arrival()->ending(), nullptr);

    // The window is moved away from its first place, so that a second centring would show in the
    // origin.
    w->setFrameOrigin({10, 20});
    w->present(nullptr);
    EXPECT_EQ(w->frame().origin, (cg::Point{10, 20}));
}

TEST_F(Window, IncreaseContrastDoublesTheDividerLive) {
    w = SettingsWindow::make(threePanes(), "a");
    // The appearance is set explicitly because the divider's opacity differs between light and
    // dark.
    w->setAppearance(ns::Appearance::aqua());
    // Reads the layer afresh on each call; a stored value would miss the live change.
    const auto alpha = [&] { return w->divider()->layer()->backgroundColor()->components()[3]; };
    EXPECT_NEAR(alpha(), 0.09, 1e-9);
    ns::Workspace::shared()->setAccessibilityDisplayShouldIncreaseContrast(true);
    // The loop has to run before the new contrast reaches the divider. The appearance change
    // further down is visible without that.
    dispatch::mainLoop().runUntilIdle();
    EXPECT_NEAR(alpha(), 0.18, 1e-9);
    ns::Workspace::shared()->setAccessibilityDisplayShouldIncreaseContrast(false);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_NEAR(alpha(), 0.09, 1e-9);
    w->setAppearance(ns::Appearance::darkAqua());
    EXPECT_NEAR(alpha(), 0.1, 1e-9);
    // The point lies just left of the column's edge at 225. The divider takes no clicks there.
    EXPECT_EQ(w->divider()->hitTest({224.5, 100}), nullptr);
}

TEST_F(Window, TheMaskIsAStretchableRoundedRectangle) {
    const auto mask = SettingsWindow::maskImage(25);
    // The size is two caps of 40 and one point between them to stretch. The caps are larger than
    // the radius of 25, so the curves stay undistorted at any window size.
    EXPECT_EQ(mask->size(), (cg::Size{81, 81}));
    EXPECT_EQ(mask->capInsets(), (ns::EdgeInsets{40, 40, 40, 40}));
    const auto pixels = mask->render({81, 81});
    ASSERT_NE(pixels, nullptr);
    // The centre is opaque and the outermost corner pixel clear, so the mask keeps the inside and
    // cuts away what lies beyond the curve.
    EXPECT_NEAR((*pixels->pixel(40, 40))[3], 1, 1e-3);
    EXPECT_NEAR((*pixels->pixel(0, 0))[3], 0, 1e-3);
    w = SettingsWindow::make(threePanes(), "a");
    // The mask is set on the visual effect view, which has to be the content view itself for this
    // cast to succeed.
    const auto effect = std::dynamic_pointer_cast<ns::VisualEffectView>(w->contentView());
    ASSERT_NE(effect, nullptr);
    EXPECT_NE(effect->maskImage(), nullptr);
    EXPECT_EQ(w->cornerRadius(), 25);
}

// An empty, fixed, icon-only toolbar in the unified style gives the title area its height,
// with the buttons centred in it and no line under it; the content still runs to the top.
TEST_F(Window, TheTitleAreaIsOneUnifiedToolbarHighWithoutALine) {
    w = SettingsWindow::make(threePanes(), "a");
    const auto toolbar = w->toolbar();
    ASSERT_NE(toolbar, nullptr);
    EXPECT_EQ(toolbar->identifier(), "gg.velk.corvane.settings");
    EXPECT_EQ(toolbar->displayMode(), ns::ToolbarDisplayMode::iconOnly);
    EXPECT_FALSE(toolbar->allowsUserCustomization());
    EXPECT_EQ(w->toolbarStyle(), ns::WindowToolbarStyle::unified);
    EXPECT_EQ(w->titlebarSeparatorStyle(), ns::TitlebarSeparatorStyle::none);
    EXPECT_TRUE(w->titlebarAppearsTransparent());
    EXPECT_EQ(w->titlebarHeight(), ns::Window::titleBarAndToolbarHeight);
    EXPECT_EQ(w->titleRowHeight(), ns::Window::titleBarAndToolbarHeight);
    EXPECT_EQ(w->contentView()->frame(), (cg::Rect{0, 0, 620, w->frame().size.height}));

    w->present(nullptr);
    dispatch::mainLoop().runUntilIdle();
    // At scale 1 a pixel in the picture equals a point in the window, so the positions below can
    // be read as points.
    const auto picture = ca::Renderer::render(w->frameView()->layer(), 1)->makeImage();
    // Strong red with little blue identifies the close button at this height. Without a pixel the
    // zeros make the next check fail.
    const auto close = picture->pixel(13, 26).value_or(std::array<float, 4>{});
    EXPECT_GT(close[0], 0.9f);
    EXPECT_LT(close[2], 0.5f);
    const auto above = picture->pixel(13, 14).value_or(std::array<float, 4>{});
    EXPECT_LT(above[0] - above[2], 0.2f);  // the sidebar, not the button
}

TEST_F(Window, IsPicturedInLightAndDark) {
    auto sections = threePanes();
    // The first pane gets a titled group and a loose row, so the picture shows both kinds of item.
    sections[0].panes[0].items = {SettingsItem::group("Open", {rowOf(42), rowOf(42)}), SettingsItem::view(rowOf(42))};
    w = SettingsWindow::make(sections, "a");
    w->setBadge(2, "c", std::nullopt);
    w->present(nullptr);
    for (auto [appearance, name] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
        w->setAppearance(appearance);
        // The loop runs after each appearance change so that the window has redrawn before it is
        // written out. What is checked is the writing of the file, not its pixels.
        dispatch::mainLoop().runUntilIdle();
        EXPECT_TRUE(w->writeSnapshotPNG(settingstest::picturePath(std::string("settings-window-") + name + ".png")));
    }
}

} // namespace
