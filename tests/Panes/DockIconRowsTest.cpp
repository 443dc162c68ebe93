// The Dock-tile rows: which rows show for the switch and the chosen style, what each edit
// reports, updates that report nothing, and the style pictures' variants and redraws.

#include "PanesFixture.h"

#include "AppKit/MenuItem.h"
#include "AppKit/PopUpButton.h"
#include "AppKit/Screen.h"
#include "AppKit/Switch.h"
#include "Icons/IconArt.h"
#include "Panes/DockIconRows.h"
#include "QuartzCore/Layer.h"
#include "Settings/SettingsPopUpRow.h"
#include "Settings/SettingsSwitchRow.h"
#include "Settings/SettingsThumbnailRow.h"

namespace {

namespace fs = std::filesystem;
using corvane::DockIconRows;
using corvane::SettingsPanes;
using corvane::DockIconView;
using DockIcon = SettingsPanes::DockIcon;

// Tests edit through the real controls, then read which rows show and what the recorder wrote to
// `changes`. The fixture keeps the built rows in `rows`, so a test that wants them gone must reset
// that member as well as take the row views out of `content`.
class DockRows : public panestest::PanesTest {
protected:
    // Stacks the rows from y 0 at a width of 400, each at the height it asks for, and forces
    // layout at once, because tests compare picture sizes with the icon views' bounds.
    std::shared_ptr<DockIconRows> build(SettingsPanes::State state) {
        rows = DockIconRows::make(state, symbols, recorder());
        cg::Float y = 0;
        for (const auto& row : rows->rows()) {
            row->setFrame({0, y, 400, row->height(400)});
            content->addSubview(row);
            y += row->height(400);
        }
        content->layoutSubtreeIfNeeded();
        return rows;
    }
    // The flags come in the rows' order: the switch, the style strip, then the appearance.
    std::vector<bool> shown() const {
        std::vector<bool> s;
        for (const auto& row : rows->rows()) s.push_back(row->isShown());
        return s;
    }
    // Clicking the control takes the user's path, which reports a change; update() is the path
    // that must not.
    void flipSwitch() { rows->tileRow()->control()->performClick(); }
    void chooseAppearance(int i) {
        const auto control = rows->appearanceRow()->control();
        control->choose(control->item(i));
    }
    // Serves the main queue until both variants of the two drawn styles have landed.
    void waitForPictures() {
        // Index 0 is left out: its picture comes ready-made and is not drawn in variants. A
        // timeout fails the test but returns only from this helper.
        ASSERT_TRUE(dispatch::mainLoop().runUntil(
            [&] {
                for (std::size_t i = 1; i < 3; ++i)
                    if (rows->icons()[i]->pictures().size() < 2) return false;
                return true;
            },
            30));
    }
    static std::shared_ptr<io::Surface> shownSurface(const DockIconView& view) { return view.art()->contentsSurface(); }

    std::shared_ptr<DockIconRows> rows;
};

TEST_F(DockRows, TheSwitchShowsTheStripAndAStyleOtherThanTraditionalTheAppearance) {
    SettingsPanes::State state;
    state.keepsInDock = false;
    state.dockIcon = DockIcon::traditional;
    build(state);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(rows->tileRow()->title()->stringValue(), "Dock Tile");

    flipSwitch();
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));
    rows->iconRow()->stripView()->choose(1);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true}));
    chooseAppearance(1);

    // Off hides both and keeps what they show; on again brings both back.
    flipSwitch();
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    EXPECT_EQ(rows->iconRow()->selection(), 1);
    EXPECT_EQ(rows->appearanceRow()->selection(), 1);
    flipSwitch();
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true}));
    rows->iconRow()->stripView()->choose(0);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));

    // Six edits give six reports. Rows that hide or come back add none, and the style and
    // appearance are not reported again when the switch goes back on.
    EXPECT_EQ(changes, (std::vector<std::string>{"keepsInDock true", "dockIcon native", "darkDockIcon true",
                                                  "keepsInDock false", "keepsInDock true", "dockIcon traditional"}));
}

TEST_F(DockRows, AnUpdateSelectsAndShowsWithoutReporting) {
    SettingsPanes::State state;
    state.keepsInDock = false;
    state.dockIcon = DockIcon::traditional;
    build(state);
    state.keepsInDock = true;
    state.dockIcon = DockIcon::corvane;
    state.darkDockIcon = true;
    rows->update(state);
    EXPECT_TRUE(rows->tileRow()->isOn());
    EXPECT_EQ(rows->iconRow()->selection(), 2);
    EXPECT_EQ(rows->appearanceRow()->selection(), 1);
    EXPECT_EQ(shown(), (std::vector<bool>{true, true, true}));
    for (const auto& view : rows->icons()) EXPECT_TRUE(view->isDark());
    state.keepsInDock = false;
    rows->update(state);
    EXPECT_EQ(shown(), (std::vector<bool>{true, false, false}));
    // A report here would hand the state just passed in back as if the user had made the edit.
    EXPECT_TRUE(changes.empty());
}

TEST_F(DockRows, EachStyleHasItsSourceAndFallsBackToTheProductsIcon) {
    const auto productURL = ns::URL::fileURL(product, true);
    const auto appsURL = ns::URL::fileURL(apps, true);
    using Kind = DockIconView::Source::Kind;
    EXPECT_EQ(DockIconRows::source(DockIcon::traditional, symbols).kind, Kind::picture);
    EXPECT_NE(DockIconRows::source(DockIcon::traditional, symbols).picture, nullptr);
    EXPECT_EQ(DockIconRows::source(DockIcon::native, symbols).url, appsURL);
    EXPECT_EQ(DockIconRows::source(DockIcon::corvane, symbols).url, productURL);

    // No bundle, no file, an unreadable file; no system launcher.
    const auto expectProduct = [&](const DockIconView::Source& s) {
        EXPECT_EQ(s.kind, Kind::app);
        EXPECT_EQ(s.url, productURL);
    };
    expectProduct(DockIconRows::source(DockIcon::traditional, nullptr));
    // The stream is a temporary that closes at the end of this statement, so the text is on disk
    // before source() looks. The same call gave a picture above, so an earlier result must not be
    // reused.
    std::ofstream(product + "/Contents/Resources/LaunchpadYosemite.icns", std::ios::trunc) << "not an icon";
    expectProduct(DockIconRows::source(DockIcon::traditional, symbols));
    fs::remove(product + "/Contents/Resources/LaunchpadYosemite.icns");
    expectProduct(DockIconRows::source(DockIcon::traditional, symbols));
    ns::Workspace::shared()->setURLForApplication(corvane::TileIconPictures::appsID, std::nullopt);
    expectProduct(DockIconRows::source(DockIcon::native, symbols));
}

TEST_F(DockRows, DarkFadesTheTwoDrawnPicturesAndLeavesTheReadyOne) {
    SettingsPanes::State state;
    state.keepsInDock = true;
    state.dockIcon = DockIcon::native;
    build(state);
    waitForPictures();
    // Taken before the change, so the ready-made picture can be shown to be the very same
    // afterwards.
    const auto classic = rows->icons()[0]->art()->contents();
    ASSERT_FALSE(classic.isEmpty());
    for (std::size_t i = 1; i < 3; ++i) {
        const auto& view = *rows->icons()[i];
        EXPECT_EQ(shownSurface(view), view.pictures().at(false));
        EXPECT_NE(view.pictures().at(true), view.pictures().at(false));
    }

    chooseAppearance(1);
    EXPECT_EQ(changes, (std::vector<std::string>{"darkDockIcon true"}));
    for (std::size_t i = 1; i < 3; ++i) {
        const auto& view = *rows->icons()[i];
        EXPECT_TRUE(view.isDark());
        EXPECT_EQ(shownSurface(view), view.pictures().at(true));
        const auto fade = view.art()->animation("variant");
        ASSERT_NE(fade, nullptr);
        EXPECT_DOUBLE_EQ(fade->duration(), 0.3);
    }
    const auto& ready = *rows->icons()[0];
    EXPECT_EQ(ready.art()->contents(), classic);
    EXPECT_EQ(ready.art()->animation("variant"), nullptr);
}

// Draws are counted from the baseline `asked`: one more for the light picture after the style
// change, then two more for both variants after the move, hence asked + 1 and asked + 3.
TEST_F(DockRows, AStyleChangeRedrawsTheLightPicturesAndAScaleChangeBoth) {
    ns::Screen::Description builtIn, external;
    external.displayID = 2;
    // The external display starts at x 1512 with a scale of 1, so moving the window to x 1700
    // later puts it there.
    external.frame = {1512, 0, 1920, 1080};
    external.backingScaleFactor = 1;
    external.safeAreaInsets = {};
    external.builtIn = false;
    ns::Screen::setScreens({builtIn, external});
    SettingsPanes::State state;
    state.keepsInDock = true;
    build(state);
    waitForPictures();
    auto& view = *rows->icons()[2];
    const auto dark = view.pictures().at(true), light = view.pictures().at(false);
    const int asked = view.drawsAsked();
    const long pixels = view.asked()->pixels;
    // Pictures are drawn in device pixels: a view 60 points wide would ask for 120 at scale 2, and
    // for 60 after the move to scale 1.
    EXPECT_EQ(pixels, std::lround(view.bounds().size.width * 2));
    EXPECT_EQ(long(light->width()), pixels);

    // Nothing changed: nothing drawn.
    view.viewDidChangeEffectiveAppearance();
    EXPECT_EQ(view.drawsAsked(), asked);

    skylight::IconAppearance tinted;
    tinted.theme = 6;
    skylight::setCurrentIconAppearance(tinted);
    skylight::postIconAppearanceChange();
    // Waiting for the light picture works only if the old one leaves the map when the redraw is
    // asked for; were it kept, the wait could end early and the comparison below would find the
    // old surface.
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return view.drawsAsked() > asked && view.pictures().contains(false); }, 30));
    EXPECT_EQ(view.drawsAsked(), asked + 1);
    EXPECT_EQ(view.pictures().at(true), dark);
    EXPECT_NE(view.pictures().at(false), light);

    window->setFrameOrigin({1700, 200});
    waitForPictures();
    EXPECT_EQ(view.drawsAsked(), asked + 3);
    EXPECT_EQ(view.asked()->pixels, std::lround(view.bounds().size.width));
    EXPECT_EQ(long(view.pictures().at(true)->width()), view.asked()->pixels);
    EXPECT_NE(view.pictures().at(true), dark);
}

TEST_F(DockRows, ReleasingTheRowsEndsTheirStyleObservations) {
    const auto center = skylight::coordinatedCenter();
    const std::size_t before = center->observerCount();
    // The returned pointer is dropped here, leaving the member as the test's only hold on the rows
    // object.
    build({});
    // A build adds one observer in all, not one for each icon view.
    EXPECT_EQ(center->observerCount(), before + 1);
    // The content view holds the rows as subviews, so resetting the member alone would leave them
    // alive.
    for (const auto& row : rows->rows()) row->removeFromSuperview();
    rows.reset();
    EXPECT_EQ(center->observerCount(), before);
}

} // namespace
