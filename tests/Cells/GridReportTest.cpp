// The grid's report: where cells show their art, names and badges right now, which picture
// each shows and from where, the strip's stray layers, and the current page's keys by kind.

#include "CellsFixture.h"

#include "Folders/FolderApps.h"
#include "Platform/SurfaceBitmap.h"
#include "QuartzCore/BasicAnimation.h"
#include "QuartzCore/Transaction.h"

#include <cmath>
#include <functional>

namespace corvane::test {
namespace {

// A value that is not an array gives an empty list. An element that is not a number becomes NaN,
// which keeps its place and equals nothing, so a comparison fails instead of passing by accident.
std::vector<double> numbers(const ns::Value& value)
{
    std::vector<double> out;
    if (const auto* array = value.arrayValue())
        for (const auto& v : *array)
            out.push_back(v.numberAsDouble().value_or(std::nan("")));
    return out;
}

// The bundles live as long as the test, so the icons drawn from them can still be looked up after
// the grid has been filled.
class GridReport : public CellsTest {
protected:
    FolderApps bundles;

    bool settle() { return CellsTest::settle(true); }

    // Makes a layer the strip does not own. It gets a small picture because a layer without
    // contents is not counted, and actions are off so that the frame and opacity apply at once
    // instead of animating in.
    std::shared_ptr<ca::Layer> stray(cg::Rect frame, float opacity)
    {
        auto layer = ca::Layer::make();
        ca::ActionsOff off;
        layer->setFrame(frame);
        layer->setOpacity(opacity);
        layer->setContents(ns::Any::of(SurfaceBitmap::make(4, 4, cg::ColorSpace::sRGB())->surface));
        view->strip()->addSublayer(layer);
        return layer;
    }
};

TEST_F(GridReport, WithoutStraysTheStripReportIsEmpty)
{
    update(apps(3));
    // A bare layer without contents is no stray either.
    {
        ca::ActionsOff off;
        view->strip()->addSublayer(ca::Layer::make());
    }
    const auto strays = view->strayLayerReport();
    EXPECT_EQ(strays.at("count").integerValue(), 0);
    // No layer can have an opacity of -1, so the value tells "no strays" apart from a stray that
    // is fully transparent.
    EXPECT_EQ(strays.at("opacity").realValue(), -1.0);
    ASSERT_TRUE(strays.at("frames").arrayValue());
    EXPECT_TRUE(strays.at("frames").arrayValue()->empty());
}

TEST_F(GridReport, WithoutALayoutNoCellsOrGroupsButTheStraysAreListed)
{
    // Frames are rounded to two decimals and opacities to three: 10.004 becomes 10, 20.125 becomes
    // 20.13 and 0.12345 becomes 0.123. 20.125 has an exact binary form, so it is a true half and
    // tests the direction of rounding.
    stray({10.004, 20.125, 30, 40}, 0.12345f);
    stray({1, 2, 3, 4}, 1);
    EXPECT_TRUE(view->report().empty());
    EXPECT_TRUE(view->keyGroups().empty());
    const auto strays = view->strayLayerReport();
    EXPECT_EQ(strays.at("count").integerValue(), 2);
    // The summary opacity is the 0.123 of the first stray, not the 1 of the second.
    EXPECT_EQ(strays.at("opacity").realValue(), 0.123);
    const auto* frames = strays.at("frames").arrayValue();
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 2u);
    EXPECT_EQ(numbers((*frames)[0]), (std::vector<double>{10, 20.13, 30, 40, 0.123})) << "halves round away from zero";
    EXPECT_EQ(numbers((*frames)[1]), (std::vector<double>{1, 2, 3, 4, 1}));
}

TEST_F(GridReport, ACellWithoutArtReportsNoPictureButItsName)
{
    // Set before the update, so that the cell is built without art from the start.
    view->setParts({LaunchpadCellsView::Parts::names});
    const Contents contents = apps(2);
    update(contents);
    const auto& cell = *view->cells().at(contents[0]->key());
    ASSERT_FALSE(cell.art);
    const auto report = view->cellReport(cell);
    EXPECT_EQ(report.at("slot").integerValue(), 0);
    EXPECT_EQ(*report.at("picture").stringValue(), "none");
    EXPECT_EQ(report.at("px").integerValue(), 0);
    EXPECT_EQ(report.at("pic").integerValue(), 0);
    ASSERT_TRUE(cell.name);
    EXPECT_EQ(numbers(report.at("name")).size(), 3u) << "the name is reported all the same";
    for (const char* absent : {"box", "model", "badge", "glass"})
        EXPECT_FALSE(report.count(absent)) << absent;
    // The source agrees with the report: kind "none", with 0 for both the width and the identity.
    EXPECT_EQ(view->pictureSource(cell), (LaunchpadCellsView::PictureSource{"none", 0, 0}));
}

// One cell for each origin a picture can have: the icon drawn for an app, a folder's face, a live
// tile, and a surface put on the cell directly, which the view cannot trace and calls "other".
TEST_F(GridReport, PicturesAreToldByWhereTheyComeFrom)
{
    const auto mini = bundles.make("Mini", FolderApps::colour(1));
    const Contents contents = {Content::app(bundles.make("Drawn", FolderApps::colour(0)), "Drawn"),
                               Content::folder(LaunchpadFolder{"f", "F", {mini}}), app("Live"), app("Stray")};
    update(contents);
    // Drawing has to be finished here, since the icon and the face image are read below for their
    // widths.
    ASSERT_TRUE(settle());
    // Wider than high, so that a "px" of 24 can only be the width.
    const auto tile = SurfaceBitmap::make(24, 16, cg::ColorSpace::sRGB())->surface;
    view->setLive(tile, contents[2]->key());
    auto stranger = SurfaceBitmap::make(12, 12, cg::ColorSpace::sRGB())->surface;
    view->cells().at(contents[3]->key())->setPicture(ns::Any::of(stranger));

    struct Case {
        std::size_t slot;
        const char* kind;
        long px;
    };
    const auto drawn = icons->image(contents[0]->asApp()->url);
    ASSERT_TRUE(drawn);
    const std::vector<Case> cases = {
        {0, "art", long(drawn->width())},
        {1, "face", long(view->faceImage("f")->width())},
        {2, "live", 24},
        {3, "other", 12},
    };
    const auto report = view->report();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const auto& entry = report.at(contents[c.slot]->key());
        EXPECT_EQ(*entry.at("picture").stringValue(), c.kind);
        EXPECT_EQ(entry.at("px").integerValue(), c.px);
        EXPECT_NE(entry.at("pic").integerValue(), 0);
        EXPECT_LT(std::abs(*entry.at("pic").integerValue()), 100000);
    }
    EXPECT_NE(report.at(contents[2]->key()).at("pic").integerValue(), report.at(contents[3]->key()).at("pic").integerValue());
    // "pic" is the picture's identity hash modulo 100000, sign kept.
    const auto shortIdentity = [](const void* object) { return long(std::hash<const void*>{}(object)) % 100000; };
    EXPECT_EQ(report.at(contents[2]->key()).at("pic").integerValue(), shortIdentity(tile.get()));
    EXPECT_EQ(report.at(contents[3]->key()).at("pic").integerValue(), shortIdentity(stranger.get()));
}

TEST_F(GridReport, PlacesAreReadOnScreenMidAnimation)
{
    // The pictures come first, so that the badge exists when the label is set. The test needs one
    // cell that has art, name, dot and badge together.
    view->badgePictures = std::make_shared<TestBadges>();
    const Contents contents = {app("A", true), app("B")};
    update(contents);
    view->setBadgeLabels({{contents[0]->key(), "1"}}, false);
    const auto& cell = *view->cells().at(contents[0]->key());
    ASSERT_TRUE(cell.art && cell.name && cell.dot && cell.badge);

    const auto before = view->cellReport(cell);
    const auto model = numbers(before.at("model"));
    const auto box = numbers(before.at("box"));
    ASSERT_EQ(box.size(), 4u);
    EXPECT_EQ(std::vector<double>(box.begin(), box.begin() + 3), model) << "at rest the box is the model frame";

    // Half-way through an animation that moves the cell by 100 points and halves its art.
    auto slide = ca::BasicAnimation::make("position");
    slide->setFromValue(ns::Any::of(cg::Point{100, 0}));
    slide->setToValue(ns::Any::of(cg::Point{0, 0}));
    // Additive, so the offset is laid over the cell's real position: 100 points at the start, none
    // at the end, 50 half-way.
    slide->setAdditive(true);
    slide->setDuration(1);
    cell.root->add(slide, "test");
    auto shrink = ca::BasicAnimation::make("transform");
    shrink->setFromValue(ns::Any::of(ca::Transform3D::makeScale(0, 0)));
    shrink->setToValue(ns::Any::of(ca::Transform3D::identity()));
    shrink->setDuration(1);
    cell.art->layer()->add(shrink, "test");
    clock.advance(0.5);

    const auto during = view->cellReport(cell);
    const auto moved = numbers(during.at("box"));
    EXPECT_NEAR(moved[2], box[2] / 2, 0.01);
    // At half scale about its middle the art's left edge moves right by a quarter of its width.
    // For a width of 60 that is 15 points, on top of the 50 from the slide.
    EXPECT_NEAR(moved[0], box[0] + 50 + box[2] / 4, 0.01) << "shrunk about its middle, moved by half the slide";
    EXPECT_EQ(numbers(during.at("model")), model) << "the model stays";
    for (const char* key : {"name", "dot", "badge"}) {
        SCOPED_TRACE(key);
        const auto a = numbers(before.at(key)), b = numbers(during.at(key));
        ASSERT_GE(a.size(), 2u);
        // Name, dot and badge follow the root's slide but not the art's shrink, so x grows by 50
        // and y stays.
        EXPECT_NEAR(b[0], a[0] + 50, 0.01);
        EXPECT_EQ(b[1], a[1]);
    }
    EXPECT_EQ(numbers(during.at("name"))[2], 1) << "the name's opacity";
    EXPECT_EQ(numbers(during.at("nameFrame")).size(), 4u);
}

TEST_F(GridReport, KeyGroupsListTheCurrentPageInSlotOrder)
{
    view->badgePictures = std::make_shared<TestBadges>();
    // Slots 0 to 5 are page 0 with a gap at slot 3. Z comes before A and "f" before "e", so a list
    // sorted by key would not pass for slot order. The six extra apps fill page 1, where
    // contents[7] gets a badge that must not be listed.
    Contents contents = {app("Z"), folder("f"), app("New", true), std::nullopt, app("A"), folder("e")};
    for (auto& extra : apps(6, "Next"))
        contents.push_back(extra);
    update(contents, layout(3, 2));
    view->setLive(SurfaceBitmap::make(8, 8, cg::ColorSpace::sRGB())->surface, contents[4]->key());
    view->setBadgeLabels({{"e", "3"}, {contents[0]->key(), "1"}, {contents[7]->key(), "2"}}, false);

    const auto groups = view->keyGroups();
    using Keys = std::vector<std::string>;
    EXPECT_EQ(groups.at("apps"), (Keys{contents[0]->key(), contents[2]->key(), contents[4]->key()}));
    EXPECT_EQ(groups.at("folders"), (Keys{"f", "e"}));
    EXPECT_EQ(groups.at("new"), (Keys{contents[2]->key()}));
    EXPECT_EQ(groups.at("live"), (Keys{contents[4]->key()}));
    EXPECT_EQ(groups.at("badged"), (Keys{contents[0]->key(), "e"})) << "the next page's badge is not listed";

    view->setLive(nullptr, contents[4]->key());
    EXPECT_FALSE(view->keyGroups().count("live")) << "an empty group is left out";

    // Six slots less the gap make five entries.
    EXPECT_EQ(view->report().size(), 5u) << "the current page only";
    // The filter narrows the current page and does not reach beyond it, so the key from page 1
    // yields no entry.
    const auto some = view->report(std::set<std::string>{"f", contents[7]->key()});
    ASSERT_EQ(some.size(), 1u);
    EXPECT_TRUE(some.count("f"));
    // An empty set asks for nothing and gets nothing, unlike a call without a set, which reports
    // the whole page.
    EXPECT_TRUE(view->report(std::set<std::string>{}).empty());
}

} // namespace
} // namespace corvane::test
