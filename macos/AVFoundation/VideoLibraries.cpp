/*
 * Fills a table of function pointers from four shared libraries at run time. shared() runs load()
 * on its first call; load() opens each library by its exact major version and binds the functions
 * one by one. The result is all or nothing, so a caller holding a non-null table can call each
 * entry without checking it.
 */
#include "VideoLibraries.h"

#include <dlfcn.h>

#include <optional>
#include <string>

namespace av::detail {

namespace {

// The library of the major version compiled against: another major version has another ABI.
void* open(const char* name, int major)
{
    // The major version becomes the file suffix, giving a name of the form libavcodec.so.N.
    const std::string file = std::string("lib") + name + ".so." + std::to_string(major);
    // RTLD_NOW resolves the library's function references at once, so an unusable library fails
    // here rather than in the middle of decoding. RTLD_LOCAL keeps its symbols out of the lookups
    // of libraries loaded later.
    return ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

// F is deduced from the slot, whose type comes from the header's own declaration, so the cast
// gives the pointer the matching signature. A new entry needs both a member in the struct and a
// bind line in load().
template <class F> bool bind(void* library, const char* symbol, F& slot)
{
    slot = reinterpret_cast<F>(::dlsym(library, symbol));
    return slot != nullptr;
}

std::optional<VideoLibraries> load()
{
    // Opening the container library brings the codec and utility libraries it was built with.
    void* format = open("avformat", LIBAVFORMAT_VERSION_MAJOR);
    void* codec = open("avcodec", LIBAVCODEC_VERSION_MAJOR);
    void* util = open("avutil", LIBAVUTIL_VERSION_MAJOR);
    void* scaler = open("swscale", LIBSWSCALE_VERSION_MAJOR);
    if (!format || !codec || !util || !scaler)
        return std::nullopt;
    VideoLibraries l{};
    // The && chain stops at the first missing symbol and leaves the later slots null; such a
    // partly filled table is dropped below.
    const bool bound = bind(util, "av_log_set_level", l.logSetLevel) &&
                       bind(format, "avformat_open_input", l.openInput) &&
                       bind(format, "avformat_close_input", l.closeInput) &&
                       bind(format, "avformat_find_stream_info", l.findStreamInfo) &&
                       bind(format, "av_find_best_stream", l.findBestStream) &&
                       bind(format, "av_stream_get_side_data", l.streamSideData) &&
                       bind(util, "av_display_rotation_get", l.displayRotation) &&
                       bind(format, "av_seek_frame", l.seekFrame) &&
                       bind(format, "av_read_frame", l.readFrame) &&
                       bind(codec, "avcodec_alloc_context3", l.allocContext) &&
                       bind(codec, "avcodec_free_context", l.freeContext) &&
                       bind(codec, "avcodec_parameters_to_context", l.parametersToContext) &&
                       bind(codec, "avcodec_open2", l.openCodec) &&
                       bind(codec, "avcodec_flush_buffers", l.flushBuffers) &&
                       bind(codec, "avcodec_send_packet", l.sendPacket) &&
                       bind(codec, "avcodec_receive_frame", l.receiveFrame) &&
                       bind(util, "av_frame_alloc", l.frameAlloc) &&
                       bind(util, "av_frame_free", l.frameFree) &&
                       bind(util, "av_frame_unref", l.frameUnref) &&
                       bind(util, "av_frame_move_ref", l.frameMoveRef) &&
                       bind(codec, "av_packet_alloc", l.packetAlloc) &&
                       bind(codec, "av_packet_free", l.packetFree) &&
                       bind(codec, "av_packet_unref", l.packetUnref) &&
                       bind(scaler, "sws_getContext", l.scaleContext) &&
                       bind(scaler, "sws_freeContext", l.scaleFree) &&
                       bind(scaler, "sws_scale", l.scale);
    if (!bound)
        return std::nullopt;
    // Has to follow the binding, as it calls through a slot. The level is global to the loaded
    // libavutil, not private to this table.
    l.logSetLevel(AV_LOG_QUIET);
    return l;
}

} // namespace

const VideoLibraries* VideoLibraries::shared()
{
    // Kept open for the process's life: decoded frames and contexts point into them.
    static const std::optional<VideoLibraries> libraries = load();
    return libraries ? &*libraries : nullptr;
}

} // namespace av::detail
