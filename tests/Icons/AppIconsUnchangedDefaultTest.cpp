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

// The apps drawn after the app at `place` of a shown list of three is replaced, shown with
// `unchanged`.
std::set<std::string> drawnAfterReplacing(std::size_t place, std::optional<AppIcons::Unchanged> unchanged)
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
    list[place] = newcomer;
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
    struct Case {
        const char* name;
        std::size_t place;
        AppIcons::Unchanged unchanged;
    };
    const std::vector<Case> cases = {
        {"the first replaced, nothing vouched for", 0, AppIcons::Unchanged{}},
        {"the last replaced, nothing vouched for", 2, AppIcons::Unchanged{}},
        {"the first replaced, the tail vouched for", 0, AppIcons::Unchanged{0, 2}},
        {"the last replaced, the head vouched for", 2, AppIcons::Unchanged{2, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto plain = drawnAfterReplacing(c.place, std::nullopt);
        EXPECT_EQ(plain.size(), 1u);
        EXPECT_EQ(drawnAfterReplacing(c.place, c.unchanged), plain);
    }
}

} // namespace
