/*
 * Has small movies encoded with FFmpeg, then reads single frames back through the image generator
 * and compares size, pixels and reported errors. The fixture records the path of each file it is
 * asked for and deletes those files when a test ends. The remaining tests feed it a missing file,
 * junk bytes and things that are not regular files, or run a helper program in which the video
 * libraries cannot be opened. The last one checks delivery through a handler and the main loop.
 */
#include "AVFoundation/AVFoundation.h"
#include "Dispatch/Dispatch.h"

#include "support/HostileFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>

#include <sys/wait.h>

namespace {

// Writes a three-frame QuickTime movie at 10 frames per second with lossless PNG frames:
// frame 0 black with a white top-left quarter, frame 1 green, frame 2 blue. `rotation` is the
// clockwise turn in degrees the display matrix asks for.
bool writeMovie(const std::string& path, int w, int h, int rotation) {
    AVFormatContext* fmt = nullptr;
    if (avformat_alloc_output_context2(&fmt, nullptr, "mov", path.c_str()) < 0)
        return false;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_PNG);
    AVStream* st = avformat_new_stream(fmt, nullptr);
    AVCodecContext* enc = avcodec_alloc_context3(codec);
    enc->width = w;
    enc->height = h;
    enc->pix_fmt = AV_PIX_FMT_RGB24;
    // One tick is a tenth of a second, so with pts 0, 1 and 2 the frames start at 0, 0.1 and 0.2
    // seconds. The times asked for in the tests depend on this.
    enc->time_base = {1, 10};
    st->time_base = {1, 10};
    if (avcodec_open2(enc, codec, nullptr) < 0)
        return false;
    // Copied only once the encoder is open, so the stream also receives what the encoder settles
    // while opening, and before the header is written from it.
    avcodec_parameters_from_context(st->codecpar, enc);
    if (rotation) {
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * sizeof(int32_t)));
        // Read back from the QuickTime header this is a display rotation of -rotation degrees
        // (counter-clockwise), the way portrait phone movies come: a clockwise turn to show.
        av_display_rotation_set(matrix, rotation);
    }
    if (avio_open(&fmt->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(fmt, nullptr) < 0)
        return false;
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_RGB24;
    frame->width = w;
    frame->height = h;
    av_frame_get_buffer(frame, 0);
    AVPacket* pkt = av_packet_alloc();
    // One frame in may yield no packet or several, so the encoder is drained after each send until
    // it has nothing more to give.
    auto send = [&](AVFrame* f) {
        avcodec_send_frame(enc, f);
        while (avcodec_receive_packet(enc, pkt) == 0) {
            if (pkt->duration == 0)
                pkt->duration = 1;  // the last sample needs one, or the demuxer drops it
            // Writing the header may replace the stream's time base, so timestamps are converted
            // from encoder ticks. The duration above is set first because it too is in those
            // ticks.
            av_packet_rescale_ts(pkt, enc->time_base, st->time_base);
            pkt->stream_index = st->index;
            av_interleaved_write_frame(fmt, pkt);
        }
    };
    for (int i = 0; i < 3; ++i) {
        // The encoder may still hold a reference to the previous picture's buffer; this gives the
        // frame a buffer of its own before the pixels are overwritten.
        av_frame_make_writable(frame);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Rows are stepped by linesize, which may be larger than w * 3 because of
                // alignment.
                uint8_t* p = frame->data[0] + y * frame->linesize[0] + x * 3;
                const bool white = i == 0 && x < w / 2 && y < h / 2;
                p[0] = white ? 255 : 0;
                p[1] = white || i == 1 ? 255 : 0;
                p[2] = white || i == 2 ? 255 : 0;
            }
        frame->pts = i;
        send(frame);
    }
    // A null frame flushes the encoder. It has to come before the trailer, or packets still held
    // back would be missing from the movie.
    send(nullptr);
    av_write_trailer(fmt);
    av_packet_free(&pkt);
    av_frame_free(&frame);
    avcodec_free_context(&enc);
    avio_closep(&fmt->pb);
    avformat_free_context(fmt);
    return true;
}

// Turns the first three components from 0...1 into bytes and drops the fourth. The pixel is
// dereferenced unchecked, so x and y must lie inside the image.
std::array<int, 3> rgb(const cg::Image& image, std::size_t x, std::size_t y) {
    const auto p = *image.pixel(x, y);
    return {int(std::lround(p[0] * 255)), int(std::lround(p[1] * 255)), int(std::lround(p[2] * 255))};
}

// Builds movies under the binary directory, named after the test's own label. Labels must differ
// between tests, since equal ones would share a file.
class AssetImageGeneratorTest : public ::testing::Test {
protected:
    std::string path(const char* name) { return std::string(CORVANE_BINARY_DIR) + "/avfoundation-" + name + ".mov"; }
    void TearDown() override {
        for (const auto& p : made)
            std::remove(p.c_str());
    }
    // Returns null when the movie could not be written, which is why callers assert the result
    // before using it.
    std::shared_ptr<av::AssetImageGenerator> generator(const char* name, int w, int h, int rotation) {
        const std::string p = path(name);
        // Recorded before writing, so a half-written file is removed as well.
        made.push_back(p);
        if (!writeMovie(p, w, h, rotation))
            return nullptr;
        return av::AssetImageGenerator::make(av::URLAsset::make(ns::URL::fileURL(p)));
    }
    std::vector<std::string> made;
};

TEST_F(AssetImageGeneratorTest, FirstFrameDecodesExactly) {
    auto gen = generator("plain", 32, 24, 0);
    ASSERT_TRUE(gen);
    cm::Time actual{};
    std::string error;
    auto image = gen->copyCGImage(cm::Time::make(0, 600), &actual, &error);
    ASSERT_TRUE(image) << error;
    EXPECT_EQ(image->width(), 32u);
    EXPECT_EQ(image->height(), 24u);
    EXPECT_EQ(image->alphaInfo(), cg::ImageAlphaInfo::noneSkipLast);
    // The white quarter of a 32 by 24 frame covers x below 16 and y below 12: (2, 2) is inside it,
    // (30, 2) in the black right half.
    EXPECT_EQ(rgb(*image, 2, 2), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(rgb(*image, 30, 2), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(actual.seconds(), 0);
}

TEST_F(AssetImageGeneratorTest, LaterTimesGiveTheFrameOnScreenThen) {
    auto gen = generator("times", 16, 16, 0);
    ASSERT_TRUE(gen);
    struct Case {
        double seconds;
        std::array<int, 3> colour;
    };
    // 0.15 falls within frame 1, 0.2 is exactly where frame 2 starts, and 5.0 is far past the end,
    // where the last frame stays.
    for (const auto& c : std::vector<Case>{{0.15, {0, 255, 0}}, {0.2, {0, 0, 255}}, {5.0, {0, 0, 255}}}) {
        auto image = gen->copyCGImage(cm::Time::makeWithSeconds(c.seconds, 600));
        ASSERT_TRUE(image) << c.seconds;
        EXPECT_EQ(rgb(*image, 8, 8), c.colour) << c.seconds;
    }
}

TEST_F(AssetImageGeneratorTest, TrackTransformTurnsTheFrameUprightWhenAsked) {
    auto gen = generator("turned", 40, 20, 90);
    ASSERT_TRUE(gen);
    auto stored = gen->copyCGImage(cm::Time::zero());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->width(), 40u);
    gen->setAppliesPreferredTrackTransform(true);
    auto upright = gen->copyCGImage(cm::Time::zero());
    ASSERT_TRUE(upright);
    EXPECT_EQ(upright->width(), 20u);
    EXPECT_EQ(upright->height(), 40u);
    // A quarter turn clockwise carries the top-left quarter to the top right.
    EXPECT_EQ(rgb(*upright, 18, 2), (std::array<int, 3>{255, 255, 255}));
    // The stored white area is 20 by 10; turned, it covers x 10 to 19 and y 0 to 19, so x = 1 is
    // black.
    EXPECT_EQ(rgb(*upright, 1, 2), (std::array<int, 3>{0, 0, 0}));
    // The limit applies to the turned picture and keeps its proportions: 20 by 40 scaled by 10/40
    // gives 5 by 10.
    gen->setMaximumSize({10, 10});
    auto small = gen->copyCGImage(cm::Time::zero());
    ASSERT_TRUE(small);
    EXPECT_EQ(small->width(), 5u);
    EXPECT_EQ(small->height(), 10u);
}

TEST_F(AssetImageGeneratorTest, MissingAndBrokenFilesGiveAReason) {
    std::string error;
    auto none = av::AssetImageGenerator::make(av::URLAsset::make(ns::URL::fileURL("/nonexistent/movie.mov")));
    EXPECT_FALSE(none->copyCGImage(cm::Time::zero(), nullptr, &error));
    EXPECT_EQ(error, "not a readable movie file");
    const std::string junk = path("junk");
    made.push_back(junk);
    FILE* f = std::fopen(junk.c_str(), "wb");
    const std::string garbage(4000, 'x');
    std::fwrite(garbage.data(), 1, garbage.size(), f);
    std::fclose(f);
    // Cleared so the next check cannot pass on the reason left by the missing file.
    error.clear();
    auto broken = av::AssetImageGenerator::make(av::URLAsset::make(ns::URL::fileURL(junk)));
    EXPECT_FALSE(broken->copyCGImage(cm::Time::zero(), nullptr, &error));
    EXPECT_EQ(error, "cannot open the file");
}

// Without the video libraries nothing is read, and the reason says why.
TEST_F(AssetImageGeneratorTest, WithoutTheVideoLibrariesTheReasonSaysSo) {
    auto movie = generator("unread", 8, 8, 0);
    ASSERT_TRUE(movie);
    // The movie itself is valid and the helper runs as a separate process, because this one uses
    // the video libraries to write it.
    const std::string command = std::string(WITHOUT_VIDEO_LIBRARIES_PATH) + " " + path("unread");
    FILE* out = ::popen(command.c_str(), "r");
    ASSERT_TRUE(out);
    std::string said;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, out))
        said += buffer;
    const int status = ::pclose(out);
    EXPECT_EQ(said, "the video libraries are missing\n");
    // The helper exits with 1 for no picture, 0 for a picture and 2 when its own setup failed, so
    // only 1 will do.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
}

// A wallpaper video replaced by a FIFO, a folder, a link to /dev/zero or a huge sparse file
// gives a reason at once instead of holding the demuxer.
TEST_F(AssetImageGeneratorTest, WhatIsNoRegularFileGivesAReasonWithoutBlocking) {
    corvane::test::TempDir dir;
    for (const auto& hostile : corvane::test::hostileFiles()) {
        SCOPED_TRACE(hostile.name);
        const std::string p = dir.file(std::string(hostile.name) + ".mov");
        ASSERT_TRUE(hostile.make(p));
        const auto run = corvane::test::runBounded([&] {
            std::string error;
            auto gen = av::AssetImageGenerator::make(av::URLAsset::make(ns::URL::fileURL(p)));
            // Yields 0 only if no image came back and a reason was given.
            return !gen->copyCGImage(cm::Time::zero(), nullptr, &error) && !error.empty() ? 0 : 1;
        });
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.exitCode, 0);
    }
}

TEST_F(AssetImageGeneratorTest, AsynchronousGenerationLandsOnItsHandler) {
    auto gen = generator("async", 8, 8, 0);
    ASSERT_TRUE(gen);
    std::atomic<bool> done{false};
    std::shared_ptr<cg::Image> got;
    gen->generateCGImageAsynchronously(cm::Time::zero(), [&](std::shared_ptr<cg::Image> image, cm::Time, std::optional<std::string> error) {
        // The image and error are copied into the block because it may run after the handler has
        // returned. `done` is set last, so `got` is already filled when the loop below sees it.
        dispatch::main().async([&, image, error] {
            got = image;
            EXPECT_FALSE(error);
            done = true;
        });
    });
    ASSERT_TRUE(dispatch::mainLoop().runUntil([&] { return done.load(); }, 30));
    ASSERT_TRUE(got);
    EXPECT_EQ(got->width(), 8u);
}

} // namespace
