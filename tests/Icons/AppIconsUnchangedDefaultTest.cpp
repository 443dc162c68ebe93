// A caller's promise of unchanged places is a fast way to the same list: an empty promise
// (nothing vouched for at either end) compares every place, as no promise at all does.

#include "Icons/AppIcons.h"

#include "Dispatch/Dispatch.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"

#include "AppBundles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

using namespace corvane;

namespace {

// The apps drawn after the first app of a shown list of three is replaced, shown with `unchanged`.
std::set<std::string> drawnAfterReplacingTheFirst(std::optional<AppIcons::Unchanged> unchanged)
{
    test::TempHome home;
    dispatch::TestClock clock;
    test::AppBundles apps;
    skylight::resetIconAppearanceForTesting();
    iconservices::resetForTesting();
    auto icons = AppIcons::make();
    std::set<std::string> drawn;
    // By file name: each run makes its apps in a folder of its own.
    icons->listen([&](const std::set<std::string>& keys) {
        for (const auto& key : keys)
            drawn.insert(key.substr(key.rfind('/') + 1));
    });
    const auto settle = [&] {
        return dispatch::mainLoop().runUntil(
            [&] {
                const auto s = icons->stats();
                return s.waiting == 0 && s.stale == 0;
            },
            30);
    };
    icons->configure(16, 1, cg::ColorSpace::sRGB(), 0);
    auto list = apps.make("app", 4);
    const ns::URL newcomer = list.back();
    list.pop_back();
    icons->show(list, "grid");
    EXPECT_TRUE(settle());
    drawn.clear();
    list.front() = newcomer;
    icons->show(list, "grid", unchanged);
    EXPECT_TRUE(settle());
    const auto s = icons->stats();
    EXPECT_EQ(s.apps, 3u);
    EXPECT_EQ(s.drawn, 3u);
    icons.reset();
    skylight::resetIconAppearanceForTesting();
    iconservices::resetForTesting();
    return drawn;
}

TEST(AppIconsUnchangedDefault, AnEmptyPromiseComparesEveryPlaceAsNoPromiseDoes)
{
    const auto plain = drawnAfterReplacingTheFirst(std::nullopt);
    EXPECT_EQ(plain.size(), 1u);
    EXPECT_EQ(drawnAfterReplacingTheFirst(AppIcons::Unchanged{}), plain);
    EXPECT_EQ(drawnAfterReplacingTheFirst(AppIcons::Unchanged{0, 2}), plain) << "a tail alone leaves the head compared";
}

} // namespace
