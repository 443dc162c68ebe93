// Appearances, their propagation down the view tree, and system colours per appearance.

#include "AppKitFixture.h"

#include "Foundation/NotificationCenter.h"

using namespace appkittest;

namespace {

// Only views whose effective appearance really changes are told, parents before their children.
// The view named own has an appearance set on itself, which shields it and everything below it.
TEST_F(AppKitTest, AnAppearanceChangeReachesEveryViewThatInheritsIt) {
    auto w = makeWindow();
    auto a = std::make_shared<RecordingView>("a", cg::Rect(0, 0, 50, 50), log);
    auto b = std::make_shared<RecordingView>("b", cg::Rect(0, 0, 20, 20), log);
    auto own = std::make_shared<RecordingView>("own", cg::Rect(0, 0, 20, 20), log);
    auto belowOwn = std::make_shared<RecordingView>("belowOwn", cg::Rect(0, 0, 10, 10), log);
    w->contentView()->addSubview(a);
    a->addSubview(b);
    a->addSubview(own);
    own->addSubview(belowOwn);
    own->setAppearance(ns::Appearance::aqua());
    // Building the tree and setting an appearance may log entries too; they are dropped so that
    // only the system change is compared.
    log->clear();

    ns::Application::shared()->setSystemAppearance(ns::Appearance::darkAqua());
    EXPECT_EQ(*log, (Log{"a.appearance", "b.appearance"}));
    EXPECT_EQ(b->effectiveAppearance()->name(), ns::appearancename::darkAqua);
    EXPECT_EQ(belowOwn->effectiveAppearance()->name(), ns::appearancename::aqua);

    // A window's own appearance wins over the application's.
    log->clear();
    // The application is dark at this point, so giving the window aqua turns a and b from dark
    // back to light and they hear of it again. When the system later returns to aqua, they already
    // resolve to the window's aqua, nothing changes for them and the log stays empty.
    w->setAppearance(ns::Appearance::aqua());
    EXPECT_EQ(*log, (Log{"a.appearance", "b.appearance"}));
    log->clear();
    ns::Application::shared()->setSystemAppearance(ns::Appearance::aqua());
    EXPECT_TRUE(log->empty());
}

TEST_F(AppKitTest, SystemColoursResolveDifferentlyInAquaAndDarkAqua) {
    for (auto color : {ns::Color::labelColor(), ns::Color::secondaryLabelColor(), ns::Color::tertiaryLabelColor(),
                       ns::Color::controlAccentColor(), ns::Color::systemRedColor(), ns::Color::windowBackgroundColor()}) {
        // A fatal check, since the lines below dereference the colour.
        ASSERT_NE(color, nullptr);
        auto light = color->resolved(*ns::Appearance::aqua());
        auto dark = color->resolved(*ns::Appearance::darkAqua());
        EXPECT_FALSE(*light == *dark) << *color->systemName();
        std::shared_ptr<const cg::Color> drawn;
        // cgColor() takes no appearance and resolves against the current drawing one, so it has to
        // be called inside the block to give the dark variant.
        ns::Appearance::darkAqua()->performAsCurrentDrawingAppearance([&] { drawn = color->cgColor(); });
        EXPECT_TRUE(*drawn == *dark);
    }
    const auto label = ns::Color::labelColor()->resolved(*ns::Appearance::darkAqua())->srgbComponents();
    EXPECT_GT(label[0], 0.9);  // light text on dark
    EXPECT_EQ(ns::Color::system("noSuchColor"), nullptr);
}

TEST_F(AppKitTest, ColoursConvertToSRGBUnlessTheyHaveNoComponents) {
    // Pure Display P3 red lies outside the sRGB gamut, so its red comes out at 1 or more depending
    // on whether the conversion clips. The check therefore asks only for a lower bound.
    auto p3 = ns::Color::withCGColor(cg::Color::make(cg::ColorSpace::named(cg::colorspacename::displayP3), {1, 0, 0, 1}));
    auto srgb = p3->usingSRGB();
    ASSERT_NE(srgb, nullptr);
    EXPECT_GT(srgb->srgbComponents()[0], 0.99);
    // A pattern colour has no components to convert, so callers of usingSRGB() must be ready for
    // null.
    EXPECT_EQ(ns::Color::patternForTesting()->usingSRGB(), nullptr);
    EXPECT_DOUBLE_EQ(ns::Color::labelColor()->withAlphaComponent(0.3)->alphaComponent(), 0.3);
}

TEST_F(AppKitTest, ChangingTheAccentColourPostsSystemColoursDidChange) {
    int posts = 0;
    auto token = ns::NotificationCenter::defaultCenter()->addObserver(
        std::string("NSSystemColorsDidChangeNotification"), nullptr, std::nullopt, [&](const ns::Notification&) { ++posts; });
    // The accent is shared by the whole process; the fixture's reset of the system colours keeps
    // this orange from reaching other tests.
    ns::Color::setControlAccentColor(ns::Color::RGBA{1, 0.5, 0, 1});
    EXPECT_EQ(posts, 1);
    EXPECT_NEAR(ns::Color::controlAccentColor()->srgbComponents()[1], 0.5, 1e-9);
    // The observer's block holds a reference to the local counter, so it must be gone before the
    // function returns.
    ns::NotificationCenter::defaultCenter()->removeObserver(token);
}

// An expected value of nullopt means that no offered name fits. The appearance is only a view of a
// string, so it must refer to text that outlives the case, as the name constants do.
struct MatchCase {
    std::string_view appearance;
    std::vector<std::string> names;
    std::optional<std::string> expected;
};

TEST_F(AppKitTest, BestMatchPicksTheClosestName) {
    const std::string aqua(ns::appearancename::aqua), dark(ns::appearancename::darkAqua);
    // Vibrant and high-contrast variants fall back to the plain name of the same lightness:
    // vibrantDark picks darkAqua and vibrantLight picks aqua. Lightness is never crossed, so aqua
    // offered only darkAqua gets no match, not the one name available.
    const std::vector<MatchCase> cases = {
        {ns::appearancename::aqua, {aqua, dark}, aqua},
        {ns::appearancename::darkAqua, {aqua, dark}, dark},
        {ns::appearancename::vibrantDark, {aqua, dark}, dark},
        {ns::appearancename::vibrantLight, {aqua, dark}, aqua},
        {ns::appearancename::accessibilityHighContrastDarkAqua, {aqua, dark}, dark},
        {ns::appearancename::accessibilityHighContrastVibrantLight, {aqua, dark}, aqua},
        {ns::appearancename::aqua, {dark}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ns::Appearance::named(c.appearance)->bestMatch(c.names), c.expected) << c.appearance;
    EXPECT_EQ(ns::Appearance::named("NSAppearanceNameNope"), nullptr);
}

} // namespace
