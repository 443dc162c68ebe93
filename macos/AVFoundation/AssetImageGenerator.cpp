#include "AVFoundation/AssetImageGenerator.h"

#include "Dispatch/Dispatch.h"
#include "Foundation/RegularFile.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <mutex>

namespace av {

namespace {

struct FormatFree {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct ScaleFree {
    void operator()(SwsContext* s) const { sws_freeContext(s); }
};

bool fail(std::string* error, const char* why) {
    if (error)
        *error = why;
    return false;
}

// Quarter turns clockwise that make the stored picture upright.
int quarterTurns(const AVStream* stream) {
    size_t size = 0;
    const std::uint8_t* matrix = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (!matrix || size < 9 * sizeof(std::int32_t))
        return 0;
    const double ccw = av_display_rotation_get(reinterpret_cast<const std::int32_t*>(matrix));
    if (std::isnan(ccw))
        return 0;
    const long turns = std::lround(-ccw / 90.0);
    return int(((turns % 4) + 4) % 4);
}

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
    if (!asset)
        return nullptr;
    return std::make_shared<AssetImageGenerator>(std::move(asset));
}

std::shared_ptr<cg::Image> AssetImageGenerator::copyCGImage(cm::Time time, cm::Time* actualTime,
                                                            std::string* error) const {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
    const double target = time.isValid() ? std::max(0.0, time.seconds()) : 0.0;

    // A FIFO or device in the movie's place would hold the demuxer for ever: only a regular
    // file is handed over, by its open descriptor so that it cannot be swapped meanwhile.
    constexpr std::size_t largestMovie = std::size_t{64} << 30;
    const auto file = ns::RegularFile::open(asset_->url().path(), largestMovie);
    if (!file)
        return fail(error, "not a readable movie file"), nullptr;
    const std::string opened = "/proc/self/fd/" + std::to_string(file->fileDescriptor());
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, opened.c_str(), nullptr, nullptr) < 0)
        return fail(error, "cannot open the file"), nullptr;
    std::unique_ptr<AVFormatContext, FormatFree> format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0)
        return fail(error, "cannot read the streams"), nullptr;
    const AVCodec* codec = nullptr;
    const int index = av_find_best_stream(format.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return fail(error, "no video track"), nullptr;
    AVStream* stream = format->streams[index];
    std::unique_ptr<AVCodecContext, CodecFree> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return fail(error, "cannot decode the video track"), nullptr;
    if (target > 0) {
        const std::int64_t ts = std::int64_t(target / av_q2d(stream->time_base));
        av_seek_frame(format.get(), index, ts, AVSEEK_FLAG_BACKWARD);
        avcodec_flush_buffers(decoder.get());
    }

    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc()), kept(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!frame || !kept || !packet)
        return fail(error, "out of memory"), nullptr;
    bool have = false, done = false, flushing = false;
    double keptTime = 0;
    auto drain = [&] {
        while (!done && avcodec_receive_frame(decoder.get(), frame.get()) == 0) {
            const std::int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            const double t = pts == AV_NOPTS_VALUE ? 0.0 : pts * av_q2d(stream->time_base);
            if (have && t > target + 1e-6) {
                done = true;
            } else {
                av_frame_unref(kept.get());
                av_frame_move_ref(kept.get(), frame.get());
                keptTime = t;
                have = true;
                if (t >= target - 1e-6)
                    done = true;
            }
            av_frame_unref(frame.get());
        }
    };
    while (!done) {
        if (!flushing) {
            const int r = av_read_frame(format.get(), packet.get());
            if (r < 0) {
                flushing = true;
                avcodec_send_packet(decoder.get(), nullptr);
            } else {
                if (packet->stream_index == index)
                    avcodec_send_packet(decoder.get(), packet.get());
                av_packet_unref(packet.get());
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
    const int turns = appliesTransform_ ? quarterTurns(stream) : 0;
    // The size limit applies to the upright picture.
    std::size_t ow = w, oh = h;
    if (maximumSize_.width > 0 && maximumSize_.height > 0) {
        const double uw = turns % 2 ? double(h) : double(w), uh = turns % 2 ? double(w) : double(h);
        const double s = std::min({1.0, maximumSize_.width / uw, maximumSize_.height / uh});
        ow = std::max<std::size_t>(1, std::size_t(std::lround((turns % 2 ? uh : uw) * s)));
        oh = std::max<std::size_t>(1, std::size_t(std::lround((turns % 2 ? uw : uh) * s)));
    }
    std::unique_ptr<SwsContext, ScaleFree> scaler(sws_getContext(int(w), int(h), AVPixelFormat(kept->format), int(ow),
                                                                 int(oh), AV_PIX_FMT_RGB0, SWS_AREA, nullptr, nullptr,
                                                                 nullptr));
    if (!scaler)
        return fail(error, "cannot convert the frame"), nullptr;
    std::vector<std::uint8_t> pixels(ow * oh * 4);
    std::uint8_t* dst[4] = {pixels.data(), nullptr, nullptr, nullptr};
    int dstStride[4] = {int(ow * 4), 0, 0, 0};
    sws_scale(scaler.get(), kept->data, kept->linesize, 0, int(h), dst, dstStride);
    w = ow;
    h = oh;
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
    auto self = std::make_shared<AssetImageGenerator>(*this);
    dispatch::global(dispatch::QoS::userInitiated).async([self, time, completion = std::move(completion)] {
        cm::Time actual{};
        std::string error;
        auto image = self->copyCGImage(time, &actual, &error);
        completion(image, actual, image ? std::nullopt : std::optional<std::string>(error));
    });
}

} // namespace av
