#include "CellsFixture.h"

#include "CoreGraphics/Color.h"
#include "Icons/IconPlacement.h"
#include "Folders/FolderApps.h"
#include "QuartzCore/Renderer.h"
#include "QuartzCore/Transaction.h"

#include <filesystem>

using namespace corvane;
using namespace corvane::test;

namespace {

class CellPictures : public CellsTest {
protected:
    FolderApps bundles;

    // Serves the main queue until both caches have drawn everything they want.
    bool settle() { return CellsTest::settle(true); }

    std::vector<std::string> animatedLayers() const
    {
        std::vector<std::string> out;
        eachLayer(*view->layer(), [&](const ca::Layer& layer) {
            for (const auto& key : layer.animationKeys())
                out.push_back(layer.name() + ":" + key);
        });
        return out;
    }
};

} // namespace

TEST_F(CellPictures, NoStripOrCellChangeAnimatesImplicitly)
{
    // Outside any explicit transaction, with actions on, as a host's calls arrive.
    ASSERT_FALSE(ca::Transaction::disableActions());
    auto badges = std::make_shared<TestBadges>();
    view->badgePictures = badges;
    Contents contents = apps(14);
    contents.insert(contents.begin() + 2, folder("f", {}));
    update(contents);
    view->setBadgeLabels({{contents[0]->key(), "2"}, {"f", "5"}}, false);
    EXPECT_EQ(badges->asked, (std::vector<std::string>{"2", "5"}));
    view->setOffset(-40);
    view->showPage(1);
    view->setPage(2, LaunchpadCellsView::PageRange{1, 2});
    update(apps(9));
    view->setFrame({0, 0, 1400, 900});
    view->layout();
    view->picturesChanged({contents[1]->key(), "f"});
    view->showPage(0);
    view->clear();
    EXPECT_EQ(animatedLayers(), std::vector<std::string>());
}

TEST_F(CellPictures, BadgesLandOnlyWithALabelAPictureCacheAndArt)
{
    Contents contents = apps(3);
    update(contents);
    const auto key = contents[0]->key();
    view->setBadgeLabels({{key, "1"}}, false);
    EXPECT_FALSE(view->cells().at(key)->badge) << "no badge pictures yet";

    view->badgePictures = std::make_shared<TestBadges>();
    view->setBadgeLabels({{key, "1"}}, false);
    EXPECT_FALSE(view->cells().at(key)->badge) << "equal labels change nothing unless forced";
    view->setBadgeLabels({{key, "1"}}, true);
    const auto& cell = view->cells().at(key);
    ASSERT_TRUE(cell->badge);
    // The test geometry puts the label 14 left of the box's right edge and 4 above it.
    const auto frame = view->slotFrame(0);
    const cg::Rect box = IconPlacement::frame(frame->cell, layout(), 2);
    EXPECT_DOUBLE_EQ(cell->badge->frame().minX(), box.minX() - frame->origin.x + box.width() - 14 - 6);
    EXPECT_DOUBLE_EQ(cell->badge->frame().minY(), box.minY() - frame->origin.y - 4 - 6);

    // New cells take their badge as they are made; a removed label takes it away.
    update(apps(4));
    EXPECT_TRUE(view->cells().at(key)->badge);
    view->setBadgeLabels({}, false);
    EXPECT_FALSE(view->cells().at(key)->badge);
    EXPECT_EQ(view->stats().layers, 4 * 3) << "root, icon and name sprite";
}

TEST_F(CellPictures, AnAnnouncementForUnbuiltKeysOnlyRecounts)
{
    update(apps(30));
    const auto before = roots();
    const auto layers = view->stats().layers;
    view->picturesChanged({"/Applications/App29.app", "nobody"});
    EXPECT_EQ(roots(), before);
    EXPECT_EQ(view->stats().layers, layers);
}

// A page of 35 apps and folders drawn by the caches, with two badges, for a person to look at.
TEST_F(CellPictures, APageOfAppsAndFoldersRendersForAPersonToLookAt)
{
    const auto grid = LaunchpadLayout({1512, 982}, std::nullopt, std::nullopt, 64, LaunchpadLayout::DockSide::bottom, 32, 24,
                                      36, false, 1);
    ASSERT_EQ(grid.columns * grid.rows, 35);
    Contents contents;
    int colour = 0;
    for (int i = 0; i < 35; ++i) {
        if (i % 7 == 3) {
            const int count = 2 + i % 8;
            contents.emplace_back(Content::folder(
                LaunchpadFolder{"folder" + std::to_string(i), "Folder", bundles.make("f" + std::to_string(i) + "-", count, colour)}));
            colour += count;
        } else {
            const auto url = bundles.make("App" + std::to_string(i), FolderApps::colour(colour++));
            contents.emplace_back(Content::app(url, "App " + std::to_string(i)));
        }
    }
    view->badgePictures = std::make_shared<TestBadges>();
    view->setBadgeLabels({{contents[0]->key(), "3"}, {contents[3]->key(), "12"}}, false);
    update(contents, grid, false, cg::ColorSpace::sRGB(), 2);
    ASSERT_TRUE(settle());

    const auto s = view->stats();
    EXPECT_EQ(s.made, 35);
    EXPECT_EQ(s.icons, 30);
    EXPECT_EQ(s.iconsShowing, 30);
    EXPECT_EQ(s.faces, 5);
    EXPECT_EQ(s.facesShowing, 5);
    EXPECT_TRUE(view->cells().at(contents[0]->key())->badge);
    EXPECT_TRUE(view->cells().at(contents[3]->key())->badge);

    // On the platform a flipped view's backing layer draws its geometry top-down; the stand-in
    // leaves that to whoever renders the view.
    ca::Transaction::begin();
    ca::Transaction::setDisableActions(true);
    view->layer()->setGeometryFlipped(true);
    view->layer()->setBackgroundColor(cg::Color::srgb(0.16, 0.22, 0.32));
    ca::Transaction::commit();

    // The first app's icon shows its own colour at the centre of its cell.
    const auto bitmap = ca::Renderer::render(view->layer(), 1);
    ASSERT_TRUE(bitmap);
    const auto first = view->slotFrame(0);
    const cg::Rect box = IconPlacement::frame(first->cell, grid, 2);
    const auto image = bitmap->makeImage();
    const auto px = pixel(*image, long(box.midX()), long(box.midY()));
    const RGB want = FolderApps::colour(0);
    EXPECT_NEAR(px[2], want.r, 12);
    EXPECT_NEAR(px[1], want.g, 12);
    EXPECT_NEAR(px[0], want.b, 12);

    const std::string path = std::string(CORVANE_BINARY_DIR) + "/pictures/cells-page.png";
    ASSERT_TRUE(ca::Renderer::writePNG(view->layer(), path, 1));
    EXPECT_TRUE(std::filesystem::exists(path));

    // Dismissing: no parts let both caches go and leave no picture on any cell.
    view->setParts({0});
    EXPECT_EQ(icons->stats().drawn, 0u);
    EXPECT_EQ(faces->stats().drawn, 0u);
    const auto after = view->stats();
    EXPECT_EQ(after.iconsShowing + after.facesShowing + after.icons + after.faces, 0);
    EXPECT_EQ(after.made, 35) << "bare cells stay";
}
