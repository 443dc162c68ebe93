/*
 * Sends selectors by name to the icon factory, descriptor and appearance configuration classes,
 * and compares the answers with a style set directly through skylight. The usual path is
 * setCurrentIconAppearance, then a configuration fetched as a snapshot, then a descriptor that
 * takes it over, and at the end a factory that draws for a descriptor. The style, the switches and
 * the picture count live outside the fixture, so both libraries are reset around each test, and
 * counts are compared as differences.
 */
#include "AppBundles.h"

#include "CoreGraphics/Size.h"
#include "Foundation/URL.h"
#include "ObjC/Object.h"
#include "ObjC/Runtime.h"
#include "Private/IconServices/IconServices.h"
#include "Private/Resolver/Resolver.h"
#include "Private/SkyLight/IconAppearance.h"

#include <gtest/gtest.h>

using corvane::test::AppBundles;

namespace {

class IconServicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting here as well as in TearDown means a test does not depend on what earlier code
        // in the same process left set.
        iconservices::resetForTesting();
        skylight::resetIconAppearanceForTesting();
    }
    void TearDown() override
    {
        iconservices::resetForTesting();
        skylight::resetIconAppearanceForTesting();
    }

    static std::shared_ptr<objc::Object> configuration()
    {
        // Gives null both when the class is not registered and when the answer holds no object, so
        // a caller that needs the configuration asserts it first.
        auto cls = objc::lookUpClass("SLSIconAppearanceConfiguration");
        return cls ? cls->perform("fetchCurrentIconAppearanceConfiguration").object<objc::Object>() : nullptr;
    }

    static std::shared_ptr<objc::Object> descriptor(double points, double scale)
    {
        // The class must be registered, since the look-up result is used unchecked. The size is a
        // square in points, and the scale turns it into pixels: 16 points at scale 2 ask for 32
        // pixels.
        auto d = objc::lookUpClass("ISImageDescriptor")->make();
        d->perform("setSize:", {ns::Any::of(cg::Size{points, points})});
        d->perform("setScale:", {ns::Any(scale)});
        return d;
    }

    AppBundles apps;
};

} // namespace

TEST_F(IconServicesTest, TheLibraryOpensByItsPlatformPathAndItsClassesAreRegistered)
{
    auto library = priv::open(iconservices::platformPath);
    ASSERT_TRUE(library.isOpen()) << library.error();
    auto factory = objc::lookUpClass("ISIconFactory");
    ASSERT_TRUE(factory);
    EXPECT_TRUE(factory->instancesRespond("initWithURL:"));
    EXPECT_TRUE(factory->instancesRespond("prepareImageForDescriptor:"));
    EXPECT_TRUE(factory->instancesRespond("CGImageForImageDescriptor:"));
    auto descriptorClass = objc::lookUpClass("ISImageDescriptor");
    ASSERT_TRUE(descriptorClass);
    for (const char* selector : {"setSize:", "setScale:", "applyIconAppearanceConfiguration:", "setBackground:",
                                 "appearance", "appearanceVariant", "setAppearanceVariant:", "tintColor"})
        EXPECT_TRUE(descriptorClass->instancesRespond(selector)) << selector;
    // The appearance can be read but has no setter, unlike the variant. It reaches a descriptor by
    // applying a configuration.
    EXPECT_FALSE(descriptorClass->instancesRespond("setAppearance:"));
}

TEST_F(IconServicesTest, ConfigurationsAreSnapshotsThatCopyIndependently)
{
    // Theme 6 with an explicit red tint. The later change to theme 1 without a tint then differs
    // in both fields, so a configuration that merely looked at the live style would be noticed.
    skylight::setCurrentIconAppearance({6, false, std::array<double, 4>{1, 0, 0, 1}});
    auto current = configuration();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->value("iconAppearanceTheme").integer(), 6);
    auto copy = current->perform("copy").object<objc::Object>();
    ASSERT_TRUE(copy);
    // Compares the pointers, not the contents: a copy that handed back the same object would let
    // the change to theme 2 below show through in the original.
    EXPECT_NE(copy, current);
    copy->perform("setIconAppearanceTheme:", {ns::Any(std::int64_t{2})});
    EXPECT_EQ(copy->value("iconAppearanceTheme").integer(), 2);
    EXPECT_EQ(current->value("iconAppearanceTheme").integer(), 6);

    // A later change of the system style leaves fetched configurations alone.
    skylight::setCurrentIconAppearance({1, false, std::nullopt});
    EXPECT_EQ(current->value("iconAppearanceTheme").integer(), 6);
    // A configuration fetched now does see the new style, whose tint was given as nullopt.
    EXPECT_TRUE(configuration()->value("resolvedIconTintColor").isEmpty());

    // With the switch off the setter must change nothing, even on a copy made while it still
    // worked: 5 is sent and the theme stays 2.
    skylight::setIconThemesSettable(false);
    copy->perform("setIconAppearanceTheme:", {ns::Any(std::int64_t{5})});
    EXPECT_EQ(copy->value("iconAppearanceTheme").integer(), 2);
}

TEST_F(IconServicesTest, DescriptorsTakeAppearanceVariantAndTintFromTheTheme)
{
    // The first two fields are the input style. The others are what the descriptor must answer
    // after taking over that style.
    struct Case {
        std::int64_t theme;
        bool systemDark;
        std::int64_t appearance, variant;
        bool tint;
    };
    // Theme 0 follows the system: appearance 0 when light, 1 when dark. Theme 1 stays 0 under a
    // dark system and theme 2 stays 1 under a light one. The variant is 0 for themes 0 to 2, 1 for
    // 3 to 5 and 2 for 6 to 8, and a tint comes with that last group.
    const std::vector<Case> cases = {
        {0, false, 0, 0, false}, {0, true, 1, 0, false}, {1, true, 0, 0, false}, {2, false, 1, 0, false},
        {3, true, 1, 1, false},  {4, true, 0, 1, false}, {5, false, 1, 1, false}, {6, false, 0, 2, true},
        {7, true, 0, 2, true},   {8, false, 1, 2, true},
    };
    for (const auto& c : cases) {
        // No tint is passed here, yet themes 6 to 8 must still answer with one.
        skylight::setCurrentIconAppearance({c.theme, c.systemDark});
        auto d = descriptor(32, 1);
        d->perform("applyIconAppearanceConfiguration:", {ns::Any::object(configuration())});
        EXPECT_EQ(d->value("appearance").integer(), c.appearance) << c.theme;
        EXPECT_EQ(d->value("appearanceVariant").integer(), c.variant) << c.theme;
        auto tint = d->value("tintColor").object<objc::Object>();
        EXPECT_EQ(tint != nullptr, c.tint) << c.theme;
        if (tint) {
            EXPECT_TRUE(tint->responds("cgColor"));
        }
    }
}

TEST_F(IconServicesTest, FactoriesAnswerOnlyForFilesThatExistOrSystemApplications)
{
    auto make = [](const std::string& path) {
        return objc::lookUpClass("ISIconFactory")->make()->perform("initWithURL:", {ns::Any::of(ns::URL::fileURL(path, true))});
    };
    EXPECT_TRUE(make(apps.make("Here")).object<objc::Object>());
    EXPECT_FALSE(make(apps.root() + "/Nowhere.app").object<objc::Object>());
    // The test does not create this bundle. A system application's path is answered without that,
    // unlike the missing path above.
    EXPECT_TRUE(make("/System/Library/CoreServices/Finder.app").object<objc::Object>());
}

TEST_F(IconServicesTest, SwitchesTakePiecesAway)
{
    auto icon = objc::lookUpClass("ISIconFactory")
                    ->make()
                    ->perform("initWithURL:", {ns::Any::of(ns::URL::fileURL(apps.make("Switch"), true))})
                    .object<objc::Object>();
    ASSERT_TRUE(icon);
    iconservices::Switches sw;
    // The switches are set after the factory object exists, so they must act on objects already
    // made. They stay in force until the reset further down.
    sw.backgroundSettable = false;
    sw.squareOutput = false;
    iconservices::setSwitches(sw);
    auto d = descriptor(16, 2);
    // Both ways in must close together: the selector is no longer answered, and setting the value
    // by key reports failure.
    EXPECT_FALSE(d->responds("setBackground:"));
    EXPECT_FALSE(d->setValue("background", ns::Any(true)));
    const long before = iconservices::picturesDrawn();
    const ns::Any answer = icon->perform("CGImageForImageDescriptor:", {ns::Any::object(d)});
    // The typed access gives a pointer that is null when the answer holds another type, and the
    // shared pointer behind it can itself be null, so both are checked.
    const auto* image = answer.as<std::shared_ptr<cg::Image>>();
    ASSERT_TRUE(image && *image);
    EXPECT_EQ((*image)->width(), 32u);
    // The width is 16 points times scale 2, that is 32. With square output off the height drops to
    // 24, so callers cannot rely on equal sides.
    EXPECT_EQ((*image)->height(), 24u);
    EXPECT_EQ(iconservices::picturesDrawn(), before + 1);

    iconservices::resetForTesting();
    EXPECT_TRUE(descriptor(16, 2)->responds("setBackground:"));
}

TEST_F(IconServicesTest, TheCoordinatedCentreIsOneForTheProcess)
{
    ns::NotificationCenter* center = SLSCoordinatedLocalNotificationCenter();
    ASSERT_TRUE(center);
    // Two calls must give the same address, and it must differ from the default centre, or
    // observers added in one place would miss posts made from another.
    EXPECT_EQ(center, SLSCoordinatedLocalNotificationCenter());
    EXPECT_NE(center, ns::NotificationCenter::defaultCenter().get());
    int icon = 0, glass = 0;
    auto a = center->addObserver(std::string(skylight::iconAppearanceChangeNotification), nullptr, std::nullopt,
                                 [&](const ns::Notification&) { ++icon; });
    auto b = center->addObserver(std::string(skylight::glassAppearanceChangeNotification), nullptr, std::nullopt,
                                 [&](const ns::Notification&) { ++glass; });
    skylight::postIconAppearanceChange();
    skylight::postGlassAppearanceChange();
    skylight::postGlassAppearanceChange();
    // The counts are read straight after the posts, so delivery has to finish within the post
    // call. One icon post and two glass posts also show that neither observer hears the other's
    // name.
    EXPECT_EQ(icon, 1);
    EXPECT_EQ(glass, 2);
    // The blocks hold references to the local counters, and the centre outlives this test, so the
    // observers must go before the counters do.
    center->removeObserver(a);
    center->removeObserver(b);
}
