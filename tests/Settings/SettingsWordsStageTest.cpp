/*
 * Checks how a stage turns one line of text into another by rolling its letters, and how it
 * settles back to a single still picture. roll() fills letters() with one layer per letter, hides
 * rest() and returns the time the movement takes. show() goes the other way: it empties letters()
 * and puts the whole line in rest(), or hides it for nullopt. Lines come from words() at scale 2,
 * so a size in pixels is twice its size in points. The switch that makes surfaces fail is static
 * and outlives a test unless it is turned off.
 */
#include "SettingsFixture.h"

#include "Settings/SettingsWordsStage.h"

#include "Platform/LetterRoll.h"
#include "Platform/SurfaceBitmap.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using corvane::SettingsWordsStage;
namespace LetterRoll = corvane::LetterRoll;

class SettingsWordsStageTest : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        stage = SettingsWordsStage::make();
        stage->setFrame({0, 0, 300, 40});
        content->addSubview(stage);
    }
    void TearDown() override {
        // Turned off here and not in the test that sets it, so a failed ASSERT that leaves the
        // test early cannot make later tests run without surfaces.
        io::Surface::setCreationFailsForTesting(false);
        SettingsTest::TearDown();
    }

    // Font, colour, appearance and scale are the same for each line, so two lines from here differ
    // only in text and origin. That lets a test blame one of those two for what the roll does.
    static SettingsWordsStage::Words words(std::string text, cg::Point origin = {10, 5}) {
        SettingsWordsStage::Words w;
        w.text = std::move(text);
        w.font = ns::Font::systemFont(13);
        w.color = ns::Color::labelColor();
        w.origin = origin;
        w.appearance = ns::Appearance::aqua();
        w.scale = 2;
        return w;
    }
    // How many of the stage's letters carry an animation under the key.
    int lettersWith(const std::string& key) const {
        // Counts letters, not animations: a letter adds one however many other keys it carries.
        return int(std::count_if(stage->letters().begin(), stage->letters().end(), [&](const auto& letter) {
            const auto keys = letter->animationKeys();
            return std::find(keys.begin(), keys.end(), key) != keys.end();
        }));
    }
    static double slideTime() { return LetterRoll::spring("x", LetterRoll::fadeSpring)->duration(); }

    std::shared_ptr<SettingsWordsStage> stage;
};

TEST_F(SettingsWordsStageTest, RollingBetweenStatusTitlesKeepsTheEllipsisAndStaggersTheRest) {
    // The first text has 21 characters and the second 12, and they share only the closing
    // ellipsis. That leaves 1 letter that slides, 20 that leave and 11 that arrive: 32 layers, of
    // which 31 rise and fade.
    const double time = stage->roll(words("Checking for Updates…"), words("Downloading…"));

    EXPECT_FALSE(stage->words());
    EXPECT_TRUE(stage->rest()->isHidden());
    ASSERT_EQ(stage->letters().size(), 1u + 20u + 11u);
    EXPECT_EQ(lettersWith("letterRoll.slide"), 1);
    EXPECT_EQ(lettersWith("letterRoll.rise"), 31);
    EXPECT_EQ(lettersWith("letterRoll.opacity"), 31);
    // Added kept first, then leaving, then arriving; leaving ones end invisible.
    int invisible = 0;
    for (const auto& letter : stage->letters()) invisible += letter->opacity() == 0;
    EXPECT_EQ(invisible, 20);
    // Index 0 is the kept ellipsis, so index 1 is the first leaving letter and the last layer is
    // an arriving one.
    EXPECT_FLOAT_EQ(stage->letters()[1]->opacity(), 0);
    EXPECT_FLOAT_EQ(stage->letters().back()->opacity(), 1);

    const double stagger = LetterRoll::spread + LetterRoll::spring("x", LetterRoll::riseSpring)->duration();
    EXPECT_NEAR(LetterRoll::duration({20, 11}), stagger, 1e-9);
    // Slide and stagger run side by side, so the roll lasts as long as the longer of the two, not
    // their sum.
    EXPECT_NEAR(time, std::max(stagger, slideTime()), 1e-9);
}

TEST_F(SettingsWordsStageTest, TheSameTextElsewhereOnlySlides) {
    // All 11 characters match, the space included, so nothing rises and only the 30-point shift in
    // x is animated.
    const double time = stage->roll(words("Restart Now", {10, 5}), words("Restart Now", {40, 5}));

    ASSERT_EQ(stage->letters().size(), 11u);
    EXPECT_EQ(lettersWith("letterRoll.slide"), 11);
    EXPECT_EQ(lettersWith("letterRoll.rise"), 0);
    EXPECT_NEAR(time, std::max(slideTime(), LetterRoll::duration({0, 0})), 1e-9);
}

TEST_F(SettingsWordsStageTest, TextsWithNothingInCommonLeaveAndArriveWhole) {
    // Three letters leave and four arrive, which gives 7 layers and no slide.
    stage->roll(words("abc"), words("xyzw"));
    EXPECT_EQ(stage->letters().size(), 7u);
    EXPECT_EQ(lettersWith("letterRoll.slide"), 0);
    EXPECT_EQ(lettersWith("letterRoll.rise"), 7);
}

TEST_F(SettingsWordsStageTest, APictureThatCannotBeMadeShowsNothing) {
    // A picture is put up first, so the checks below prove that the failed roll took it down and
    // not that it was never there.
    stage->show(words("Restart Now"));
    ASSERT_FALSE(stage->rest()->isHidden());

    io::Surface::setCreationFailsForTesting(true);
    EXPECT_EQ(stage->roll(words("Restart Now"), words("Downloading…")), 0);
    EXPECT_TRUE(stage->letters().empty());
    EXPECT_TRUE(stage->rest()->isHidden());
    // One sublayer is also what a settled stage has, so the failed roll left no letter layers
    // behind.
    EXPECT_TRUE(stage->layer()->sublayers().size() == 1);

    stage->show(words("Restart Now"));
    EXPECT_TRUE(stage->rest()->isHidden());
}

TEST_F(SettingsWordsStageTest, ShowingALineSettlesTheRollAndNilClearsIt) {
    stage->roll(words("Checking…"), words("Downloading…"));
    ASSERT_FALSE(stage->letters().empty());

    const auto line = words("Downloading…", {12, 7});
    stage->show(line);
    EXPECT_TRUE(stage->letters().empty());
    EXPECT_EQ(stage->layer()->sublayers().size(), 1u);
    ASSERT_FALSE(stage->rest()->isHidden());
    // The picture is measured in pixels, so both sides are halved to get the frame in points; the
    // origin is already in points.
    const auto size = line.pixelSize();
    EXPECT_EQ(stage->rest()->frame(), (cg::Rect{12, 7, size.width / 2.0, size.height / 2.0}));
    EXPECT_DOUBLE_EQ(stage->rest()->contentsScale(), 2);
    EXPECT_EQ(stage->words()->text, "Downloading…");

    stage->show(std::nullopt);
    EXPECT_TRUE(stage->rest()->isHidden());
    EXPECT_FALSE(stage->words());
}

TEST_F(SettingsWordsStageTest, ADrawnPictureIsSlicedExactlyAtItsTextEdges) {
    // 120 by 30 pixels at scale 2 is a picture of 60 by 15 points, which is where the height of 15
    // in the frames below comes from.
    auto pair = corvane::SurfaceBitmap::make(120, 30, cg::ColorSpace::sRGB());
    ASSERT_TRUE(pair);
    corvane::SurfaceBitmap::finish(pair->surface, pair->context, cg::ColorSpace::sRGB());

    auto line = words("Wax");
    line.drawn = pair->surface;
    line.textX = 4;
    // Three letters have two inner edges; the outer limits are the picture's own, 0 and 120.
    const auto edges = line.letterEdges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_GT(edges[0], 8);  // past the 4-point margin at scale 2
    const auto layers = SettingsWordsStage::letterLayers(line);
    ASSERT_EQ(layers.size(), 3u);
    const std::vector<double> starts{0, double(edges[0]), double(edges[1])};
    const std::vector<double> ends{double(edges[0]), double(edges[1]), 120};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // contentsRect is a fraction of the picture while the frame is in points. An edge at pixel
        // 30 would give a first slice of 30 / 120 = 0.25 of the width and a frame 15 points wide.
        // Each slice starts where the one before ended, so no pixel is lost or shown twice.
        EXPECT_EQ(layers[i]->contentsRect(), (cg::Rect{starts[i] / 120, 0, (ends[i] - starts[i]) / 120, 1}));
        EXPECT_EQ(layers[i]->frame(), (cg::Rect{10 + starts[i] / 2, 5, (ends[i] - starts[i]) / 2, 15}));
    }

    // Edges past the picture clamp to it: slices go empty, never negative.
    line.textX = 500;
    for (const auto& layer : SettingsWordsStage::letterLayers(line)) {
        EXPECT_GE(layer->frame().size.width, 0);
        EXPECT_GE(layer->contentsRect().size.width, 0);
    }
    line.textX = -500;
    for (const auto& layer : SettingsWordsStage::letterLayers(line)) EXPECT_GE(layer->frame().size.width, 0);
}

TEST_F(SettingsWordsStageTest, RenderingGivesAPictureOfTheBoundsAndNilWhenEmpty) {
    auto view = std::make_shared<settingstest::FlippedView>(cg::Rect{0, 0, 30.5, 10});
    content->addSubview(view);
    // 30.5 points at scale 2 are 61 pixels, so a half point survives. A view with either side at 0
    // gives no surface.
    const auto surface = SettingsWordsStage::render(*view, 2);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->width(), 61u);
    EXPECT_EQ(surface->height(), 20u);

    view->setFrame({0, 0, 0, 10});
    EXPECT_FALSE(SettingsWordsStage::render(*view, 2));
    view->setFrame({0, 0, 10, 0});
    EXPECT_FALSE(SettingsWordsStage::render(*view, 2));
}

TEST_F(SettingsWordsStageTest, ClicksPassThroughAndOnlyTheOwnerMakesItVibrant) {
    EXPECT_EQ(stage->hitTest({20, 20}), nullptr);
    EXPECT_FALSE(stage->allowsVibrancy());
    stage->setVibrant(true);
    EXPECT_TRUE(stage->allowsVibrancy());
    EXPECT_FALSE(stage->isAccessibilityElement());
}

} // namespace
