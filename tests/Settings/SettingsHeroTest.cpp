/*
 * Checks the hero: a picture, a title, text lines and optional buttons, where a changed line can
 * roll letter by letter from old text to new. Each test starts from two lines set without
 * animation, then calls update(), whose last argument says whether a roll is allowed. During a
 * roll the letters are on the stage and the label holds the new text at alpha 0; stepping the
 * clock past the end brings it back. Height and layout tests rebuild the expected numbers from the
 * spacing and the measured labels.
 */
#include "SettingsFixture.h"

#include "Settings/SettingsHero.h"

#include "Platform/DisplayOptions.h"

#include <gtest/gtest.h>

namespace {

using corvane::SettingsHero;

class SettingsHeroTest : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        picture = std::make_shared<ns::View>(cg::Rect{});
        hero = SettingsHero::make(picture, {64, 64}, spacing, 20);
        hero->setFrame({0, 0, 400, 240});
        content->addSubview(hero);
        hero->update("Corvane", {{"Version 2.1"}, {"Build 7"}}, {}, false);
        hero->layoutSubtreeIfNeeded();
    }
    void TearDown() override {
        corvane::DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }
    // The stage may be absent, or present with no letters after a roll; both count as 0.
    std::size_t rollingLetters() const { return hero->stage() ? hero->stage()->letters().size() : 0; }
    double alpha(std::size_t line) const { return hero->lines()[line]->alphaValue(); }

    const SettingsHero::Spacing spacing{10, 8, 4, 12, 6};
    std::shared_ptr<ns::View> picture;
    std::shared_ptr<SettingsHero> hero;
};

TEST_F(SettingsHeroTest, AChangedOneLineTextRollsAndSettlesAfterTheRoll) {
    const auto label = hero->lines()[0];
    hero->update("Corvane", {{"Version 2.2"}, {"Build 7"}}, {}, true);
    // The label is reused, not replaced, and takes the new text before the roll ends.
    EXPECT_EQ(hero->lines()[0], label);
    EXPECT_EQ(label->stringValue(), "Version 2.2");
    EXPECT_EQ(rollingLetters(), 12u);  // ten kept, one leaving, one arriving
    EXPECT_DOUBLE_EQ(alpha(0), 0);
    ASSERT_TRUE(hero->stage());
    EXPECT_EQ(hero->subviews().back(), hero->stage());
    EXPECT_TRUE(hero->stage()->allowsVibrancy());

    clock.advance(2);
    EXPECT_EQ(rollingLetters(), 0u);
    EXPECT_DOUBLE_EQ(alpha(0), 1);
}

TEST_F(SettingsHeroTest, OnlyTheFirstChangedLineRolls) {
    hero->update("Corvane", {{"Version 2.2"}, {"Build 8"}}, {}, true);
    EXPECT_DOUBLE_EQ(alpha(0), 0);
    EXPECT_DOUBLE_EQ(alpha(1), 1);
    EXPECT_EQ(hero->lines()[1]->stringValue(), "Build 8");
    // Had the second line rolled too, its six kept characters, one leaving and one arriving would
    // make this 20.
    EXPECT_EQ(rollingLetters(), 12u);  // ten kept, one leaving, one arriving
}

TEST_F(SettingsHeroTest, SwapsWithoutARollWhenRollingDoesNotFit) {
    struct Case {
        const char* name;
        std::vector<SettingsHero::Line> lines;
        bool reduceMotion;
    };
    const std::string wraps = "An update is available. You have version 2.1, and this sentence is far too long for one line.";
    const std::vector<Case> cases{
        {"a different number of lines", {{"Version 2.2"}}, false},
        {"reduce motion", {{"Version 2.2"}, {"Build 7"}}, true},
        {"a line that wraps", {{wraps}, {"Build 7"}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hero->update("Corvane", {{"Version 2.1"}, {"Build 7"}}, {}, false);
        // Covers only the update under test. That update is passed true, so declining to roll is
        // the hero's own choice.
        corvane::DisplayOptions::standIn(corvane::DisplayOptions{.reduceMotion = c.reduceMotion});
        hero->update("Corvane", c.lines, {}, true);
        corvane::DisplayOptions::standIn(std::nullopt);
        EXPECT_EQ(rollingLetters(), 0u);
        ASSERT_EQ(hero->lines().size(), c.lines.size());
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            EXPECT_EQ(hero->lines()[i]->stringValue(), c.lines[i].text);
            EXPECT_DOUBLE_EQ(alpha(i), 1);
        }
    }
}

TEST_F(SettingsHeroTest, AnUpdateDuringARollStopsItFirst) {
    hero->update("Corvane", {{"Version 2.2"}, {"Build 7"}}, {}, true);
    ASSERT_GT(rollingLetters(), 0u);
    // The text is the same as before; the call without animation still has to end the roll.
    hero->update("Corvane", {{"Version 2.2"}, {"Build 7"}}, {}, false);
    EXPECT_EQ(rollingLetters(), 0u);
    EXPECT_FALSE(hero->stage()->words());
    EXPECT_DOUBLE_EQ(alpha(0), 1);

    // The older roll's end, arriving after a newer roll began, leaves the newer one running.
    hero->update("Corvane", {{"Version 2.3"}, {"Build 7"}}, {}, true);
    clock.advance(0.3);
    hero->update("Corvane", {{"Version 2.4"}, {"Build 7"}}, {}, true);
    ASSERT_GT(rollingLetters(), 0u);
    // Now 0.8 after the first roll began but 0.5 into the second. If the first one's end reached
    // the label, its alpha would be 1 again.
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(alpha(0), 0);
}

TEST_F(SettingsHeroTest, HeightCountsTheFootAndTheButtonGapOnlyWithButtons) {
    const double bare = hero->height(400);
    hero->update("Corvane", {{"Version 2.1"}, {"Build 7"}}, {}, false);
    // Both lines are short enough not to wrap at 100, so the narrower width gives the same height.
    EXPECT_DOUBLE_EQ(hero->height(100), bare);
    const double title = hero->title()->fittingSize().height;
    const double line0 = hero->lines()[0]->fittingSize().height;
    const double line1 = hero->lines()[1]->fittingSize().height;
    EXPECT_DOUBLE_EQ(bare, std::ceil(6 + 10 + 64 + 8 + title + line0 + 4 + line1 + 4));

    auto button = std::make_shared<ns::View>(cg::Rect{0, 0, 90, 30});
    struct Sized : ns::View {
        using ns::View::View;
        // The buttons' frames start empty, so the hero has to size them from this.
        cg::Size intrinsicContentSize() const override { return {90, 30}; }
    };
    auto a = std::make_shared<Sized>(cg::Rect{});
    auto b = std::make_shared<Sized>(cg::Rect{});
    hero->update("Corvane", {{"Version 2.1"}, {"Build 7"}}, {a, b}, false);
    // bare is already rounded up, so the buttons add exactly 12 + 30 = 42.
    EXPECT_DOUBLE_EQ(hero->height(400), std::ceil(bare + 12 + 30));
    hero->layoutSubtreeIfNeeded();
    // Two buttons and the gap make 90 + 8 + 90 = 188, so the row starts at 106.
    EXPECT_DOUBLE_EQ(a->frame().minX(), std::round((400 - 188) / 2.0));
    EXPECT_DOUBLE_EQ(b->frame().minX() - a->frame().maxX(), 8);
    EXPECT_DOUBLE_EQ(a->frame().minY(), hero->lines()[1]->frame().maxY() + 12);

    // A button dropped from the list leaves the hero.
    hero->update("Corvane", {{"Version 2.1"}, {"Build 7"}}, {b}, false);
    EXPECT_FALSE(a->superview());
    EXPECT_TRUE(b->superview());
}

TEST_F(SettingsHeroTest, ALongLineWrapsAtThreeHundredPointsInAWiderHero) {
    const std::string text = "Corvane keeps your apps in pages and folders, opens with a pinch, a corner or a key, "
                             "and checks for updates by itself.";
    // What the line measures when wrapped at a given width, with the hero's own font.
    const auto wrappedAt = [&](cg::Float width) {
        // The probe must match the hero's line in font and break mode, or the sizes compared below
        // would differ for reasons other than the width.
        auto probe = ns::TextField::wrappingLabel(text);
        probe->setFont(hero->lines()[0]->font());
        probe->setLineBreakMode(ct::LineBreakMode::byWordWrapping);
        probe->setPreferredMaxLayoutWidth(width);
        return probe->fittingSize();
    };
    const cg::Size at300 = wrappedAt(300);
    ASSERT_NE(wrappedAt(280), at300);  // the text tells the widths apart
    ASSERT_NE(wrappedAt(320), at300);
    // At 10000 the text fits on a single line, so this asks for at least two lines, with a point
    // to spare for rounding.
    ASSERT_GT(at300.height, 2 * wrappedAt(10000).height - 1);

    hero->update("Corvane", {{text}, {"Build 7"}}, {}, false);
    const double title = hero->title()->fittingSize().height;
    const double build = hero->lines()[1]->fittingSize().height;
    EXPECT_DOUBLE_EQ(hero->height(400), std::ceil(6 + 10 + 64 + 8 + title + at300.height + 4 + build + 4));
    hero->layoutSubtreeIfNeeded();
    const cg::Rect line = hero->lines()[0]->frame();
    EXPECT_EQ(line.size, at300);
    // Centred by its measured width, which may be less than the 300 allowed.
    EXPECT_DOUBLE_EQ(line.minX(), std::round((400 - at300.width) / 2));
}

TEST_F(SettingsHeroTest, TheSamePictureWithANewSizeChangesNothing) {
    hero->setPicture(picture, {10, 10}, {});
    // The same view was passed, so the new size and spacing are ignored together.
    EXPECT_EQ(hero->pictureSize(), (cg::Size{64, 64}));
    EXPECT_EQ(hero->spacing(), spacing);

    auto other = std::make_shared<ns::View>(cg::Rect{});
    hero->setPicture(other, {32, 32}, {});
    EXPECT_FALSE(picture->superview());
    EXPECT_EQ(other->superview(), hero);
    hero->layoutSubtreeIfNeeded();
    // (400 - 32) / 2 = 184, and y is 0 because the empty spacing leaves nothing above the picture.
    EXPECT_EQ(other->frame(), (cg::Rect{184, 0, 32, 32}));
}

} // namespace
