#pragma once
// The video libraries, opened on first use rather than linked: they pull in over a hundred
// codec libraries, which cost every program linking this framework about 25 ms at its start,
// though most never read a movie.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

namespace av::detail {

struct VideoLibraries {
    decltype(&::av_log_set_level) logSetLevel;
    decltype(&::avformat_open_input) openInput;
    decltype(&::avformat_close_input) closeInput;
    decltype(&::avformat_find_stream_info) findStreamInfo;
    decltype(&::av_find_best_stream) findBestStream;
    decltype(&::av_stream_get_side_data) streamSideData;
    decltype(&::av_display_rotation_get) displayRotation;
    decltype(&::av_seek_frame) seekFrame;
    decltype(&::av_read_frame) readFrame;
    decltype(&::avcodec_alloc_context3) allocContext;
    decltype(&::avcodec_free_context) freeContext;
    decltype(&::avcodec_parameters_to_context) parametersToContext;
    decltype(&::avcodec_open2) openCodec;
    decltype(&::avcodec_flush_buffers) flushBuffers;
    decltype(&::avcodec_send_packet) sendPacket;
    decltype(&::avcodec_receive_frame) receiveFrame;
    decltype(&::av_frame_alloc) frameAlloc;
    decltype(&::av_frame_free) frameFree;
    decltype(&::av_frame_unref) frameUnref;
    decltype(&::av_frame_move_ref) frameMoveRef;
    decltype(&::av_packet_alloc) packetAlloc;
    decltype(&::av_packet_free) packetFree;
    decltype(&::av_packet_unref) packetUnref;
    decltype(&::sws_getContext) scaleContext;
    decltype(&::sws_freeContext) scaleFree;
    decltype(&::sws_scale) scale;

    // The libraries of the version these headers describe, opened once per process with their
    // log silenced; null when one of them or one of its functions is missing.
    static const VideoLibraries* shared();
};

} // namespace av::detail
