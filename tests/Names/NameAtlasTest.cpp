// Page atlases: the packing's cheapest page, the grey-alpha and full-colour surfaces, the
// entries in job order, and serial and parallel drawing giving the same bytes.

#include "Names/FolderNameText.h"
#include "Names/NameAtlas.h"
#include "Platform/PrivateCA.h"
#include "QuartzCore/Filter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace corvane {
namespace {

using NameAtlas::Format;
using NameAtlas::ItemSize;
using NameAtlas::Placement;

// Builds a page of any length from twelve names. Later rounds add the index, so 12 gives "Safari
// 12" and no label appears twice.
std::vector<NameAtlas::Job> pageOfNames(int count)
{
    const char* names[] = {"Safari", "Mail", "Calendar", "Photos", "Music", "Wonderful Application Name",
                           "Notes", "Reminders", "Maps", "Jigsaw Puzzles", "Q", "System Settings"};
    std::vector<NameAtlas::Job> jobs;
    for (int i = 0; i < count; ++i) {
        // Appended, not " " + number: GCC 12 warns (-Wrestrict) about that, wrongly.
        std::string name = names[i % 12];
        if (i >= 12) {
            name += ' ';
            name += std::to_string(i);
        }
        jobs.push_back({name, 84});
    }
    return jobs;
}

// The page's rows without their padding.
std::vector<std::uint8_t> bytes(const NameAtlas::Page& page)
{
    const auto& s = *page.surface;
    const std::size_t row = s.width() * s.bytesPerElement();
    std::vector<std::uint8_t> out(row * s.height());
    for (std::size_t y = 0; y < s.height(); ++y)
        std::memcpy(out.data() + y * row, static_cast<const std::uint8_t*>(s.baseAddress()) + y * s.bytesPerRow(), row);
    return out;
}

// Names are set on shelves, and the page width is tried in steps of 16 pixels. The cost is the
// row, rounded up to 64 bytes, times the height, rounded up to 16384. At width 160 with 2 bytes a
// pixel that is 320 * 40 = 12800, so 16384; at 112 it is 256 * 80 = 20480, so 32768.
TEST(NameAtlas, PackingKeepsTheCheapestPageAndTheNarrowestOfEqualCosts)
{
    struct Case {
        const char* name;
        std::vector<std::optional<ItemSize>> items;
        int bytesPerPixel;
        int width, height;
        std::vector<std::optional<Placement>> placements;
        std::size_t shelves;
    };
    for (const Case& c : std::vector<Case>{
             // Two shelves cost 32768 bytes at 112...144; one shelf at 160 rounds to 16384.
             {"two names side by side", {ItemSize{100, 40}, ItemSize{60, 40}}, 2, 160, 40, {Placement{0, 0}, Placement{100, 0}}, 1},
             // 32, 48 and 64 all round to 16384 bytes: the narrowest wins, one name a shelf.
             {"equal costs", {ItemSize{30, 10}, ItemSize{30, 10}}, 2, 32, 20, {Placement{0, 0}, Placement{0, 10}}, 2},
             {"one name", {ItemSize{37, 12}}, 4, 48, 12, {Placement{0, 0}}, 1},
             // Tallest first; equal heights in index order; an absent item takes no room.
             {"by height, then index",
              {ItemSize{50, 10}, std::nullopt, ItemSize{50, 20}, ItemSize{50, 10}},
              4,
              64,
              40,
              {Placement{0, 20}, std::nullopt, Placement{0, 0}, Placement{0, 30}},
              3},
         }) {
        SCOPED_TRACE(c.name);
        // In the last case one name a shelf costs 256 * 40 = 10240 bytes and three abreast 640 *
        // 20 = 12800. Both round to 16384, so the narrower 64 wins over 160.
        const auto packed = NameAtlas::pack(c.items, c.bytesPerPixel);
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->width, c.width);
        EXPECT_EQ(packed->height, c.height);
        EXPECT_EQ(packed->placements, c.placements);
        EXPECT_EQ(packed->shelves.size(), c.shelves);
    }
    EXPECT_FALSE(NameAtlas::pack({}, 2));
    // A list of nothing but absent items is as empty as no list.
    EXPECT_FALSE(NameAtlas::pack({std::nullopt, std::nullopt}, 2));
}

TEST(NameAtlas, NothingToDrawGivesNoPage)
{
    EXPECT_FALSE(NameAtlas::build({}, Format::greyAlpha, false, std::nullopt, 2));
    // Labels that are empty or just spaces have no ink and count as nothing to draw. Here they are
    // built in parallel, so that path meets an empty page as well.
    EXPECT_FALSE(NameAtlas::build({{"", 84}, {"   ", 84}}, Format::bgra, true, std::nullopt, 2));
    EXPECT_FALSE(NameAtlas::build(pageOfNames(3), Format::bgra, false, std::nullopt, 0));

    // The switch holds for the whole process, so the result is kept aside and the switch turned
    // back before anything is checked.
    io::Surface::setCreationFailsForTesting(true);
    const auto failed = NameAtlas::build(pageOfNames(3), Format::bgra, false, std::nullopt, 2);
    io::Surface::setCreationFailsForTesting(false);
    EXPECT_FALSE(failed);
}

TEST(NameAtlas, EntriesFollowTheJobsAndBlankNamesTakeNoRoom)
{
    const std::vector<NameAtlas::Job> jobs{{"Safari", 84}, {"    ", 84}, {"Mail", 84}, {"", 84}};
    const auto page = NameAtlas::build(jobs, Format::greyAlpha, false, 0.0, 2);
    ASSERT_TRUE(page);
    // An entry exists for each job, blank ones included, so callers can use a job's index without
    // a mapping of their own.
    ASSERT_EQ(page->entries.size(), 4u);
    EXPECT_FALSE(page->entries[1]);
    EXPECT_FALSE(page->entries[3]);
    EXPECT_EQ(page->scale, 2);

    // The same names without the blanks must pack identically; job 2 of the first page is
    // therefore job 1 here.
    const auto bare = NameAtlas::build({{"Safari", 84}, {"Mail", 84}}, Format::greyAlpha, false, 0.0, 2);
    EXPECT_EQ(page->surface->width(), bare->surface->width());
    EXPECT_EQ(page->surface->height(), bare->surface->height());
    EXPECT_EQ(page->entries[0], bare->entries[0]);
    EXPECT_EQ(page->entries[2], bare->entries[1]);

    for (const std::size_t i : {std::size_t(0), std::size_t(2)}) {
        // Preparing the name alone gives the numbers its entry should carry. The offsets change
        // sign: the text's left and top edges are measured from its origin, the entry's origin
        // from its top left corner.
        const auto p = FolderNameText::prepare(jobs[i].label, 84, std::nullopt, 2);
        const auto& e = *page->entries[i];
        EXPECT_EQ(e.width, p->width);
        EXPECT_EQ(e.height, p->height);
        EXPECT_EQ(e.originX, -p->left);
        EXPECT_EQ(e.originY, -p->top);
        EXPECT_EQ(e.textWidth, p->textWidth);
        EXPECT_LE(e.x + e.width, int(page->surface->width()));
        EXPECT_LE(e.y + e.height, int(page->surface->height()));
        // The divisors are what the caller passes in, so any size does; 200 and 100 are not the
        // page's own.
        EXPECT_EQ(e.contentsRect(200, 100), (cg::Rect{e.x / 200.0, e.y / 100.0, e.width / 200.0, e.height / 100.0}));
        // Pixels divided by the scale give points.
        EXPECT_EQ(e.size(2), (cg::Size{e.width / 2.0, e.height / 2.0}));
        EXPECT_EQ(e.origin(2), (cg::Point{e.originX / 2.0, e.originY / 2.0}));
    }

    // One name: one shelf, as wide as the name rounded up to 16 pixels.
    const auto one = NameAtlas::build({{"Mail", 84}}, Format::bgra, false, std::nullopt, 2);
    const auto p = FolderNameText::prepare("Mail", 84, std::nullopt, 2);
    // The integer division rounds up to a multiple of 16: 37 gives 52 / 16 = 3, so 48.
    EXPECT_EQ(one->surface->width(), std::size_t((p->width + 15) / 16 * 16));
    EXPECT_EQ(one->surface->height(), std::size_t(p->height));
}

TEST(NameAtlas, FormatsSetTheSurfaceLayoutAndColourSpace)
{
    const auto grey = NameAtlas::build(pageOfNames(5), Format::greyAlpha, false, std::nullopt, 2);
    const auto colour = NameAtlas::build(pageOfNames(5), Format::bgra, false, std::nullopt, 2);
    ASSERT_TRUE(grey && colour);
    EXPECT_EQ(grey->format, Format::greyAlpha);
    EXPECT_EQ(grey->surface->pixelFormat(), 0x32433038u);
    EXPECT_EQ(grey->surface->bytesPerElement(), 2u);
    // The two-byte page carries no colour space, while the four-byte one must name its own.
    EXPECT_FALSE(grey->surface->value(io::colorSpaceKey));
    EXPECT_EQ(colour->surface->pixelFormat(), 0x42475241u);
    EXPECT_EQ(colour->surface->bytesPerElement(), 4u);
    EXPECT_TRUE(colour->surface->value(io::colorSpaceKey));
    for (const auto* page : {&*grey, &*colour}) {
        // Rows start on 64 byte boundaries, which the packing relies on when it works out costs.
        EXPECT_EQ(page->surface->bytesPerRow() % 64, 0u);
        // Drawing needs the surface locked; a page handed out must no longer be.
        EXPECT_FALSE(page->surface->isLocked());
    }
}

TEST(NameAtlas, GreyAlphaHoldsTheUnpremultipliedGreyOfTheFullColourPixels)
{
    // One name, so both formats pack into the same width and the pixels line up.
    const auto grey = NameAtlas::build({{"Mail", 84}}, Format::greyAlpha, false, std::nullopt, 2);
    const auto colour = NameAtlas::build({{"Mail", 84}}, Format::bgra, false, std::nullopt, 2);
    ASSERT_TRUE(grey && colour);
    ASSERT_EQ(grey->surface->width(), colour->surface->width());
    int transparent = 0, opaqueWhite = 0;
    for (std::size_t y = 0; y < grey->surface->height(); ++y)
        for (std::size_t x = 0; x < grey->surface->width(); ++x) {
            const auto* g = static_cast<const std::uint8_t*>(grey->surface->baseAddress()) + y * grey->surface->bytesPerRow() + 2 * x;
            const auto* c = static_cast<const std::uint8_t*>(colour->surface->baseAddress()) +
                            y * colour->surface->bytesPerRow() + 4 * x;
            // The fourth byte of a pixel is its alpha and has to equal the second byte of the grey
            // page.
            const unsigned a = c[3];
            ASSERT_EQ(g[1], a) << x << "," << y;
            // Dividing by alpha undoes the premultiplication, and adding half of it rounds to
            // nearest: colour 64 at alpha 128 gives (16320 + 64) / 128 = 128. Alpha 0 has no
            // colour to recover and is set to 0, which also avoids the division.
            ASSERT_EQ(g[0], a == 0 ? 0u : std::min(255u, (c[1] * 255u + a / 2) / a)) << x << "," << y;
            transparent += a == 0;
            opaqueWhite += g[0] == 255 && g[1] == 255;
        }
    // Both counts must be above zero, else the loop could pass on a blank page without having
    // tested either extreme.
    EXPECT_GT(transparent, 0);
    EXPECT_GT(opaqueWhite, 0) << "the cores of the letters";
}

TEST(NameAtlas, SerialAndParallelBuildingGiveTheSameBytes)
{
    // 35 names run through the list nearly three times, which gives the parallel path enough work
    // to divide.
    const auto jobs = pageOfNames(35);
    for (const Format format : {Format::greyAlpha, Format::bgra}) {
        const auto serial = NameAtlas::build(jobs, format, false, std::nullopt, 2);
        const auto parallel = NameAtlas::build(jobs, format, true, std::nullopt, 2);
        ASSERT_TRUE(serial && parallel);
        EXPECT_GT(serial->entries.size(), 0u);
        EXPECT_EQ(serial->entries, parallel->entries);
        // Entries alone would not reveal a name drawn in the wrong place or twice, so the pixels
        // are compared too.
        EXPECT_EQ(bytes(*serial), bytes(*parallel));
    }
}

TEST(NameAtlas, TheGreyAlphaFilterSpreadsGreyOverColourAndAlphaOverAlpha)
{
    const auto filter = NameAtlas::greyAlphaFilter();
    ASSERT_TRUE(filter);
    // Four rows of five, one for each output channel. Red, green and blue all take the first input
    // and alpha takes the second, so a stored pair of 128 and 255 becomes 128, 128, 128 at alpha
    // 255.
    PrivateCA::ColorMatrix m = PrivateCA::ColorMatrix::fromFloats(
        {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    EXPECT_EQ(filter->value("inputColorMatrix"), ns::Any::of(m.value()));

    ca::Filter::unregisterType("colorMatrix");
    EXPECT_FALSE(NameAtlas::greyAlphaFilter());
    // Puts the filter type back for later tests. The check before it is not fatal, so this line is
    // reached even when it fails.
    ca::Filter::resetTypes();
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

TEST(NameAtlas, NamesStandUprightAboveTheirBaseline)
{
    // A "T": its ink sits above the baseline and its bar, the widest row, at the top of the ink.
    for (const Format format : {Format::greyAlpha, Format::bgra}) {
        const auto page = NameAtlas::build({{"T", 84}}, format, false, 0.0, 2);
        ASSERT_TRUE(page);
        const auto& e = *page->entries[0];
        const auto& s = *page->surface;
        // Alpha is the last byte of a pixel in both formats, byte 1 of 2 or byte 3 of 4, so the
        // loop below reads it at bpp - 1.
        const int bpp = int(s.bytesPerElement());
        int firstInk = -1, lastInk = -1, widestRow = -1, widest = 0;
        for (int y = e.y; y < e.y + e.height; ++y) {
            int count = 0;
            for (int x = e.x; x < e.x + e.width; ++x)
                count += static_cast<const std::uint8_t*>(s.baseAddress())[y * s.bytesPerRow() + x * bpp + bpp - 1] > 128;
            // Set once, at the first row with ink, while the last row keeps moving down with each
            // inked one.
            if (count && firstInk < 0)
                firstInk = y;
            if (count)
                lastInk = y;
            // Strictly greater, so of several equally wide rows the topmost is kept. With an
            // upside-down letter the bar would come last and the distance to the first ink would
            // be large.
            if (count > widest)
                widest = count, widestRow = y;
        }
        ASSERT_GE(firstInk, 0);
        // originY is the distance from the entry's top to the baseline, so the lowest ink may
        // reach that row and no further.
        EXPECT_LT(lastInk, e.y + e.originY + 1) << "no ink below the baseline";
        EXPECT_LT(widestRow - firstInk, 4) << "the bar is on top";
    }
}

} // namespace
} // namespace corvane

namespace corvane {
namespace {

// A name has to look the same whether it comes from a shared page or from a surface of its own, so
// one can replace the other without a visible change.
TEST(NameAtlas, ANameInAFullColourPageMatchesItsOwnPictureByteForByte)
{
    const auto jobs = pageOfNames(12);
    const auto page = NameAtlas::build(jobs, Format::bgra, true, 3.75, 2);
    ASSERT_TRUE(page);
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(jobs[i].label);
        // Drawn with the same width, the same 3.75 and the same scale as the page; a difference in
        // any of them could change the pixels.
        const auto own = FolderNameText::draw(jobs[i].label, jobs[i].maxWidth, 3.75, std::nullopt, true, 2);
        ASSERT_TRUE(own && page->entries[i]);
        const auto& e = *page->entries[i];
        // Equal sizes are required first, because the comparison below reads the page entry's
        // width from both surfaces.
        ASSERT_EQ(std::size_t(e.width), own->surface->width());
        ASSERT_EQ(std::size_t(e.height), own->surface->height());
        for (int y = 0; y < e.height; ++y) {
            // The two surfaces differ in row length and in where the name starts, so rows are
            // compared one at a time, from the entry's corner in the page and from the left edge
            // in the single picture.
            const auto* a = static_cast<const std::uint8_t*>(page->surface->baseAddress()) +
                            std::size_t(e.y + y) * page->surface->bytesPerRow() + std::size_t(e.x) * 4;
            const auto* b = static_cast<const std::uint8_t*>(own->surface->baseAddress()) + std::size_t(y) * own->surface->bytesPerRow();
            ASSERT_EQ(std::memcmp(a, b, std::size_t(e.width) * 4), 0) << "row " << y;
        }
    }
}

} // namespace
} // namespace corvane
