// One client's list edited in place (an app removed, added, replaced or moved) must leave the
// cache as keying the whole list again would: the same apps, the same entries kept and the same
// drawing order.

#include "Icons/AppIcons.h"

#include "Dispatch/Dispatch.h"
#include "Private/IconServices/IconServices.h"
#include "Private/SkyLight/IconAppearance.h"

#include "AppBundles.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <ostream>
#include <set>
#include <span>
#include <string>
#include <vector>

using namespace corvane;

namespace {

// Apps by number into a pool of 45; a negative number is that app's URL with the directory
// flag flipped, so it differs from the app's URL but has the same key.
using List = std::vector<int>;

List range(int from, int to)
{
    List out;
    for (int i = from; i < to; ++i)
        out.push_back(i);
    return out;
}

List edited(List list, std::size_t at, std::size_t erase, const List& insert)
{
    list.erase(list.begin() + std::ptrdiff_t(at), list.begin() + std::ptrdiff_t(at + erase));
    list.insert(list.begin() + std::ptrdiff_t(at), insert.begin(), insert.end());
    return list;
}

struct Edit {
    const char* name;
    List before;
    List after;
    List other; // a second client's list, when not empty
};

void PrintTo(const Edit& edit, std::ostream* os) { *os << edit.name; }

std::vector<Edit> edits()
{
    const List forty = range(0, 40);
    List moved = edited(forty, 3, 1, {});
    moved.push_back(3);
    List flipped = forty;
    flipped[7] = -7;
    return {
        {"one removed from the middle", forty, edited(forty, 17, 1, {}), {}},
        {"one added in front", forty, edited(forty, 0, 0, {40}), {}},
        {"one added at the end", forty, edited(forty, 40, 0, {40}), {}},
        {"a run replaced", forty, edited(forty, 10, 5, {40, 41, 42}), {}},
        {"one moved to the end", forty, moved, {}},
        {"the first list", {}, forty, {}},
        {"emptied", forty, {}, {}},
        {"a repeat brought in", forty, edited(forty, 20, 0, {5}), {}},
        {"a repeat added twice", forty, edited(forty, 20, 0, {41, 41}), {}},
        {"a repeat taken out", edited(forty, 20, 0, {5}), forty, {}},
        {"the same key under another URL", forty, flipped, {}},
        {"beside another client", forty, edited(forty, 17, 1, {42}), {42, 43, 17}},
        // The two lists together hold as many keys as the edited one alone: only the other
        // client keeps the removed app.
        {"beside another client that shows the removed one", forty, edited(forty, 17, 1, {}), {17}},
        {"beside another client that shows an added one", forty, edited(forty, 17, 1, {41}), {41}},
    };
}

class AppIconsListEditTest : public ::testing::TestWithParam<Edit> {
protected:
    void SetUp() override
    {
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
        pool = apps.make("app", 45);
        makeIcons();
    }
    void makeIcons()
    {
        heard.clear();
        icons = AppIcons::make();
        icons->listen([this](const std::set<std::string>& keys) { heard.push_back(keys); });
        icons->configure(16, 1, cg::ColorSpace::sRGB(), 0);
    }
    void TearDown() override
    {
        icons.reset();
        skylight::resetIconAppearanceForTesting();
        iconservices::resetForTesting();
    }

    ns::URL url(int i) const
    {
        if (i >= 0)
            return pool[std::size_t(i)];
        const ns::URL& plain = pool[std::size_t(-i)];
        return ns::URL::fileURL(plain.path(), !plain.hasDirectoryPath());
    }
    std::vector<ns::URL> urls(const List& list) const
    {
        std::vector<ns::URL> out;
        for (const int i : list)
            out.push_back(url(i));
        return out;
    }
    // The keys of the list's apps, each at its first place.
    std::vector<std::string> order(const List& list) const
    {
        std::vector<std::string> out;
        std::set<std::string> seen;
        for (const int i : list)
            if (seen.insert(AppIcons::key(url(i))).second)
                out.push_back(AppIcons::key(url(i)));
        return out;
    }
    bool settle()
    {
        return dispatch::mainLoop().runUntil(
            [&] {
                const auto s = icons->stats();
                return s.waiting == 0 && s.stale == 0;
            },
            30);
    }
    void expectAsKeyedAgain(const Edit& edit, const std::function<void()>& change);
    std::set<std::string> allHeard() const
    {
        std::set<std::string> all;
        for (const auto& keys : heard)
            all.insert(keys.begin(), keys.end());
        return all;
    }

    test::TempHome home;
    dispatch::TestClock clock;
    test::AppBundles apps;
    std::vector<ns::URL> pool;
    std::shared_ptr<AppIcons> icons;
    std::vector<std::set<std::string>> heard;
};

} // namespace

// The edit as a caller that knows it names it: the run between the places both lists share
// at their ends.
static void editRun(AppIcons& icons, const std::vector<ns::URL>& before, const std::vector<ns::URL>& after)
{
    const std::size_t shorter = std::min(before.size(), after.size());
    std::size_t head = 0, tail = 0;
    while (head < shorter && before[head] == after[head])
        ++head;
    while (tail < shorter - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    icons.edit("grid", head, before.size() - head - tail,
               std::span<const ns::URL>(after.begin() + std::ptrdiff_t(head), after.end() - std::ptrdiff_t(tail)));
}

TEST_P(AppIconsListEditTest, AnEditedListLeavesTheCacheAsTheWholeListKeyedAgain)
{
    const Edit& edit = GetParam();
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "the edit named" : "the whole list shown");
        makeIcons();
        expectAsKeyedAgain(edit, [&] {
            if (named)
                editRun(*icons, urls(edit.before), urls(edit.after));
            else
                icons->show(urls(edit.after), "grid");
        });
    }
}

void AppIconsListEditTest::expectAsKeyedAgain(const Edit& edit, const std::function<void()>& change)
{
    icons->show(urls(edit.other), "preview");
    icons->show(urls(edit.before), "grid");
    ASSERT_TRUE(settle());
    heard.clear();

    change();
    ASSERT_TRUE(settle());

    // Clients in the order they first showed: the other one came first.
    std::vector<std::string> expected = order(edit.other);
    for (const auto& key : order(edit.after))
        if (std::find(expected.begin(), expected.end(), key) == expected.end())
            expected.push_back(key);
    const std::vector<std::string> was = order(edit.before), other = order(edit.other);
    std::set<std::string> fresh;
    for (const auto& key : expected)
        if (std::find(was.begin(), was.end(), key) == was.end() &&
            std::find(other.begin(), other.end(), key) == other.end())
            fresh.insert(key);
    // Only apps new to the cache are drawn; every app that stayed keeps its picture.
    EXPECT_EQ(allHeard(), fresh);
    EXPECT_EQ(icons->stats().apps, expected.size());
    EXPECT_EQ(icons->stats().drawn, expected.size());
    for (const int i : edit.before) {
        if (std::find(expected.begin(), expected.end(), AppIcons::key(url(i))) == expected.end()) {
            EXPECT_FALSE(icons->image(url(i))) << i;
        }
    }

    // A new size draws everything again in the cache's order, 35 to a batch, so the first
    // batch shows the order's head.
    heard.clear();
    icons->configure(32, 1, cg::ColorSpace::sRGB(), 0);
    ASSERT_TRUE(settle());
    if (expected.empty()) {
        EXPECT_TRUE(heard.empty());
        return;
    }
    ASSERT_FALSE(heard.empty());
    const std::size_t head = std::min<std::size_t>(35, expected.size());
    EXPECT_EQ(heard[0], std::set<std::string>(expected.begin(), expected.begin() + std::ptrdiff_t(head)));
}

INSTANTIATE_TEST_SUITE_P(Edits, AppIconsListEditTest, ::testing::ValuesIn(edits()),
                         [](const auto& info) {
                             std::string name;
                             for (const char c : std::string(info.param.name))
                                 if (std::isalnum(static_cast<unsigned char>(c)))
                                     name += c;
                             return name;
                         });
