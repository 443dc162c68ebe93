// The pane view: its measures for the window, where items, the footer and the preview land,
// how it follows rows that hide, and how scrolling and display options reach its pocket.

#include "SettingsFixture.h"

#include "Settings/SettingsFooterView.h"
#include "Settings/SettingsGroupView.h"
#include "Settings/SettingsPaneView.h"
#include "Settings/SettingsPreviewView.h"
#include "Settings/SettingsRowView.h"
#include "Settings/SettingsScrollPocket.h"
#include "Settings/SettingsTileView.h"

#include "AppKit/ClipView.h"
#include "AppKit/ScrollView.h"

namespace {

using corvane::DisplayOptions;
using corvane::SettingsFooter;
using corvane::SettingsItem;
using corvane::SettingsPaneView;
using corvane::SettingsPreview;
using corvane::SettingsRowView;
using corvane::SettingsTile;
using settingstest::SettingsTest;

// A row whose height ignores the width it is offered, so a test decides exactly what each row adds
// to the pane's totals.
class SizedRow final : public SettingsRowView {
public:
    explicit SizedRow(cg::Float h) : h(h) {}
    cg::Float height(cg::Float) const override { return h; }
    // Writing this field tells nobody; a test that changes it on a row already in a pane must call
    // heightDidChange() afterwards.
    cg::Float h;
};

std::shared_ptr<SizedRow> rowOf(cg::Float h) { return std::make_shared<SizedRow>(h); }
SettingsTile gear() { return SettingsTile::makeHex("gearshape.fill", nullptr, 0xA9AFBD, 0x6C7385, 0.58, ct::fontweight::semibold); }

class PaneView : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        DisplayOptions reduced;
        reduced.reduceMotion = true;   // rows show and hide at once
        DisplayOptions::standIn(reduced);
    }
    void TearDown() override {
        DisplayOptions::standIn(std::nullopt);
        SettingsTest::TearDown();
    }
    // Gives the pane the window column's width of 395 and, by default, a height of 300, then runs
    // the main loop until idle so that work queued by the setup is done before a test measures
    // anything.
    std::shared_ptr<SettingsPaneView> show(std::optional<SettingsPreview> preview, std::vector<SettingsItem> items,
                                           std::optional<SettingsFooter> footer, cg::Float height = 300) {
        auto pane = SettingsPaneView::make("look", "Look", gear(), std::move(preview), items, std::move(footer));
        pane->setFrame({0, 0, 395, height});
        content->addSubview(pane);
        dispatch::mainLoop().runUntilIdle();
        return pane;
    }
    // Takes a point in window coordinates and sends the event through the application, so the view
    // that gets it is found by the usual dispatch and not chosen by the test. Precise deltas are
    // in points, not lines.
    void wheel(cg::Point inWindow, double dy) {
        ns::Event::Fields f;
        f.type = ns::EventType::scrollWheel;
        f.locationInWindow = inWindow;
        f.window = window;
        f.scrollingDeltaY = dy;
        f.hasPreciseScrollingDeltas = true;
        ns::Application::shared()->sendEvent(ns::Event::make(f));
    }
};

// The items need just 20, the stack's height for an empty list, yet the document is 300 - 52 = 248
// high: it is stretched to what is visible below the title area.
TEST_F(PaneView, AnEmptyPaneStillFillsTheVisibleArea) {
    const auto pane = show(std::nullopt, {}, std::nullopt);
    EXPECT_EQ(pane->itemsHeight(), 20);
    EXPECT_EQ(pane->fullest(), 0);
    EXPECT_EQ(pane->scroll()->frame(), (cg::Rect{0, 0, 395, 300}));
    EXPECT_EQ(pane->document()->frame().size.height, 300 - 52);
    EXPECT_EQ(pane->tile()->frame(), (cg::Rect{16, 15, 22, 22}));
    EXPECT_EQ(pane->titleLabel()->frame().origin.x, 46);
    // At rest, under the taller title area of a pane without a preview.
    EXPECT_EQ(pane->scroll()->contentInsets().top, 52);
    EXPECT_EQ(pane->offset(), 0);
    EXPECT_EQ(pane->pocket()->pocket()->edge(), corvane::SettingsPocketEdge::withoutPreview());
}

// fullest() adds up the rows inside groups, 40 + 50 + 60 = 150, and leaves out the single view of
// 30. It keeps counting a hidden row, while itemsHeight() drops by that row's 50 and what lies
// below moves up by the same amount.
TEST_F(PaneView, HidingARowLowersTheItemsButNotTheFullest) {
    const auto a = rowOf(40), b = rowOf(50), c = rowOf(60);
    const auto single = rowOf(30);
    const auto pane = show(std::nullopt, {SettingsItem::group("First", {a, b}), SettingsItem::view(single), SettingsItem::group(std::nullopt, {c})},
                           std::nullopt);
    const cg::Float full = pane->itemsHeight();
    EXPECT_EQ(pane->fullest(), 150);
    // There is one slot per item, null where the item has no title. groups() in contrast holds the
    // groups alone, so its index 1 is the third item.
    ASSERT_EQ(pane->titleLabels().size(), 3u);
    EXPECT_NE(pane->titleLabels()[0], nullptr);
    EXPECT_EQ(pane->titleLabels()[1], nullptr);
    const cg::Float singleY = single->frame().origin.y;
    const cg::Float lastY = pane->groups()[1]->frame().origin.y;

    b->setIsShown(false);
    EXPECT_EQ(pane->itemsHeight(), full - 50);
    EXPECT_EQ(pane->fullest(), 150);
    EXPECT_EQ(single->frame().origin.y, singleY - 50);
    EXPECT_EQ(pane->groups()[1]->frame().origin.y, lastY - 50);

    single->h = 70;
    // The single view grew from 30 to 70, so the total gains 40 on top of the 50 lost to the
    // hidden row.
    single->heightDidChange();
    EXPECT_EQ(pane->itemsHeight(), full - 50 + 40);
}

TEST_F(PaneView, TheFooterKeepsToTheBottomOrFollowsTheItems) {
    const SettingsFooter footer{"Corvane keeps its settings in the launcher.", SettingsFooter::Link{"Acknowledgements", {}}};
    const auto shortPane = show(std::nullopt, {SettingsItem::view(rowOf(40))}, footer);
    // Layout is forced before the footer's frame is read, since its height depends on how its text
    // is laid out.
    shortPane->layoutSubtreeIfNeeded();
    const cg::Rect f = shortPane->footer()->frame();
    // The short pane's document is 248 high, so the footer ends at 228, well below the single row
    // it follows.
    EXPECT_EQ(f.maxY(), shortPane->document()->frame().size.height - 20);
    EXPECT_EQ(f.origin.x, 16);
    EXPECT_EQ(f.size.width, 363);
    // The item's 40, the stack's closing 20, the footer, and the 16 gap above it.
    EXPECT_EQ(shortPane->itemsHeight(), 40 + 20 + f.size.height + 16);

    std::vector<SettingsItem> many;
    std::shared_ptr<SizedRow> last;
    // The assignment inside the call keeps a pointer to the row added last, whose frame is needed
    // below.
    for (int i = 0; i < 8; ++i) many.push_back(SettingsItem::view(last = rowOf(60)));
    const auto longPane = show(std::nullopt, many, footer);
    longPane->layoutSubtreeIfNeeded();
    // Eight rows of 60 with seven gaps of 16 already make 592, more than the pane shows, so the
    // document takes the items' height and the footer follows the last row.
    EXPECT_GT(longPane->itemsHeight(), 300);
    EXPECT_EQ(longPane->document()->frame().size.height, longPane->itemsHeight());
    EXPECT_EQ(longPane->footer()->frame().origin.y, last->frame().maxY() + 16);
}

TEST_F(PaneView, APreviewIsKeptToTheContentWidthAndSixteenByTenWithoutAnAspect) {
    const auto wide = show(SettingsPreview::make(std::make_shared<ns::View>(), 2, 500), {}, std::nullopt);
    EXPECT_EQ(wide->previewBox()->frame(), (cg::Rect{16, 52, 363, std::round(363.0 / 2)}));
    EXPECT_EQ(wide->pocket()->pocket()->edge(), corvane::SettingsPocketEdge::withPreview());
    // The scroll view starts 32 above the box's bottom.
    EXPECT_EQ(wide->scroll()->frame().origin.y, 52 + std::round(363.0 / 2) - 32);

    const auto flat = show(SettingsPreview::make(std::make_shared<ns::View>(), 0, 200), {}, std::nullopt);
    // An aspect of 0 falls back to 1.6, and 200 / 1.6 = 125. The narrower box is centred in the
    // content: (363 - 200) / 2 = 81.5 rounds to 82, so x is 98.
    EXPECT_EQ(flat->previewHeight(), 125);
    EXPECT_EQ(flat->previewBox()->frame(), (cg::Rect{16 + std::round((363 - 200) / 2.0), 52, 200, 125}));
    // A negative width is raised to 1 when the preview is made.
    EXPECT_EQ(SettingsPreview::make(nullptr, 1, -4).width, 1);
}

TEST_F(PaneView, ScrollingOverThePreviewScrollsTheItems) {
    std::vector<SettingsItem> many;
    for (int i = 0; i < 10; ++i) many.push_back(SettingsItem::view(rowOf(60)));
    const auto pane = show(SettingsPreview::make(std::make_shared<ns::View>(), 16.0 / 10, 300), many, std::nullopt);
    const auto box = pane->previewBox();
    const cg::Float before = pane->scroll()->contentView()->bounds().origin.y;
    // The box is 300 by 188 and the scroll view starts 32 above its bottom, so this point lies
    // outside the scroll view. The items move only if the wheel event is passed on to them.
    wheel(box->convertTo(cg::Point{150, 40}, nullptr), -30);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_NE(pane->scroll()->contentView()->bounds().origin.y, before);
    EXPECT_GT(pane->offset(), 0);
    EXPECT_GT(pane->pocket()->lastLook().progress, 0);
}

TEST_F(PaneView, ADisplayOptionsChangeRestylesThePocketWithoutScrolling) {
    std::vector<SettingsItem> many;
    for (int i = 0; i < 10; ++i) many.push_back(SettingsItem::view(rowOf(60)));
    const auto pane = show(std::nullopt, many, std::nullopt);
    // At rest the bounds origin is minus the top inset of 52, and offset() counts from there, so
    // an origin of -32 reads as an offset of 20. That is already enough for full progress.
    pane->scroll()->contentView()->setBoundsOrigin({0, -52 + 20});
    dispatch::mainLoop().runUntilIdle();
    ASSERT_EQ(pane->offset(), 20);
    EXPECT_FALSE(pane->pocket()->lastLook().hard);
    EXPECT_EQ(pane->pocket()->lastLook().progress, 1);

    DisplayOptions contrast;
    // Reduced motion stays on so that contrast is the one option that changes.
    contrast.reduceMotion = true;
    contrast.increaseContrast = true;
    DisplayOptions::standIn(contrast);
    dispatch::mainLoop().runUntilIdle();
    EXPECT_TRUE(pane->pocket()->lastLook().hard);
    EXPECT_EQ(pane->offset(), 20);
}

TEST_F(PaneView, GoingAwayRemovesItsObservers) {
    const auto centre = ns::NotificationCenter::defaultCenter();
    const auto before = centre->observerCount();
    {
        auto pane = SettingsPaneView::make("p", "P", gear(), std::nullopt, {}, std::nullopt);
        // The pane is never put in a window, so this pointer should be its last owner. An observer
        // that held the pane strongly would keep it alive past the block, and the count would not
        // come back down.
        EXPECT_GE(centre->observerCount(), before + 2);
    }
    EXPECT_EQ(centre->observerCount(), before);
}

TEST_F(PaneView, IsPicturedInLightAndDark) {
    std::vector<SettingsItem> items{SettingsItem::group("Open", {rowOf(42), rowOf(42)}), SettingsItem::view(rowOf(42))};
    const auto pane = show(SettingsPreview::make(std::make_shared<ns::View>(), 16.0 / 10, 300), items,
                           SettingsFooter{"Every change goes to the launcher at once.", std::nullopt});
    // The same pane is pictured twice, with the loop run after each change of appearance so the
    // new colours are in place. The ink check over the title catches a picture that was written
    // but shows no text.
    for (auto [appearance, name] : {std::pair{ns::Appearance::aqua(), "light"}, std::pair{ns::Appearance::darkAqua(), "dark"}}) {
        window->setAppearance(appearance);
        dispatch::mainLoop().runUntilIdle();
        EXPECT_TRUE(window->writeSnapshotPNG(settingstest::picturePath(std::string("settings-pane-") + name + ".png")));
        EXPECT_GT(settingstest::inkIn(*window, pane->titleLabel()->convertTo(pane->titleLabel()->bounds(), nullptr)), 0.1);
    }
}

} // namespace
