#pragma once
// FFmpeg's decoding and encoding functions, reached through pointers that are filled the
// first time a video is decoded or written. The libraries (and the hundred more they pull
// in) are then loaded with dlopen: linked into the program, they were most of its start-up
// time and half of its resident memory in every run, videos or not. Only the video player
// includes this.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <string>

namespace kw::ff {

#define KW_FF_FUNCTIONS(X)                                                                                           \
  X(av_dict_free)                                                                                                    \
  X(av_max_alloc)                                                                                                    \
  X(av_dict_set) X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_frame_get_buffer)                    \
      X(av_frame_make_writable) X(av_guess_frame_rate) X(av_interleaved_write_frame) X(av_packet_alloc)              \
          X(av_packet_free) X(av_packet_rescale_ts) X(av_packet_unref) X(av_read_frame) X(av_strerror)               \
              X(av_write_trailer) X(avcodec_alloc_context3) X(avcodec_find_decoder) X(avcodec_find_encoder)          \
                  X(avcodec_free_context) X(avcodec_open2) X(avcodec_parameters_from_context)                        \
                      X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_receive_packet)            \
                          X(avcodec_send_frame) X(avcodec_send_packet) X(avformat_alloc_context)                     \
                              X(avformat_alloc_output_context2) X(avformat_close_input) X(avformat_find_stream_info) \
                                  X(avformat_free_context) X(avformat_network_init) X(avformat_new_stream)           \
                                      X(avformat_open_input) X(avformat_write_header) X(avio_closep) X(avio_open)    \
                                          X(sws_freeContext) X(sws_getContext) X(sws_scale) X(sws_getCachedContext)  \
                                              X(avio_size) X(av_seek_frame) X(avcodec_flush_buffers)

#define KW_FF_DECLARE(name) extern decltype(&::name) name;
KW_FF_FUNCTIONS(KW_FF_DECLARE)
#undef KW_FF_DECLARE

/// Loads the libraries once (any thread; later calls wait for the first); false with the
/// reason when they or one of the functions are missing.
bool load(std::string& error);

}  // namespace kw::ff
