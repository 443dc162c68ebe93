/*
 * Fetches one still picture from a movie: copyCGImage opens the file, picks the best video stream,
 * seeks to a key frame before the wanted time and decodes forward until the right frame is held.
 * That frame is scaled to RGBX in its stored orientation, then turned upright and wrapped as an
 * image. The codec calls go through the function table in VideoLibraries, and the unique_ptr
 * deleters here release what those calls allocate on every return path. The asynchronous form runs
 * the same method on a copy of the generator.
 */
#include "AVFoundation/AssetImageGenerator.h"
#include "VideoLibraries.h"

#include "Dispatch/Dispatch.h"
#include "Foundation/RegularFile.h"

#include <algorithm>
#include <cmath>

namespace av {

namespace {

using detail::VideoLibraries;

// Only made once the libraries are open, so `shared()` is never null here.
struct FormatFree {
    // The library call wants the address of the pointer so it can null it; here that is only the
    // local parameter.
    void operator()(AVFormatContext* c) const { VideoLibraries::shared()->closeInput(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { VideoLibraries::shared()->freeContext(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { VideoLibraries::shared()->frameFree(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { VideoLibraries::shared()->packetFree(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { VideoLibraries::shared()->scaleFree(s); }
};

// Returns false only so that callers can write `return fail(...), nullptr`, where the comma
// operator drops the result.
bool fail(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

// Quarter turns clockwise that make the stored picture upright.
int quarterTurns(const VideoLibraries& lib, const AVStream* stream) {
    size_t size = 0;
    const std::uint8_t* matrix = lib.streamSideData(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    // A display matrix is nine 32-bit integers, so shorter side data would be read past its end.
    if (!matrix || size < 9 * sizeof(std::int32_t))
        return 0;
    const double ccw = lib.displayRotation(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(ccw))
        return 0;
    // The library reports a counterclockwise angle, hence the minus sign. An angle of 90 gives -1
    // turns, which the next line wraps to 3, because % keeps the sign in C++.
    const long turns = std::lround(-ccw / 90.0);
    return int(((turns % 4) + 4) % 4);
}

// Walks the output and looks up the source pixel for each position, so no output pixel is left
// unset. The source must be tightly packed at 4 bytes a pixel, and w and h are replaced by the
// turned size. With W = 3, H = 2 and one turn, the output is 2 x 3 and its top left pixel comes
// from (0, 1), the stored bottom left.
std::vector<std::uint8_t> turn(const std::vector<std::uint8_t>& src, std::size_t& w, std::size_t& h, int turns) {
    if (turns == 0)
        return src;
    const std::size_t W = w, H = h;
    const bool swaps = turns % 2 == 1;
    const std::size_t ow = swaps ? H : W, oh = swaps ? W : H;
    std::vector<std::uint8_t> out(src.size());
    for (std::size_t y = 0; y < oh; ++y)
        for (std::size_t x = 0; x < ow; ++x) {
            std::size_t sx, sy;
            if (turns == 1) {
                sx = y, sy = H - 1 - x;
            } else if (turns == 2) {
                sx = W - 1 - x, sy = H - 1 - y;
            } else {
                sx = W - 1 - y, sy = x;
            }
            std::copy_n(&src[(sy * W + sx) * 4], 4, &out[(y * ow + x) * 4]);
        }
    w = ow;
    h = oh;
    return out;
}

} // namespace

std::shared_ptr<AssetImageGenerator> AssetImageGenerator::make(std::shared_ptr<URLAsset> asset) {
    // copyCGImage dereferences the asset without a check, so a null one is stopped here.
    if (!asset)
        return nullptr;
    return std::make_shared<AssetImageGenerator>(std::move(asset));
}

std::shared_ptr<cg::Image> AssetImageGenerator::copyCGImage(cm::Time time, cm::Time* actualTime,
                                                            std::string* error) const {
    const VideoLibraries* lib = VideoLibraries::shared();
    if (!lib)
        return fail(error, "the video libraries are missing"), nullptr;
    // Invalid and negative times both become 0, which selects the first frame.
    const double target = time.isValid() ? std::max(0.0, time.seconds()) : 0.0;

    // A FIFO or device in the movie's place would hold the demuxer for ever: only a regular
    // file is handed over, by its open descriptor so that it cannot be swapped meanwhile.
    constexpr std::size_t largestMovie = std::size_t{64} << 30;
    const auto file = ns::RegularFile::open(asset_->url().path(), largestMovie);
    if (!file)
        return fail(error, "not a readable movie file"), nullptr;
    const std::string opened = "/proc/self/fd/" + std::to_string(file->fileDescriptor());
    AVFormatContext* raw = nullptr;
    if (lib->openInput(&raw, opened.c_str(), nullptr, nullptr) < 0)
        return fail(error, "cannot open the file"), nullptr;
    // Ownership is taken only after a successful open, since a failed avformat_open_input frees
    // the context itself.
    std::unique_ptr<AVFormatContext, FormatFree> format(raw);
    if (lib->findStreamInfo(format.get(), nullptr) < 0)
        return fail(error, "cannot read the streams"), nullptr;
    const AVCodec* codec = nullptr;
    const int index = lib->findBestStream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return fail(error, "no video track"), nullptr;
    AVStream* stream = format->streams[index];
    std::unique_ptr<AVCodecContext, CodecFree> decoder(lib->allocContext(codec));
    if (!decoder || lib->parametersToContext(decoder.get(), stream->codecpar) < 0 ||
        lib->openCodec(decoder.get(), codec, nullptr) < 0)
        return fail(error, "cannot decode the video track"), nullptr;
    if (target > 0) {
        // Seeking counts in the stream's own time base: 2 s at 1/512 s per tick is 1024. The
        // backward flag lands on a key frame at or before that, so decoding can start cleanly and
        // run up to the target.
        const std::int64_t ts = std::int64_t(target / av_q2d(stream->time_base));
        lib->seekFrame(format.get(), index, ts, AVSEEK_FLAG_BACKWARD);
        // The decoder must forget its state after a jump, or frames from before it could mix with
        // those after it.
        lib->flushBuffers(decoder.get());
    }

    // `frame` receives each decoded picture and `kept` holds the best one so far, because a frame
    // is known to be the last suitable one only when its successor arrives.
    std::unique_ptr<AVFrame, FrameFree> frame(lib->frameAlloc()), kept(lib->frameAlloc());
    std::unique_ptr<AVPacket, PacketFree> packet(lib->packetAlloc());
    if (!frame || !kept || !packet)
        return fail(error, "out of memory"), nullptr;
    bool have = false, done = false, flushing = false;
    double keptTime = 0;
    // Takes the frames the decoder has ready. With frames at 0, 0.04 and 0.08 s and a target of
    // 0.05, the first two are kept in turn and the third ends the search, leaving 0.04. The first
    // frame is kept whatever its time, and the 1e-6 margin absorbs rounding in the conversion to
    // seconds.
    auto drain = [&] {
        while (!done && lib->receiveFrame(decoder.get(), frame.get()) == 0) {
            const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const double t = pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(stream->time_base);
            if (have && t > target + 1e-6) {
                done = true;
            } else {
                // Moving a reference overwrites the destination without releasing it, so the
                // previous picture would leak without this.
                lib->frameUnref(kept.get());
                lib->frameMoveRef(kept.get(), frame.get());
                keptTime = t;
                have = true;
                if (t >= target - 1e-6)
                    done = true;
            }
            lib->frameUnref(frame.get());
        }
    };
    while (!done) {
        if (!flushing) {
            const int r = lib->readFrame(format.get(), packet.get());
            if (r < 0) {
                flushing = true;
                // A null packet switches the decoder to draining, so the frames it holds back for
                // reordering still come out at the end of the file.
                lib->sendPacket(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == index)
                    lib->sendPacket(decoder.get(), packet.get());
                // Packets of other streams need releasing too, so this runs whether or not the
                // packet was sent.
                lib->packetUnref(packet.get());
            }
            drain();
        } else {
            drain();
            break;
        }
    }
    if (!have || kept->width <= 0 || kept->height <= 0)
        return fail(error, "no frame decodes"), nullptr;

    std::size_t w = std::size_t(kept->width), h = std::size_t(kept->height);
    const int turns = appliesTransform_ ? quarterTurns(*lib, stream) : 0;
    // The size limit applies to the upright picture.
    std::size_t ow = w, oh = h;
    if (maximumSize_.width > 0 && maximumSize_.height > 0) {
        const double uw = turns % 2 ? double(h) : double(w), uh = turns % 2 ? double(w) : double(h);
        // The 1.0 prevents enlarging. A stored 1920 x 1080 frame with one turn and a 540 x 540
        // limit has an upright size of 1080 x 1920, so s is 0.28125; it is scaled to 540 x 304 and
        // turned into 304 x 540.
        const double s = std::min({1.0, maximumSize_.width / uw, maximumSize_.height / uh});
        ow = std::max<std::size_t>(1, std::size_t(std::lround((turns % 2 ? uh : uw) * s)));
        oh = std::max<std::size_t>(1, std::size_t(std::lround((turns % 2 ? uw : uh) * s)));
    }
    std::unique_ptr<SwsContext, ScaleFree> scaler(lib->scaleContext(int(w), int(h), AVPixelFormat(kept->format), int(ow),
                                                                 int(oh), AV_PIX_FMT_RGB0, SWS_AREA, nullptr, nullptr,
                                                                 nullptr));
    if (!scaler)
        return fail(error, "cannot convert the frame"), nullptr;
    std::vector<std::uint8_t> pixels(ow * oh * 4);
    std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(ow * 4), 0, 0, 0};
    lib->scale(scaler.get(), kept->data, kept->linesize, 0, int(h), dst, dstStride);
    w = ow;
    h = oh;
    // Also swaps w and h for odd turns, so the image below must be made from the updated values.
    pixels = turn(pixels, w, h, turns);
    if (actualTime)
        *actualTime = cm::Time::makeWithSeconds(keptTime, 600);
    auto provider = cg::DataProvider::make(ns::Data(std::move(pixels)));
    auto image = cg::Image::make(w, h, 8, 32, w * 4, cg::ColorSpace::sRGB(),
                                 cg::bitmapinfo::make(cg::ImageAlphaInfo::noneSkipLast), std::move(provider));
    if (!image)
        fail(error, "cannot make the image");
    return image;
}

void AssetImageGenerator::generateCGImageAsynchronously(cm::Time time, Completion completion) const {
    if (!completion)
        return;
    // The copy keeps the settings as they are at this call and lets the caller drop or change the
    // generator while the work is pending.
    auto self = std::make_shared<AssetImageGenerator>(*this);
    dispatch::global(dispatch::QoS::userInitiated).async([self, time, completion = std::move(completion)] {
        cm::Time actual{};
        std::string error;
        auto image = self->copyCGImage(time, &actual, &error);
        completion(image, actual, image ? std::nullopt : std::optional<std::string>(error));
    });
}

} // namespace av
