/*
 * Pins down which faces the system font calls resolve to, the metrics those faces report, and
 * their glyph outlines. Expected names and numbers are those of Inter, Inter Display and DejaVu
 * Sans Mono, so these fonts have to be available to the code under test. Widths are measured by
 * laying out a ct::Line, which brings digit spacing into the result. The last test repeats font
 * lookup, layout and outline access on several threads and compares with a width taken beforehand.
 */
#include "CoreText/CoreText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

TEST(Font, SystemFontIsInterInEveryNamedWeight) {
    struct Case {
        double weight;
        const char* postScriptName;
    };
    // Some names differ between the two sides: ultraLight maps to ExtraLight and heavy to
    // ExtraBold. The last two weights lie between named ones and must still settle on one named
    // face: 0.1 gives Regular and 0.27 gives SemiBold.
    const std::vector<Case> cases = {
        {ct::fontweight::ultraLight, "Inter-ExtraLight"}, {ct::fontweight::thin, "Inter-Thin"},
        {ct::fontweight::light, "Inter-Light"},           {ct::fontweight::regular, "Inter-Regular"},
        {ct::fontweight::medium, "Inter-Medium"},         {ct::fontweight::semibold, "Inter-SemiBold"},
        {ct::fontweight::bold, "Inter-Bold"},             {ct::fontweight::heavy, "Inter-ExtraBold"},
        {ct::fontweight::black, "Inter-Black"},           {0.1, "Inter-Regular"},
        {0.27, "Inter-SemiBold"},
    };
    for (const auto& c : cases) {
        auto font = ct::Font::systemFont(13, c.weight);
        ASSERT_TRUE(font) << c.weight;
        EXPECT_EQ(font->familyName(), "Inter");
        EXPECT_EQ(font->postScriptName(), c.postScriptName) << c.weight;
    }
}

TEST(Font, MetricsScaleWithSizeAndAreSane) {
    auto f13 = ct::Font::systemFont(13);
    auto f20 = ct::Font::systemFont(20);
    ASSERT_TRUE(f13);
    ASSERT_TRUE(f20);
    // Below 20 points the text design, from 20 up the display design, as on the platform.
    EXPECT_EQ(f13->familyName(), "Inter");
    EXPECT_EQ(ct::Font::systemFont(19.9)->familyName(), "Inter");
    EXPECT_EQ(f20->familyName(), "Inter Display");
    EXPECT_EQ(ct::Font::monospacedDigitSystemFont(28)->familyName(), "Inter Display");
    // Sizes on both sides of 20 are tried, each scaled from a base of its own design. Size 19 is
    // compared with the 13 point font times 19/13, and size 40 with the 20 point font times 2.
    // Mixing the designs would compare different faces.
    for (double size : {9.0, 13.0, 19.0, 20.0, 25.0, 40.0}) {
        auto f = ct::Font::systemFont(size);
        const auto& base = size < 20 ? f13 : f20;
        const double baseSize = size < 20 ? 13 : 20;
        EXPECT_DOUBLE_EQ(f->pointSize(), size);
        EXPECT_NEAR(f->ascent(), base->ascent() * size / baseSize, 1e-9);
        EXPECT_NEAR(f->descent(), base->descent() * size / baseSize, 1e-9);
        // These bounds catch swapped metrics or a wrong sign. Descent is reported as a positive
        // distance below the baseline.
        EXPECT_GT(f->ascent(), f->capHeight());
        EXPECT_GT(f->capHeight(), f->xHeight());
        EXPECT_GT(f->xHeight(), 0.4 * size);
        EXPECT_GT(f->descent(), 0.15 * size);
        EXPECT_LT(f->descent(), 0.35 * size);
        EXPECT_GE(f->leading(), 0);
    }
    // Inter's own numbers (2816 units per em), so the same on every machine.
    EXPECT_EQ(f13->unitsPerEm(), 2816u);
    // Font units times size over units per em: 2728 * 13 / 2816 = 12.59375 points.
    EXPECT_DOUBLE_EQ(f13->ascent(), 2728.0 * 13 / 2816);
    EXPECT_DOUBLE_EQ(f13->descent(), 680.0 * 13 / 2816);
    EXPECT_DOUBLE_EQ(f13->leading(), 0);
    EXPECT_DOUBLE_EQ(f13->capHeight(), 2048.0 * 13 / 2816);
    EXPECT_DOUBLE_EQ(f13->xHeight(), 1536.0 * 13 / 2816);
    auto mono = ct::Font::monospacedSystemFont(12);
    // This face has 2048 units to the em, so the same formula gives 1901 * 12 / 2048, about 11.14
    // points.
    EXPECT_DOUBLE_EQ(mono->ascent(), 1901.0 * 12 / 2048);
    EXPECT_DOUBLE_EQ(mono->descent(), 483.0 * 12 / 2048);
}

TEST(Font, MonospacedDigitFontGivesEveryDigitOneAdvance) {
    auto proportional = ct::Font::systemFont(13, ct::fontweight::medium);
    auto tabular = ct::Font::monospacedDigitSystemFont(13, ct::fontweight::medium);
    ASSERT_TRUE(tabular);
    EXPECT_TRUE(tabular->hasTabularDigits());
    EXPECT_EQ(tabular->postScriptName(), "Inter-Medium");
    // Measuring a whole line rather than single glyph advances makes sure the tabular digits
    // survive layout.
    auto widthOf = [](const std::shared_ptr<const ct::Font>& f, const char* s) {
        ct::Attributes a;
        a.font = f;
        return ct::Line::make(ct::AttributedString(s, a))->width();
    };
    // This is the control: the ordinary font has to give ones and zeros different widths, or the
    // equalities below would prove nothing.
    EXPECT_NE(widthOf(proportional, "1111"), widthOf(proportional, "0000"));
    EXPECT_DOUBLE_EQ(widthOf(tabular, "1111"), widthOf(tabular, "0000"));
    // The digit 8 is the yardstick, so it is missing from the list.
    for (const char* digit : {"0", "1", "2", "3", "4", "5", "6", "7", "9"})
        EXPECT_DOUBLE_EQ(widthOf(tabular, digit), widthOf(tabular, "8")) << digit;
}

TEST(Font, MonospacedFontIsDejaVuSansMono) {
    auto mono = ct::Font::monospacedSystemFont(12);
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->familyName(), "DejaVu Sans Mono");
    // A narrow and a wide letter sharing one advance is what makes the face monospaced.
    EXPECT_DOUBLE_EQ(mono->advance(mono->glyph('i')), mono->advance(mono->glyph('W')));
    EXPECT_EQ(ct::Font::monospacedSystemFont(12, ct::fontweight::bold)->postScriptName(), "DejaVuSansMono-Bold");
}

TEST(Font, UnknownFamilyGivesNoFont) {
    // An unknown family must give null rather than a substitute, so callers can tell that the
    // lookup failed.
    EXPECT_FALSE(ct::Font::make("No Such Family Anywhere", 12));
    EXPECT_TRUE(ct::Font::make("DejaVu Sans", 12));
}

TEST(Font, GlyphPathsAndBoxesAgree) {
    // At 100 points the half-point tolerances below amount to half a percent of the em.
    auto f = ct::Font::systemFont(100);
    const ct::Glyph h = f->glyph('H');
    ASSERT_NE(h, 0);
    auto path = f->path(h);
    ASSERT_TRUE(path);
    EXPECT_FALSE(path->isEmpty());
    const cg::Rect box = f->boundingRect(h);
    const cg::Rect pathBox = path->boundingBoxOfPath();
    EXPECT_NEAR(pathBox.minX(), box.minX(), 0.5);
    EXPECT_NEAR(pathBox.maxY(), box.maxY(), 0.5);
    EXPECT_NEAR(box.maxY(), f->capHeight(), 0.5) << "an H stands on the baseline up to the cap height";
    EXPECT_NEAR(box.minY(), 0, 0.5);
    // Two points in from the left edge at mid-height falls within the H's left stem, so the
    // outline must be filled there and not just have the right box.
    EXPECT_TRUE(path->contains({box.minX() + 2, box.midY()}));
    // A space has a glyph but no ink, so its box is null rather than a zero rectangle at the
    // origin.
    EXPECT_TRUE(f->boundingRect(f->glyph(' ')).isNull());
    EXPECT_FALSE(f->path(60000));
    const auto shifted = cg::AffineTransform::makeTranslation(10, 20);
    // The transform is applied to the returned outline, and the earlier path keeps its place: its
    // left edge plus 10 is the expected value.
    EXPECT_NEAR(f->path(h, &shifted)->boundingBoxOfPath().minX(), pathBox.minX() + 10, 1e-9);
}

TEST(Font, MetricsAndLinesAreTheSameFromManyThreads) {
    auto font = ct::Font::monospacedDigitSystemFont(13, ct::fontweight::medium);
    ct::Attributes a;
    a.font = font;
    // Taken before any thread starts, so it is a single-threaded reference. The threads read it
    // through a reference and don't change it.
    const double expected = ct::Line::make(ct::AttributedString("Launchpad 2048", a))->width();
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each round looks the fonts up again instead of reusing one object, so lookup is
            // exercised along with layout. The widths are compared exactly, without a tolerance.
            // The outline's value is dropped; fetching it adds another kind of access running
            // alongside.
            for (int i = 0; i < 50; ++i) {
                auto f = ct::Font::systemFont(13, ct::fontweight::medium);
                ct::Attributes b;
                b.font = ct::Font::monospacedDigitSystemFont(13, ct::fontweight::medium);
                if (ct::Line::make(ct::AttributedString("Launchpad 2048", b))->width() != expected || !f)
                    ++mismatches;
                (void)b.font->path(b.font->glyph('g'));
            }
        });
    // The threads refer to local variables here, so they have to be joined before the count is
    // read and before the test returns.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
