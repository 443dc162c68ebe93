// The capsule button: sizes and widths, the glass and flat looks by state, presses, and live
// recolouring when the system colours change.

#include "SettingsFixture.h"

#include "Settings/SettingsCapsuleButton.h"
#include "Settings/SettingsFill.h"

#include <cmath>

namespace {

using corvane::SettingsCapsuleButton;
using Size = SettingsCapsuleButton::Size;
using settingstest::SettingsTest;

// Builds capsule buttons in a live window and checks their size, fill, glass settings and action.
// make() gives a button its intrinsic size, adds it to the content view and ties its action to a
// counter, so a test can press, drag and release it and then read how often it fired. Colour
// checks compare background(), the layer's present fill, with srgb(), the same system colour
// resolved afresh under a given appearance. After a change of the window's appearance or the
// accent colour, the main loop has to run until idle before the fill is read.
class Capsule : public SettingsTest {
protected:
    // Each button starts at {40, 40}, so a second one made in the same test lies over the first
    // unless it is moved. The content view holds the button too, so the result may be dropped.
    std::shared_ptr<SettingsCapsuleButton> make(std::string title, Size size, bool prominent, bool glass) {
        auto b = SettingsCapsuleButton::make(std::move(title), size, prominent, glass, [this] { ++runs; });
        const cg::Size s = b->intrinsicContentSize();
        b->setFrame({40, 40, s.width, s.height});
        content->addSubview(b);
        return b;
    }
    static std::vector<double> background(const SettingsCapsuleButton& b) {
        const auto c = b.layer()->backgroundColor();
        return c ? c->components() : std::vector<double>{};
    }
    // System colours depend on the appearance, so the conversion has to run inside the drawing
    // block; outside it, the colour would resolve for whatever appearance is current. The alpha
    // given replaces the colour's own.
    static std::vector<double> srgb(const std::shared_ptr<ns::Color>& c, double alpha, const ns::Appearance& a) {
        std::vector<double> out;
        a.performAsCurrentDrawingAppearance([&] { out = c->usingSRGB()->withAlphaComponent(alpha)->cgColor()->components(); });
        return out;
    }
    int runs = 0;
};

TEST_F(Capsule, ALargeButtonIsGlassAtLeast110WideAnd34High) {
    auto large = make("OK", Size::large, false, false);
    EXPECT_TRUE(large->isGlass());
    EXPECT_EQ(large->bezelStyle(), ns::BezelStyle::glass);
    EXPECT_EQ(large->borderShape(), ns::BorderShape::capsule);
    EXPECT_EQ(large->intrinsicContentSize(), cg::Size(110, 34));
    // The same arguments at regular size stay flat: the size alone made the large one glass.
    EXPECT_FALSE(make("OK", Size::regular, false, false)->isGlass());
}

TEST_F(Capsule, WidthsAndHeightsFollowTheSize) {
    struct Case { Size size; cg::Float emptyWidth, height; };
    // An empty title leaves just the padding: 0 + 28 for regular. For large it would be 0 + 40,
    // which the minimum lifts to 110.
    for (const Case c : {Case{Size::regular, 28, 28}, Case{Size::nested, 28, 30}, Case{Size::large, 110, 34}}) {
        EXPECT_EQ(SettingsCapsuleButton::width("", c.size), c.emptyWidth);
        EXPECT_EQ(SettingsCapsuleButton::height(c.size), c.height);
    }
    // Long enough that text + 40 passes the large minimum of 110; with a short title the minimum
    // would hide the padding.
    const std::string long_ = "Check for Updates Again";
    ct::Attributes a;
    a.font = SettingsCapsuleButton::titleFont(Size::large)->ctFont();
    EXPECT_EQ(SettingsCapsuleButton::width(long_, Size::large), std::ceil(ns::size(ct::AttributedString(long_, a)).width) + 40);
    a.font = SettingsCapsuleButton::titleFont(Size::regular)->ctFont();
    EXPECT_EQ(SettingsCapsuleButton::width(long_, Size::regular), std::ceil(ns::size(ct::AttributedString(long_, a)).width) + 28);
    auto b = make("Done", Size::nested, false, false);
    // Half the height makes the ends round: 30 / 2 here, 28 / 2 for regular below.
    EXPECT_EQ(b->layer()->cornerRadius(), 15);
    EXPECT_EQ(b->layer()->cornerCurve(), "circular");
    auto r = make("Done", Size::regular, false, false);
    EXPECT_EQ(r->layer()->cornerRadius(), 14);
    EXPECT_EQ(r->layer()->cornerCurve(), "continuous");
}

TEST_F(Capsule, AFlatDestructiveButtonIsRedAtItsPressedAndRestingAlphas) {
    auto b = make("Delete", Size::regular, false, false);
    b->setHasDestructiveAction(true);
    const auto& a = *b->effectiveAppearance();
    EXPECT_EQ(background(*b), srgb(ns::Color::systemRedColor(), 0.18, a));
    EXPECT_EQ(b->titleColor()->systemName(), "systemRedColor");
    const cg::Point mid{b->bounds().midX(), b->bounds().midY()};
    press(*b, mid);
    EXPECT_EQ(background(*b), srgb(ns::Color::systemRedColor(), 0.3, a));
    // The button is 28 high, so 100 below its middle is outside: the pressed fill goes while the
    // mouse is still down, and letting go there does not fire the action.
    drag(*b, {mid.x, mid.y + 100});
    EXPECT_EQ(background(*b), srgb(ns::Color::systemRedColor(), 0.18, a));
    release(*b, {mid.x, mid.y + 100});
    EXPECT_EQ(runs, 0);
    click(*b, mid);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(background(*b), srgb(ns::Color::systemRedColor(), 0.18, a));

    // The same in glass: a red bezel instead.
    auto glass = make("Delete", Size::regular, false, true);
    // This button is made only after the clicks above, since it lands on the same spot as the flat
    // one and would lie over it.
    glass->setHasDestructiveAction(true);
    ASSERT_NE(glass->bezelColor(), nullptr);
    EXPECT_EQ(glass->bezelColor()->systemName(), "systemRedColor");
}

TEST_F(Capsule, ADisabledProminentFlatButtonIsNeutral) {
    auto b = make("Go", Size::regular, true, false);
    const auto& a = *b->effectiveAppearance();
    EXPECT_EQ(b->titleColor()->systemName(), "alternateSelectedControlTextColor");
    b->setEnabled(false);
    // Disabling drops the accent for the neutral control fill; enabling brings the accent back at
    // full alpha with no other call.
    EXPECT_EQ(background(*b), corvane::SettingsFill(corvane::SettingsFill::controlFill).color(a)->components());
    EXPECT_EQ(b->titleColor()->systemName(), "secondaryLabelColor");
    b->setEnabled(true);
    EXPECT_EQ(background(*b), srgb(ns::Color::controlAccentColor(), 1, a));
}

TEST_F(Capsule, SettingTheSameTintDoesNotRestyleButEnablingAlwaysDoes) {
    auto b = make("Go", Size::regular, false, false);
    // Pure green is none of the button's own fills, so finding it still on the layer proves that
    // no restyle ran.
    const auto marker = cg::Color::srgb(0, 1, 0);
    b->layer()->setBackgroundColor(marker);
    b->setIsTinted(false);
    EXPECT_EQ(b->layer()->backgroundColor(), marker);
    // The button is enabled already, yet this call has to restyle it, unlike the repeated tint
    // above.
    b->setEnabled(true);
    EXPECT_NE(b->layer()->backgroundColor(), marker);
    b->setIsTinted(true);
    EXPECT_EQ(background(*b), srgb(ns::Color::controlAccentColor(), 0.18, *b->effectiveAppearance()));
}

TEST_F(Capsule, GlassProminenceFollowsProminentAndTinted) {
    auto b = make("Go", Size::large, false, false);
    EXPECT_EQ(b->tintProminence(), ns::TintProminence::none);
    b->setIsTinted(true);
    EXPECT_EQ(b->tintProminence(), ns::TintProminence::secondary);
    b->setIsProminent(true);
    EXPECT_EQ(b->tintProminence(), ns::TintProminence::primary);
}

TEST_F(Capsule, ANewAccentColourRecoloursLiveCapsulesWithoutRelayout) {
    auto b = make("Go", Size::regular, true, false);
    // Settles pending work first, so that the frame and fill read next are the resting ones before
    // the accent changes.
    dispatch::mainLoop().runUntilIdle();
    const cg::Rect frame = b->frame();
    const auto before = background(*b);
    ns::Color::setControlAccentColor(ns::Color::RGBA{0.9, 0.3, 0.1, 1});
    dispatch::mainLoop().runUntilIdle();
    EXPECT_NE(background(*b), before);
    EXPECT_EQ(background(*b), srgb(ns::Color::controlAccentColor(), 1, *b->effectiveAppearance()));
    EXPECT_EQ(b->frame(), frame);
    EXPECT_FALSE(content->needsLayout());
}

TEST_F(Capsule, TheFlatLookFollowsTheAppearance) {
    auto b = make("Go", Size::regular, false, false);
    const auto fill = corvane::SettingsFill(corvane::SettingsFill::controlFill);
    window->setAppearance(ns::Appearance::darkAqua());
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(background(*b), fill.color(*ns::Appearance::darkAqua())->components());
    window->setAppearance(ns::Appearance::aqua());
    dispatch::mainLoop().runUntilIdle();
    EXPECT_EQ(background(*b), fill.color(*ns::Appearance::aqua())->components());
    EXPECT_FALSE(b->mouseDownCanMoveWindow());
    EXPECT_EQ(b->focusRingMaskBounds(), b->bounds());
}

TEST_F(Capsule, CapsulesAreDrawnInLightAndDark) {
    make("Check for Updates…", Size::large, true, false)->setFrameOrigin({20, 20});
    make("Delete", Size::regular, false, false)->setFrameOrigin({20, 70});
    // make() appends to the content view, so the last subview is the Delete button; this must come
    // before the next make().
    auto destructive = std::dynamic_pointer_cast<SettingsCapsuleButton>(content->subviews().back());
    destructive->setHasDestructiveAction(true);
    make("Choose…", Size::nested, false, false)->setFrameOrigin({120, 70});
    auto tinted = make("Tinted", Size::regular, false, false);
    tinted->setFrameOrigin({220, 70});
    tinted->setIsTinted(true);
    auto title = make("Default", Size::regular, true, false);
    title->setFrameOrigin({20, 120});
    for (auto [appearance, name] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
        window->setAppearance(appearance);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_TRUE(window->writeSnapshotPNG(settingstest::picturePath(std::string("settings-capsules-") + name + ".png")));
        EXPECT_GT(settingstest::inkIn(*window, title->convertTo(title->bounds(), nullptr)), 0.2) << name;
        // The prominent capsule shows its accent fill beside the title, nothing drawn over it.
        auto image = window->snapshot()->makeImage();
        // Window y grows upward and image rows grow downward, hence height - y, scaled from points
        // to pixels.
        const double scale = window->backingScaleFactor(), height = window->frame().size.height;
        const cg::Rect f = title->convertTo(title->bounds(), nullptr);
        // The width is the text plus 28, so a centred title starts about 14 points in, and 8
        // points in is bare fill. Index 2 is the blue component.
        const auto p = image->pixel(std::size_t((f.minX() + 8) * scale), std::size_t((height - f.midY()) * scale)).value();
        EXPECT_GT(p[2], 0.7) << name;
    }
}

} // namespace
