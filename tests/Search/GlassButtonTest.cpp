/*
 * Sends mouse events, accessibility presses and appearance changes to a glass button in a real
 * window setup, and checks its press count, glyph opacity, glyph colour and mask drawing. The
 * fixture's onPress handler counts presses, so a test reads the outcome from one number. Layout
 * and backing changes are triggered by hand where a test needs them at a known moment. The last
 * test works on a clear glyph alone, without using the button.
 */
#include "Search/GlassButton.h"

#include "AppKit/Appearance.h"
#include "QuartzCore/Transaction.h"
#include "macos/AppKit/AppKitFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace corvane;

namespace {

// The button is 44 points square and its handler captures the fixture, which owns both. The main
// loop is run until idle so that work queued by showing the window is done before a test starts.
class Buttons : public appkittest::AppKitTest {
protected:
    void SetUp() override
    {
        AppKitTest::SetUp();
        window = makeWindow({0, 0, 200, 200});
        button = GlassButton::make("magnifyingglass", "Search", "corvane.buttons");
        button->setFrame({10, 10, 44, 44});
        button->onPress = [this] { ++presses; };
        window->contentView()->addSubview(button);
        window->makeKeyAndOrderFront();
        dispatch::mainLoop().runUntilIdle();
    }

    // A point of the button in window coordinates, counted from its own top-left corner.
    cg::Point at(double x, double y) { return button->convertTo(cg::Point{x, y}, nullptr); }

    void mouse(ns::EventType type, cg::Point p)
    {
        ns::Application::shared()->sendEvent(ns::Event::mouse(type, p, window));
    }

    std::shared_ptr<ns::Window> window;
    std::shared_ptr<GlassButton> button;
    int presses = 0;
};

// Reads the first sRGB component: 1 for a white glyph, 0 for a black one. A missing colour gives
// -1, which matches neither.
double alphaOf(const ca::ColorRef& c)
{
    return c ? c->srgbComponents()[0] : -1;
}

} // namespace

TEST_F(Buttons, AClickMustEndInside)
{
    mouse(ns::EventType::leftMouseDown, at(22, 22));
    EXPECT_FLOAT_EQ(button->glyph()->opacity(), 0.55f);
    // x = 80 is beyond the 44 point width: the press stays tracked but the glyph loses its pressed
    // look.
    mouse(ns::EventType::leftMouseDragged, at(80, 22));
    EXPECT_FLOAT_EQ(button->glyph()->opacity(), 1);
    mouse(ns::EventType::leftMouseUp, at(80, 22));
    EXPECT_EQ(presses, 0);
    EXPECT_FLOAT_EQ(button->glyph()->opacity(), 1);

    mouse(ns::EventType::leftMouseDown, at(22, 22));
    mouse(ns::EventType::leftMouseDragged, at(80, 22));
    // Coming back inside arms the press again, so only the place of the release decides, not the
    // path taken.
    mouse(ns::EventType::leftMouseDragged, at(30, 30));
    EXPECT_FLOAT_EQ(button->glyph()->opacity(), 0.55f);
    mouse(ns::EventType::leftMouseUp, at(30, 30));
    EXPECT_EQ(presses, 1);

    EXPECT_TRUE(button->accessibilityPerformPress());
    EXPECT_EQ(presses, 2);
    button->onPress = nullptr;
    // Without a handler the press is still reported as performed.
    EXPECT_TRUE(button->accessibilityPerformPress());
    EXPECT_EQ(button->accessibilityRole(), ns::accessibilityrole::button);
    EXPECT_EQ(button->accessibilityLabel(), "Search");
}

TEST_F(Buttons, TheGlyphFollowsTheAppearanceUntilTheGlassSamples)
{
    ASSERT_TRUE(button->glass());
    // The glass starts dark: a white glyph.
    EXPECT_EQ(alphaOf(button->glyph()->backgroundColor()), 1);
    button->setAppearance(ns::Appearance::named(std::string(ns::appearancename::aqua)));
    // Called by hand so the glyph is updated before the next check, without waiting for the view
    // system to pass the change on.
    button->viewDidChangeEffectiveAppearance();
    EXPECT_EQ(alphaOf(button->glyph()->backgroundColor()), 0);
    button->setAppearance(ns::Appearance::darkAqua());
    button->viewDidChangeEffectiveAppearance();
    EXPECT_EQ(alphaOf(button->glyph()->backgroundColor()), 1);
    // Once the glass has sampled, only it decides.
    button->glass()->backdropLayerDidChangeLuma(0.8);
    EXPECT_EQ(alphaOf(button->glyph()->backgroundColor()), 0);
    button->setAppearance(ns::Appearance::darkAqua());
    // The same dark appearance gave a white glyph above; after a luma of 0.8 it stays black.
    button->viewDidChangeEffectiveAppearance();
    EXPECT_EQ(alphaOf(button->glyph()->backgroundColor()), 0);
}

TEST_F(Buttons, TheMaskIsDrawnOncePerScaleAndCentredOnDevicePixels)
{
    button->layoutSubtreeIfNeeded();
    // Showing the window may already have drawn the mask, so later counts are measured from here.
    const int draws = button->maskDraws();
    ASSERT_GE(draws, 1);
    EXPECT_EQ(button->mask()->contentsScale(), 2);
    button->setNeedsLayout(true);
    button->layoutSubtreeIfNeeded();
    EXPECT_EQ(button->maskDraws(), draws);
    const cg::Rect glyph = button->glyph()->frame();
    // At scale 2 a device pixel is half a point, so twice the coordinate must be whole. The middle
    // may then miss 22, half of 44, by up to half a point.
    EXPECT_EQ(std::fmod(glyph.minX() * 2, 1.0), 0);
    EXPECT_EQ(std::fmod(glyph.minY() * 2, 1.0), 0);
    EXPECT_NEAR(glyph.midX(), 22, 0.5);
    EXPECT_EQ(button->mask()->frame(), button->glyph()->bounds());

    // Another screen scale draws it again.
    ns::Screen::Description one;
    one.backingScaleFactor = 1;
    ns::Screen::setScreens({one});
    // The frame is unchanged; setting it again gives the window a chance to take on the new
    // screen's scale. The checks below run only if it did.
    window->setFrame(window->frame(), true);
    button->viewDidChangeBackingProperties();
    button->layoutSubtreeIfNeeded();
    if (window->backingScaleFactor() == 1) {
        EXPECT_EQ(button->maskDraws(), draws + 1);
        EXPECT_EQ(button->mask()->contentsScale(), 1);
    }
}

TEST_F(Buttons, AClearGlyphPlacesDrawsOncePerScaleAndIsNeverHit)
{
    auto clear = ClearGlyphView::make(18.5 * 15 / 20);
    ASSERT_TRUE(clear->symbol());
    EXPECT_TRUE(clear->isHidden());
    // A scale below 1 acts as 1. The origin goes to the nearest pixel and the size is rounded up:
    // 10.3 becomes 10, 4.74 becomes 5 and 13.2 becomes 14. At scale 2, 20.6, 9.48 and 26.4 pixels
    // become 21, 9 and 27, which is 10.5, 4.5 and 13.5 points.
    clear->place({10.3, 4.74, 13.2, 13.2}, 0.5);
    EXPECT_EQ(clear->frame(), cg::Rect(10, 5, 14, 14));
    clear->place({10.3, 4.74, 13.2, 13.2}, 2);
    EXPECT_EQ(clear->frame(), cg::Rect(10.5, 4.5, 13.5, 13.5));
    // Scale 0 draws nothing; of the two calls at scale 2 that follow, the first draws and the
    // second reuses its result.
    clear->draw(0);
    EXPECT_EQ(clear->draws(), 0);
    clear->draw(2);
    clear->draw(2);
    EXPECT_EQ(clear->draws(), 1);
    EXPECT_TRUE(clear->glyph()->contentsSurface());
    EXPECT_EQ(clear->glyph()->contentsScale(), 2);
    // The point lies within the frame placed above, so this is not simply a miss.
    EXPECT_EQ(clear->hitTest({15, 10}), nullptr);
}
