/*
 * Checks shared pixel surfaces: their row and allocation sizes, locking and change counter, lookup
 * by id, attached values, and use from another process. Drawing goes through a context made over a
 * surface, between `lock` and `unlock`, and images made over the same surface read the same
 * memory. The seed is how a reader notices a change, and it moves when a write lock is released.
 * Surfaces are held by shared pointers, and several tests depend on exactly who still owns one.
 */
#include "IOSurface/SurfaceGraphics.h"

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

using namespace io;

namespace {
// Rounds the row up to a multiple of 64 bytes: a width of 4 needs 16 bytes and gets 64, a width of
// 17 needs 68 and gets 128. The offsets and row sizes expected in later tests rely on this.
std::shared_ptr<Surface> bgraSurface(std::size_t w, std::size_t h) {
    return Surface::make({.width = w, .height = h, .bytesPerElement = 4,
                          .bytesPerRow = (w * 4 + 63) & ~std::size_t(63), .pixelFormat = pixelformat::bgra});
}
// Steps by the surface's row size, not by its width, because rows are padded. In a 16-pixel BGRA
// surface, pixel (5, 5) lies at 5 × 64 + 5 × 4 = 340. The pointer is good only while the surface
// lives.
const std::uint8_t* pixel(const Surface& s, std::size_t x, std::size_t y) {
    return static_cast<const std::uint8_t*>(s.baseAddress()) + y * s.bytesPerRow() + x * s.bytesPerElement();
}
} // namespace

TEST(Surface, RowsAlignTo64BytesAndAllocationRoundsTo16KiB) {
    // A `bpr` of 0 leaves the row size to `Surface::make`. For 128 × 128 at 8 bytes the row is
    // 1024, and 1024 × 128 = 131072 is already 8 × 16384, so nothing is added. For 160 × 40 at 2
    // bytes, 320 × 40 = 12800 rounds up to 16384.
    struct Row { std::size_t width, height, bpe, bpr; std::size_t wantRow, wantAlloc; };
    const std::vector<Row> rows = {
        {16, 1, 4, 0, 64, 16384},
        {17, 1, 4, 0, 128, 16384},
        {10, 10, 8, 0, 128, 16384},
        {128, 128, 8, 0, 1024, 131072},
        {160, 40, 2, 0, 320, 16384},
        {100, 200, 4, 448, 448, 98304},  // 448 × 200 = 89600 -> 6 × 16384
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.width << "x" << r.height);
        auto s = Surface::make({.width = r.width, .height = r.height, .bytesPerElement = r.bpe, .bytesPerRow = r.bpr,
                                .pixelFormat = pixelformat::bgra});
        ASSERT_TRUE(s);
        EXPECT_EQ(s->bytesPerRow(), r.wantRow);
        EXPECT_EQ(s->allocSize(), r.wantAlloc);
        EXPECT_EQ(s->width(), r.width);
        EXPECT_EQ(s->bytesPerElement(), r.bpe);
        EXPECT_EQ(s->pixelFormat(), 0x42475241u);
    }
    EXPECT_EQ(pixelformat::twoComponent8, 0x32433038u);
    EXPECT_EQ(pixelformat::rgbaHalf, fourCC("RGhA"));
}

TEST(Surface, ImpossibleGeometryOrAForcedFailureGivesNothing) {
    EXPECT_FALSE(Surface::make({.width = 0, .height = 4, .bytesPerElement = 4}));
    // Sixteen pixels of 4 bytes need 64 bytes a row, so 63 is one short. In the next case the row
    // fits, but four rows need 256 bytes and only 100 are offered.
    EXPECT_FALSE(Surface::make({.width = 16, .height = 4, .bytesPerElement = 4, .bytesPerRow = 63}));
    EXPECT_FALSE(Surface::make({.width = 16, .height = 4, .bytesPerElement = 4, .bytesPerRow = 64, .allocSize = 100}));
    Surface::setCreationFailsForTesting(true);
    EXPECT_FALSE(bgraSurface(4, 4));
    // The switch is static and would make surface creation fail in later tests of the same process
    // if left on.
    Surface::setCreationFailsForTesting(false);
    EXPECT_TRUE(bgraSurface(4, 4));
}

TEST(Surface, SeedGrowsWithEachWriteUnlock) {
    auto s = bgraSurface(4, 4);
    std::uint32_t seed = 0;
    const std::uint32_t start = s->seed();
    EXPECT_EQ(s->lock(0, &seed), returnSuccess);
    EXPECT_EQ(seed, start);
    EXPECT_TRUE(s->isLocked());
    // The seed passed to `lock` receives the value before the write, and the one passed to
    // `unlock` the value after it, so the step happens on release.
    EXPECT_EQ(s->unlock(0, &seed), returnSuccess);
    EXPECT_EQ(seed, start + 1);
    s->lock(lockReadOnly);
    s->unlock(lockReadOnly);
    EXPECT_EQ(s->seed(), start + 1);  // reading changes nothing
    s->lock();
    s->lock();
    EXPECT_EQ(s->lockCount(), 2);
    s->unlock();
    s->unlock();
    // Nested write locks count separately: one unlock earlier and two here make three, and the
    // read-only pair adds none.
    EXPECT_EQ(s->seed(), start + 3);
    EXPECT_FALSE(s->isLocked());
    // An unlock without a lock is an error and leaves the seed alone.
    EXPECT_EQ(s->unlock(), returnNotLocked);
    EXPECT_EQ(s->seed(), start + 3);
}

TEST(Surface, LookupFindsLiveSurfacesOnly) {
    auto a = bgraSurface(2, 2);
    auto b = bgraSurface(2, 2);
    EXPECT_NE(a->id(), b->id());
    EXPECT_EQ(Surface::lookup(a->id()), a);
    // The id is saved first because `b` is null after the reset. That reset drops the last owner,
    // so a failed lookup shows that the lookup table does not keep surfaces alive.
    const SurfaceID gone = b->id();
    b.reset();
    EXPECT_FALSE(Surface::lookup(gone));
    EXPECT_FALSE(Surface::lookup(0));
}

TEST(Surface, KeepsAttachedValues) {
    auto s = bgraSurface(2, 2);
    EXPECT_FALSE(s->value(colorSpaceKey));
    s->setValue(colorSpaceKey, *cg::ColorSpace::sRGB()->copyPropertyList());
    EXPECT_EQ(*s->value(colorSpaceKey), ns::Value("kCGColorSpaceSRGB"));
    s->removeValue(colorSpaceKey);
    EXPECT_FALSE(s->value(colorSpaceKey));
}

TEST(SurfaceGraphics, AnImageOverASurfaceShowsLaterRedrawsAndKeepsItAlive) {
    auto s = bgraSurface(4, 4);
    auto context = makeContext(s, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    ASSERT_TRUE(context);
    s->lock();
    context->setFillColor(cg::Color::srgb(1, 0, 0, 1));
    context->fill(cg::Rect(0, 0, 4, 4));
    s->unlock();
    auto image = makeImage(s, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->bytesPerRow(), 64u);
    EXPECT_FLOAT_EQ((*image->pixel(0, 0))[0], 1.0f);
    s->lock();
    context->setFillColor(cg::Color::srgb(0, 0, 1, 1));
    context->fill(cg::Rect(0, 0, 4, 4));
    s->unlock();
    // The image was made while the surface was red and has not been made again. It now reads blue
    // because it shares the surface's memory instead of holding a copy.
    EXPECT_FLOAT_EQ((*image->pixel(0, 0))[0], 0.0f);
    EXPECT_FLOAT_EQ((*image->pixel(0, 0))[2], 1.0f);

    auto opaque = makeImage(s, cg::ColorSpace::sRGB(), cg::bitmapinfo::noneSkipFirst32Little);
    EXPECT_EQ(opaque->alphaInfo(), cg::ImageAlphaInfo::noneSkipFirst);

    // Drops the owners one at a time. Once the surface pointer, the context and both images are
    // gone, the copied image alone must keep the surface alive, and releasing that copy must free
    // it.
    std::weak_ptr<Surface> weak = s;
    s.reset();
    context.reset();
    opaque.reset();
    auto copy = image->createCopy();
    image.reset();
    EXPECT_FALSE(weak.expired());
    copy.reset();
    EXPECT_TRUE(weak.expired());
}

TEST(SurfaceGraphics, ContextsFollowTheSurfaceFormat) {
    auto grey = Surface::make({.width = 8, .height = 2, .bytesPerElement = 2, .pixelFormat = pixelformat::twoComponent8});
    auto c = makeContext(grey, cg::ColorSpace::deviceGray(), 1);
    ASSERT_TRUE(c);
    c->setFillColor(cg::Color::gray(1, 1));
    c->fill(cg::Rect(0, 0, 8, 2));
    // Looks at the second row, so the fill has to follow the padded row size. Both bytes of the
    // element are full, as grey and alpha were each set to 1.
    EXPECT_EQ(pixel(*grey, 3, 1)[0], 255);
    EXPECT_EQ(pixel(*grey, 3, 1)[1], 255);
    auto half = Surface::make({.width = 4, .height = 2, .bytesPerElement = 8, .pixelFormat = pixelformat::rgbaHalf});
    EXPECT_TRUE(makeContext(half, cg::ColorSpace::named(cg::colorspacename::extendedSRGB), 0x1101));
    // A BGRA layout over 2-byte elements does not fit.
    EXPECT_FALSE(makeContext(grey, cg::ColorSpace::sRGB(), 8194));
}

TEST(Surface, AnotherProcessSeesThePixelsThroughTheDescriptor) {
    auto s = bgraSurface(16, 8);
    auto context = makeContext(s, cg::ColorSpace::sRGB(), cg::bitmapinfo::premultipliedFirst32Little);
    s->lock();
    context->setFillColor(cg::Color::srgb(0, 1, 0, 1));
    context->fill(cg::Rect(0, 0, 16, 8));
    s->unlock();
    // Taken before the fork, so that the child can compare it with the seed it reads through the
    // descriptor.
    const std::uint32_t seedBefore = s->seed();
    const int fd = s->exportFd();
    ASSERT_GE(fd, 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child checks what it sees and writes one pixel back.
        auto other = Surface::importFd(fd);
        // A failed gtest check in the child would not reach the parent, so the exit code tells
        // which check failed. The pixel comparison expects opaque green in blue, green, red, alpha
        // order, with an explicit length because the bytes include zeros.
        int code = 0;
        if (!other) code = 10;
        else if (other->width() != 16 || other->bytesPerRow() != 64 || other->pixelFormat() != pixelformat::bgra) code = 11;
        else if (std::memcmp(pixel(*other, 5, 5), "\x00\xff\x00\xff", 4) != 0) code = 12;
        else if (other->seed() != seedBefore) code = 13;
        else {
            // One write lock and unlock, which accounts for the single seed step the parent
            // expects. The offset 2 × 64 + 4 is pixel (1, 2), where the parent looks.
            other->lock();
            std::memcpy(static_cast<std::uint8_t*>(other->baseAddress()) + 2 * 64 + 4, "\x11\x22\x33\x44", 4);
            other->unlock();
        }
        // `_exit` ends the child at once, so it does not return into the test runner and carry on
        // with the remaining tests.
        _exit(code);
    }
    close(fd);
    int status = 0;
    // Waiting for the child to end puts its write before the parent's reads below.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::memcmp(pixel(*s, 1, 2), "\x11\x22\x33\x44", 4), 0);
    EXPECT_EQ(s->seed(), seedBefore + 1);  // the seed lives in the shared memory
}

TEST(Surface, ImportRefusesMemoryThatIsNoSurface) {
    const int fd = memfd_create("not-a-surface", MFD_CLOEXEC);
    ASSERT_GE(fd, 0);
    // `ftruncate` fills the new length with zeros, so the descriptor is valid and has contents,
    // but nothing in them describes a surface.
    ASSERT_EQ(ftruncate(fd, 65536), 0);
    EXPECT_FALSE(Surface::importFd(fd));
    close(fd);
    EXPECT_FALSE(Surface::importFd(-1));
}

TEST(Surface, ManySurfacesCanLiveAtOnce) {
    // More than the usual default of 1024 descriptors.
    std::vector<std::shared_ptr<Surface>> many;
    for (int i = 0; i < 1500; ++i) {
        auto s = bgraSurface(1, 1);
        ASSERT_TRUE(s) << i;
        // Keeping each pointer holds all 1500 surfaces alive together. Otherwise each would be
        // freed before the next was made, and the count would test nothing.
        many.push_back(std::move(s));
    }
    static_cast<std::uint8_t*>(many.back()->baseAddress())[0] = 7;
    EXPECT_EQ(static_cast<std::uint8_t*>(many.back()->baseAddress())[0], 7);
}
