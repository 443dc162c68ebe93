// The grid's update edits only the run of slots that changed and hands the caches only that
// run; a view given the same contents from nothing must end the same: one cell per key where
// page filling puts it, never two in a slot, the same selection, and caches that hold exactly
// the apps and folders the slots show.

#include "CellsFixture.h"

#include <map>
#include <random>
#include <set>

using namespace corvane;
using namespace corvane::test;

namespace {

class GridUpdateTwin : public CellsTest {
protected:
    void SetUp() override
    {
        CellsTest::SetUp();
        twinIcons = AppIcons::make();
        twinFaces = FolderFaces::make();
        twinFaces->style = [] { return IconArt::Style(); };
        twin = LaunchpadCellsView::make(twinIcons, twinFaces, "grid", {0, 0, 1512, 982});
    }
    void TearDown() override
    {
        twin.reset();
        twinFaces.reset();
        twinIcons.reset();
        CellsTest::TearDown();
    }

    // The twin shows the contents from an empty grid: every cell built by page filling.
    void rebuildTwin(const Contents& contents, std::optional<std::string> selected)
    {
        twin->clear();
        twin->update(contents, layout(), cg::ColorSpace::sRGB(), false, 2);
        if (selected)
            for (std::size_t s = 0; s < contents.size(); ++s)
                if (contents[s] && contents[s]->key() == *selected) {
                    twin->select(long(s));
                    break;
                }
    }

    static std::map<std::string, long> cellSlots(const LaunchpadCellsView& v, long lastSlot)
    {
        std::map<std::string, long> out;
        for (const auto& [key, cell] : v.cells())
            if (cell->slot <= lastSlot)
                out[key] = cell->slot;
        return out;
    }

    // Every cell of the view stands, alone, at a slot that holds its key.
    void expectOneCellPerSlot(const Contents& contents) const
    {
        std::map<long, std::string> taken;
        for (const auto& [key, cell] : view->cells()) {
            ASSERT_LT(std::size_t(cell->slot), contents.size()) << key;
            const auto& there = contents[std::size_t(cell->slot)];
            EXPECT_TRUE(there && there->key() == key) << key << " in slot " << cell->slot;
            const auto [at, alone] = taken.emplace(cell->slot, key);
            EXPECT_TRUE(alone) << key << " and " << at->second << " both in slot " << cell->slot;
            EXPECT_EQ(cell->root->position(), view->slotFrame(cell->slot)->origin) << key;
        }
    }

    // Once drawn, the caches hold a picture for every app and folder the slots show, and none
    // for an app they no longer show.
    void expectCachesShow(const Contents& contents, const std::vector<Content>& everything)
    {
        ASSERT_TRUE(settle(true));
        std::set<std::string> shown;
        for (const auto& c : contents)
            if (c)
                shown.insert(c->key());
        std::size_t appKeys = 0;
        for (const auto& c : everything) {
            const bool isShown = shown.count(c.key()) > 0;
            if (const auto* a = c.asApp()) {
                appKeys += isShown ? 1 : 0;
                EXPECT_EQ(icons->image(a->url) != nullptr, isShown) << c.key();
            } else if (isShown) {
                EXPECT_TRUE(faces->image(c.key())) << c.key();
            }
        }
        EXPECT_EQ(icons->stats().apps, appKeys);
    }

    std::shared_ptr<AppIcons> twinIcons;
    std::shared_ptr<FolderFaces> twinFaces;
    std::shared_ptr<LaunchpadCellsView> twin;
};

} // namespace

TEST_F(GridUpdateTwin, EditedContentsEndAsContentsShownFromNothing)
{
    // Few keys over many slots, so keys often stand twice; some slots empty.
    std::vector<Content> everything;
    for (int i = 0; i < 8; ++i)
        everything.push_back(app("App" + std::to_string(i)));
    for (int i = 0; i < 3; ++i)
        everything.push_back(folder("f" + std::to_string(i)));
    std::mt19937 random(20261227);
    const auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    const auto anything = [&]() -> std::optional<Content> {
        if (pick(8) == 0)
            return std::nullopt;
        return everything[std::size_t(pick(int(everything.size())))];
    };
    const long lastBuiltSlot = 2 * 6 - 1; // pages 0 and 1 around page 0

    Contents contents;
    for (int i = 0; i < 14; ++i)
        contents.push_back(anything());
    update(contents);
    std::optional<std::string> selected;
    for (int step = 0; step < 120; ++step) {
        SCOPED_TRACE(step);
        Contents next = contents;
        if (pick(12) == 0) {
            next.clear();
            for (int i = pick(20); i > 0; --i)
                next.push_back(anything());
        } else {
            const std::size_t at = std::size_t(pick(int(next.size()) + 1));
            const std::size_t removing = std::min<std::size_t>(std::size_t(pick(4)), next.size() - at);
            next.erase(next.begin() + long(at), next.begin() + long(at + removing));
            for (int i = pick(4); i > 0; --i)
                next.insert(next.begin() + long(at), anything());
        }
        if (pick(4) == 0 && !next.empty()) {
            view->select(pick(int(contents.size())));
            const auto slot = view->selectedSlot();
            selected = slot ? std::optional<std::string>(contents[std::size_t(*slot)]->key()) : std::nullopt;
        }
        update(next, layout(), pick(2) == 0);
        contents = next;
        clock.advance(1); // departures end
        if (selected && std::none_of(contents.begin(), contents.end(), [&](const auto& c) { return c && c->key() == *selected; }))
            selected.reset();

        rebuildTwin(contents, selected);
        expectOneCellPerSlot(contents);
        EXPECT_EQ(cellSlots(*view, lastBuiltSlot), cellSlots(*twin, lastBuiltSlot));
        EXPECT_EQ(view->selectedSlot(), twin->selectedSlot());
        EXPECT_EQ(view->stats().selected, twin->stats().selected);
        const auto s = view->stats(), t = twin->stats();
        EXPECT_EQ(std::tie(s.cells, s.apps, s.folders, s.pages), std::tie(t.cells, t.apps, t.folders, t.pages));
        expectCachesShow(contents, everything);
        if (HasFailure())
            break;
    }
}

TEST_F(GridUpdateTwin, AnEditNearTheEndTellsTheCachesTheRightPlaces)
{
    // Edits nearer the end than the start count the apps and folders before them from the end:
    // an app replaced and a folder removed there must leave every other app and folder shown.
    Contents contents;
    for (int i = 0; i < 24; ++i)
        contents.emplace_back(i % 4 == 3 ? folder("f" + std::to_string(i)) : app("App" + std::to_string(i)));
    update(contents);
    ASSERT_TRUE(settle(true));
    std::vector<Content> everything;
    for (const auto& c : contents)
        everything.push_back(*c);
    everything.push_back(app("Fresh"));
    everything.push_back(folder("g"));

    struct Case {
        const char* name;
        std::size_t at, removing;
        Contents added;
    };
    const std::vector<Case> cases = {
        {"an app replaced", 21, 1, {app("Fresh")}},
        {"a folder removed", 19, 1, {}},
        {"a folder and an app removed, a folder added", 18, 2, {folder("g")}},
        {"apps added before the last folder", 23, 0, {app("Fresh"), app("App99")}},
    };
    everything.push_back(app("App99"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Contents next = contents;
        next.erase(next.begin() + long(c.at), next.begin() + long(c.at + c.removing));
        next.insert(next.begin() + long(c.at), c.added.begin(), c.added.end());
        update(next);
        expectCachesShow(next, everything);
        update(contents);
        expectCachesShow(contents, everything);
    }
}
