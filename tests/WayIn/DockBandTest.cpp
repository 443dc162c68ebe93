/*
 * Works out how thick the Dock's strip is and on which edge, then checks what the launcher layout
 * does with it. The geometry cases pass rectangles straight in, while the fixture's cases install
 * made-up screens, write Dock preferences under a temporary home and ask again through the screen
 * objects. A Dock visible on a screen gives the band directly, and the preferences give an
 * estimate when no screen shows one. Screens, HOME and the defaults store are shared by the whole
 * process, so the fixture puts them back after a case.
 */
#include "WayIn/DockBand.h"

#include "AppKit/Screen.h"
#include "Foundation/Preferences.h"
#include "Foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using corvane::DockBand;
using corvane::LaunchpadLayout;
using Side = LaunchpadLayout::DockSide;
using Band = std::optional<DockBand>;

// A fresh home (so the Dock's preferences start empty) and the default screens afterwards.
class DockBandOnScreens : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the trailing XXXXXX in place, so the pattern has to be a writable
        // buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-dockband-XXXXXX").string();
        home_ = mkdtemp(pattern.data());
        // Copied before setenv, which may invalidate the pointer getenv returned.
        if (const char* old = std::getenv("HOME")) oldHome_ = old;
        setenv("HOME", home_.c_str(), 1);
        // Reset only after HOME has changed, so that the store does not stay tied to the previous
        // home.
        ns::UserDefaults::resetForTesting();
    }
    void TearDown() override {
        ns::Screen::resetToDefault();
        setenv("HOME", oldHome_.c_str(), 1);
        ns::UserDefaults::resetForTesting();
        // The error_code overload keeps a failed clean-up from throwing out of TearDown.
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
    }
    // Passing no value stands for a key that is not stored. The assertion leaves only this helper
    // when it fails; the calling test goes on.
    static void dock(const char* key, std::optional<ns::Value> value) {
        ASSERT_TRUE(cf::Preferences::setAppValue(key, std::move(value), "com.apple.dock"));
    }
    static ns::Screen::Description screen(std::uint32_t id, cg::Rect frame, double dockHeight) {
        ns::Screen::Description d;
        d.displayID = id;
        d.frame = frame;
        // A height of 0 describes a screen on which no Dock shows.
        d.dockHeight = dockHeight;
        d.safeAreaInsets = {};
        return d;
    }

private:
    std::string home_;
    std::string oldHome_;
};

TEST(DockBand, DetectsTheEdgeFromTheVisibleFrame) {
    // The origin is away from zero so that mixing up coordinates and insets gives a wrong band.
    const cg::Rect frame{100, 50, 1000, 800};
    // Visible frame from the insets of each edge (the top inset is the menu bar).
    auto visible = [&](double bottom, double left, double right, double top = 24) {
        // For visible(70, 0, 0) the bottom edge is 50 + 70 = 120 and the height 800 - 70 - 24 =
        // 706, so the inset below is 70 and the one above 24.
        return cg::Rect(frame.minX() + left, frame.minY() + bottom, frame.width() - left - right,
                        frame.height() - bottom - top);
    };
    struct Case {
        const char* what;
        cg::Rect visible;
        Band band;
    };
    // The widest of the three insets wins; on a tie bottom goes before left and left before right.
    // The limit of 8 applies before rounding: 7.9 is rejected although it would round up to 8,
    // while 63.2 passes and becomes 64.
    const std::vector<Case> cases = {
        {"bottom Dock", visible(70, 0, 0), DockBand{70, Side::bottom}},
        {"left Dock", visible(0, 76, 0), DockBand{76, Side::left}},
        {"right Dock", visible(0, 0, 60), DockBand{60, Side::right}},
        {"5 points at the bottom is not a Dock", visible(5, 0, 0), std::nullopt},
        {"just under 8", visible(7.9, 7.9, 7.9), std::nullopt},
        {"exactly 8", visible(8, 0, 0), DockBand{8, Side::bottom}},
        {"menu bar only", visible(0, 0, 0, 37), std::nullopt},
        {"nothing at all", frame, std::nullopt},
        {"bottom and left tie: bottom", visible(40, 40, 0), DockBand{40, Side::bottom}},
        {"bottom, left and right tie: bottom", visible(40, 40, 40), DockBand{40, Side::bottom}},
        {"left and right tie without bottom: left", visible(0, 40, 40), DockBand{40, Side::left}},
        {"left wider than bottom", visible(40, 41, 0), DockBand{41, Side::left}},
        {"right wider than left", visible(0, 30, 31), DockBand{31, Side::right}},
        {"small bottom beside a right Dock", visible(5, 0, 50), DockBand{50, Side::right}},
        {"fractions round up", visible(63.2, 0, 0), DockBand{64, Side::bottom}},
        {"fractions round up on the right", visible(0, 0, 70.01), DockBand{71, Side::right}},
    };
    for (const auto& c : cases) EXPECT_EQ(DockBand::detect(frame, c.visible), c.band) << c.what;
}

TEST(DockBand, RectanglesSitOnTheirEdge) {
    const cg::Rect frame{-1920, 100, 1920, 1080};
    EXPECT_EQ((DockBand{70, Side::bottom}).rect(frame), cg::Rect(-1920, 100, 1920, 70));
    EXPECT_EQ((DockBand{76, Side::left}).rect(frame), cg::Rect(-1920, 100, 76, 1080));
    // The right edge of this frame is -1920 + 1920 = 0, so a band of 76 starts at -76. Side bands
    // run the full height of the frame, menu bar included.
    EXPECT_EQ((DockBand{76, Side::right}).rect(frame), cg::Rect(-76, 100, 76, 1080));
}

TEST_F(DockBandOnScreens, TheDockScreenHasTheBandAndOthersNone) {
    ns::Screen::setScreens({screen(1, {0, 0, 1512, 982}, 70), screen(2, {1512, 0, 1920, 1080}, 0)});
    const auto list = ns::Screen::screens();
    EXPECT_EQ(DockBand::detect(*list[0]), Band(DockBand{70, Side::bottom}));
    EXPECT_EQ(DockBand::detect(*list[1]), std::nullopt);
    EXPECT_EQ(DockBand::forScreen(*list[0]), Band(DockBand{70, Side::bottom}));
    // The Dock is on another screen: nothing to leave free here, even with preferences.
    dock("tilesize", ns::Value(64));
    EXPECT_EQ(DockBand::forScreen(*list[1]), std::nullopt);
}

TEST_F(DockBandOnScreens, HiddenDocksAreEstimatedFromThePreferences) {
    // Neither screen shows a Dock, which is what lets forScreen fall back to the preferences.
    ns::Screen::setScreens({screen(1, {0, 0, 1512, 982}, 0), screen(2, {1512, 0, 1920, 1080}, 0)});
    struct Case {
        const char* what;
        std::optional<ns::Value> tilesize;
        std::optional<ns::Value> orientation;
        DockBand band;
    };
    // The estimate is the tile size held to 16 to 128, plus 12, rounded up: 200 becomes 128 and
    // gives 140, 12 becomes 16 and gives 28, and 63.2 gives 75.2 and so 76. Unusable values fall
    // back to a tile of 48 (48 + 12 = 60) or to the bottom edge.
    const std::vector<Case> cases = {
        {"nothing stored", std::nullopt, std::nullopt, {60, Side::bottom}},
        {"64 on the left", ns::Value(64), ns::Value("left"), {76, Side::left}},
        {"200 is held to 128", ns::Value(200), ns::Value("left"), {140, Side::left}},
        {"12 is the smallest Dock", ns::Value(12), std::nullopt, {28, Side::bottom}},
        {"16 too", ns::Value(16), ns::Value("right"), {28, Side::right}},
        {"17 grows", ns::Value(17), std::nullopt, {29, Side::bottom}},
        {"a fraction rounds up", ns::Value(63.2), std::nullopt, {76, Side::bottom}},
        {"top is not an edge the Dock keeps", ns::Value(64), ns::Value("top"), {76, Side::bottom}},
        {"orientation is case-sensitive", ns::Value(64), ns::Value("Left"), {76, Side::bottom}},
        {"orientation not a string", ns::Value(64), ns::Value(1), {76, Side::bottom}},
        {"tile size as text is not a number", ns::Value("64"), std::nullopt, {60, Side::bottom}},
        {"tile size as a flag is not a number", ns::Value(true), std::nullopt, {60, Side::bottom}},
    };
    const auto list = ns::Screen::screens();
    for (const auto& c : cases) {
        // Both keys are written on every pass, even with no value, so that nothing carries over
        // from the previous row.
        dock("tilesize", c.tilesize);
        dock("orientation", c.orientation);
        EXPECT_EQ(DockBand::fromDockPreferences(), c.band) << c.what;
        // Asked of the second screen, to show that the estimate is not kept for the first.
        EXPECT_EQ(DockBand::forScreen(*list[1]), Band(c.band)) << c.what;
    }
}

TEST_F(DockBandOnScreens, TileSizeIsTheStoredNumber) {
    struct Case {
        std::optional<ns::Value> stored;
        double size;
    };
    // The size comes back neither rounded nor held to limits; 36.5 stays 36.5. NaN has to be
    // replaced by 48 because it compares false with every limit and would spoil later sums.
    const std::vector<Case> cases = {
        {std::nullopt, 48}, {ns::Value(64), 64}, {ns::Value(36.5), 36.5}, {ns::Value("64"), 48},
        {ns::Value(false), 48}, {ns::Value(std::nan("")), 48}, {ns::Value(ns::Value::Array{}), 48},
    };
    for (const auto& c : cases) {
        dock("tilesize", c.stored);
        EXPECT_EQ(DockBand::tileSize(), c.size) << (c.stored ? c.stored->description() : "none");
    }
}

TEST_F(DockBandOnScreens, LayoutLeavesTheBandAndTheMenuBarFree) {
    // The first screen's menu bar is the status bar's thickness (24); the second has a notch
    // of 38 and a 30-point menu bar; the third a 37-point strip above its visible frame.
    auto notched = screen(2, {1512, 0, 1728, 1117}, 0);
    notched.safeAreaInsets = {38, 0, 0, 0};
    notched.menuBarHeight = 30;
    auto tallBar = screen(3, {-1000, 0, 1000, 800}, 0);
    tallBar.menuBarHeight = 37;
    // With no strip above its visible frame and no notch, this screen is left with the status
    // bar's thickness.
    auto bare = screen(4, {0, 982, 800, 600}, 0);
    bare.menuBarHeight = 0;
    ns::Screen::setScreens({screen(1, {0, 0, 1512, 982}, 70), notched, tallBar, bare});
    const auto list = ns::Screen::screens();

    struct Case {
        const char* what;
        std::size_t screen;
        Band band;
        double notch, menuBar;
    };
    // The bands are handed in, not detected: the notched screen shows no Dock and still gets 76 on
    // the left. The menu bar height is the largest of notch, strip and status bar, so the second
    // screen gives max(38, 30, 24) = 38.
    const std::vector<Case> cases = {
        {"bottom band on the main screen", 0, DockBand{70, Side::bottom}, 0, 24},
        {"notch is the largest", 1, DockBand{76, Side::left}, 38, 38},
        {"strip above the visible frame", 2, std::nullopt, 0, 37},
        {"status bar when nothing else", 3, DockBand{60, Side::right}, 0, 24},
    };
    for (const auto& c : cases) {
        const auto& s = *list[c.screen];
        // An absent band has to come out as thickness 0 at the bottom.
        const LaunchpadLayout expected(s.frame().size, std::nullopt, std::nullopt, c.band ? c.band->thickness : 0,
                                       c.band ? c.band->side : Side::bottom, c.notch, c.menuBar, 25, true, 0.82);
        EXPECT_EQ(DockBand::layout(s, c.band, 25, true, 0.82), expected) << c.what;
        // This overload takes the large-icon flag before the field height, the reverse of the one
        // above. Flags and numbers convert silently, so a swapped pair can still compile.
        EXPECT_EQ(DockBand::layout(s, c.band ? c.band->thickness : 0,
                                   c.band ? std::optional<Side>(c.band->side) : std::nullopt, true, 25, 0.82),
                  expected)
            << c.what;
    }
    // This screen shows a Dock of 70, yet passing no band gives 0: the argument decides, not the
    // screen.
    const auto plain = DockBand::layout(*list[0], std::nullopt, 25, false, 1);
    EXPECT_EQ(plain.dockBand, 0);
    EXPECT_EQ(plain.dockSide, Side::bottom);
    EXPECT_EQ(plain.fieldHeight, 25);
    EXPECT_FALSE(plain.largeIcons);
}

} // namespace
