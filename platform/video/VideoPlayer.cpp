/*
 * Decodes a clip into RGBA pictures held in memory, shows them by the clock, and separately
 * encodes drawn pictures into a file. prepare hands a fresh Decode to a worker thread, which
 * reads, decodes and scales frames, publishes them under the mutex and sets done last. The
 * component tests done before it touches the results, so update never waits for the worker. While
 * playing, update turns the time since play into a frame index and showFrame copies that picture
 * into the shared texture. writeVideo uses none of this state and runs wholly on the calling
 * thread.
 */
#include "platform/video/VideoPlayer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"

namespace kw {

namespace {

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buf, sizeof buf);
  return buf;
}

// rfind with position 0 tests the start of the string alone, without searching the rest.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

/// Only plain files and web addresses: FFmpeg's other protocols (pipes, concatenation,
/// sub-files...) would let a served address reach what it should not.
bool allowedSource(const std::string& url) {
  if (startsWith(url, "http://") || startsWith(url, "https://")) return true;
  // A single colon is enough to refuse, since FFmpeg also takes forms such as "pipe:0" without
  // slashes. File names that contain a colon are therefore refused too, and so is an empty
  // address.
  return !url.empty() && url.find("://") == std::string::npos && url.find(':') == std::string::npos;
}

}  // namespace

struct VideoPlayer::Decode {
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};
  std::mutex mutex;  // guards the fields below until `done`
  std::vector<std::vector<uint8_t>> frames;
  int width = 0, height = 0;
  double fps = 0.0;
  std::string error;
  double deadline = 0.0;  ///< steady seconds; network reads past it give up
  std::thread worker;

  // The flag goes up before the join, otherwise the join would last as long as the decode. The
  // join cannot be left out: the worker uses this object, and destroying a joinable std::thread
  // ends the program.
  ~Decode() {
    cancel = true;
    if (worker.joinable()) worker.join();
  }
  void run(std::string url, int maxWidth, int maxFrames, float timeout);
};

void VideoPlayer::Decode::run(std::string url, int maxWidth, int maxFrames, float timeout) {
  auto fail = [this](std::string why) {
    std::lock_guard lock(mutex);
    error = std::move(why);
    frames.clear();
  };
  // Allocated by hand rather than by avformat_open_input, so that the interrupt callback is in
  // place before the open, which can already block on the network.
  AVFormatContext* fmt = avformat_alloc_context();
  fmt->interrupt_callback.callback = [](void* self) -> int {
    auto* d = static_cast<Decode*>(self);
    const double now = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    return d->cancel.load() || now > d->deadline ? 1 : 0;
  };
  fmt->interrupt_callback.opaque = this;
  deadline = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + timeout;
  AVDictionary* opts = nullptr;
  // http and https run on top of tcp and tls, so these must be listed as well or web addresses
  // would not open.
  av_dict_set(&opts, "protocol_whitelist", "file,http,https,tcp,tls", 0);
  int rc = avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
  // The open leaves the options it did not use in the dictionary, which still belongs to the
  // caller.
  av_dict_free(&opts);
  if (rc < 0) {
    fail("cannot open " + url + ": " + avError(rc));
    done = true;
    return;  // avformat_open_input freed the context
  }
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<std::vector<uint8_t>> out;
  int outW = 0, outH = 0;
  double rate = 0.0;
  std::string problem;
  // Runs once; a break jumps to the shared clean-up below, whose free functions accept the
  // pointers that are still null.
  do {
    if ((rc = avformat_find_stream_info(fmt, nullptr)) < 0) {
      problem = "no stream information: " + avError(rc);
      break;
    }
    const int stream = av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
      problem = "no video stream";
      break;
    }
    AVStream* st = fmt->streams[stream];
    const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) {
      problem = "no decoder for the video";
      break;
    }
    codec = avcodec_alloc_context3(decoder);
    avcodec_parameters_to_context(codec, st->codecpar);
    if ((rc = avcodec_open2(codec, decoder, nullptr)) < 0) {
      problem = "cannot open the decoder: " + avError(rc);
      break;
    }
    const AVRational guessed = av_guess_frame_rate(fmt, st, nullptr);
    // A stream without a usable rate plays at 25 frames per second; 30000/1001 gives about 29.97.
    rate = guessed.num > 0 && guessed.den > 0 ? av_q2d(guessed) : 25.0;
    // Empties the decoder after a packet, which may yield no frame or several. It captures the
    // locals by reference and stops once maxFrames pictures are held.
    auto take = [&]() {
      while (avcodec_receive_frame(codec, frame) == 0) {
        if (static_cast<int>(out.size()) >= maxFrames) return;
        // The scaler is made from the first decoded frame, when size and pixel format are known. A
        // 1920x1080 video with maxWidth 480 becomes 480 x lround(1080 * 480 / 1920) = 480x270; a
        // narrower one keeps its size. The height is at least 1, so a very flat picture does not
        // round to nothing.
        if (!sws) {
          outW = std::min(frame->width, maxWidth);
          outH = std::max(1, static_cast<int>(std::lround(double(frame->height) * outW / frame->width)));
          sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), outW, outH,
                               AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
          if (!sws) return;
        }
        std::vector<uint8_t> rgba(size_t(outW) * outH * 4);
        uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int stride[4] = {outW * 4, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        out.push_back(std::move(rgba));
      }
    };
    // A failed read ends the loop just as the end of the file does, and the pictures decoded so
    // far are kept.
    while (!cancel && static_cast<int>(out.size()) < maxFrames && av_read_frame(fmt, packet) >= 0) {
      if (packet->stream_index == stream && avcodec_send_packet(codec, packet) == 0) take();
      // Each packet read holds a reference that must be dropped before the next read, also for
      // packets of other streams.
      av_packet_unref(packet);
    }
    if (!cancel) {
      avcodec_send_packet(codec, nullptr);  // the frames the decoder still holds
      take();
    }
    if (out.empty()) problem = cancel ? "cancelled" : "no frame could be decoded";
  } while (false);
  av_frame_free(&frame);
  av_packet_free(&packet);
  sws_freeContext(sws);
  avcodec_free_context(&codec);
  avformat_close_input(&fmt);
  {
    std::lock_guard lock(mutex);
    error = problem;
    frames = std::move(out);
    width = outW;
    height = outH;
    fps = rate;
  }
  // Last, after the fields are filled: the getters read them without the mutex once they see this
  // flag.
  done = true;
}

VideoPlayer::VideoPlayer() : texture_(std::make_shared<ImageData>()) {}

VideoPlayer::~VideoPlayer() { cancel(); }

void VideoPlayer::cancel() {
  // Joins the worker: the interrupt callback makes FFmpeg give up at once.
  decode_.reset();
}

void VideoPlayer::onDestroy() { cancel(); }

// A second call with the same url does nothing, whether the first is running, finished or failed.
// A new url drops the old frames and stops playback, so play has to be called after prepare.
void VideoPlayer::prepare() {
  if (decode_ && preparedUrl_ == url) return;
  cancel();
  playing_ = false;
  shown_ = -1;
  preparedUrl_ = url;
  decode_ = std::make_shared<Decode>();
  if (!allowedSource(url)) {
    // No worker exists yet, so the fields are written without the mutex. With done set and no
    // frames, failed() reports true.
    decode_->error = "not a file or web address: " + url;
    decode_->done = true;
    log::error("[Video] " + decode_->error);
    return;
  }
  static std::once_flag network;
  std::call_once(network, [] { avformat_network_init(); });
  // A raw pointer on purpose: a shared one in the worker could become the last owner, and the
  // destructor would then join its own thread. The settings are copied, so changing them does not
  // disturb a running decode.
  Decode* d = decode_.get();
  d->worker = std::thread(
      [d, u = url, w = std::max(16, maxWidth), n = std::max(1, maxFrames), t = openTimeout] { d->run(u, w, n, t); });
}

bool VideoPlayer::isPrepared() const { return decode_ && decode_->done && !decode_->frames.empty(); }

bool VideoPlayer::failed() const { return decode_ && decode_->done && decode_->frames.empty(); }

// The reference points into the current Decode and is good until the next prepare with another url
// or the component's end. While decoding runs it is the empty string.
const std::string& VideoPlayer::error() const {
  static const std::string none;
  return decode_ && decode_->done ? decode_->error : none;
}

double VideoPlayer::frameRate() const { return isPrepared() ? decode_->fps : 0.0; }
int VideoPlayer::frameCount() const { return isPrepared() ? static_cast<int>(decode_->frames.size()) : 0; }

// May be called before decoding is done; update then shows nothing until isPrepared. Resetting
// shown_ makes showFrame copy the picture even if the same index was shown last.
void VideoPlayer::play() {
  playing_ = true;
  playStart_ = engine().time().unscaledTime;
  shown_ = -1;
  if (isPrepared()) showFrame(0);
}

void VideoPlayer::stop() { playing_ = false; }

void VideoPlayer::showFrame(int index) {
  if (index == shown_) return;
  shown_ = index;
  texture_->width = decode_->width;
  texture_->height = decode_->height;
  texture_->rgba = decode_->frames[size_t(index)];
  ++texture_->version;
}

void VideoPlayer::update() {
  if (!playing_ || !isPrepared()) return;
  const int n = frameCount();
  // With 60 frames at 30 fps, 2.5 s after play gives index 75: looping shows 75 % 60 = 15,
  // otherwise frame 59 stays and playback ends.
  int index = static_cast<int>((engine().time().unscaledTime - playStart_) * decode_->fps);
  if (index >= n) {
    if (isLooping) {
      index %= n;
    } else {
      index = n - 1;
      playing_ = false;
    }
  }
  showFrame(index);
}

// -- writing -------------------------------------------------------------------------------

bool writeVideo(const std::string& file, int width, int height, int fps, int frames,
                const std::function<void(int, std::vector<uint8_t>&)>& draw, std::string& error) {
  AVFormatContext* fmt = nullptr;
  int rc = avformat_alloc_output_context2(&fmt, nullptr, nullptr, file.c_str());
  if (rc < 0 || !fmt) {
    error = "no container for " + file + ": " + avError(rc);
    return false;
  }
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* st = avformat_new_stream(fmt, nullptr);
  AVCodecContext* codec = encoder ? avcodec_alloc_context3(encoder) : nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  SwsContext* sws = nullptr;
  bool ok = false;
  do {
    if (!codec) {
      error = "no MPEG-4 encoder";
      break;
    }
    codec->width = width;
    codec->height = height;
    // One tick is one frame, so the frame number serves as its timestamp: at 30 fps, frame 45 is
    // at 1.5 s.
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = fps;
    codec->bit_rate = 600000;
    // Such containers keep the codec's headers in their own header, which the encoder must know
    // before it is opened.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = avcodec_open2(codec, encoder, nullptr)) < 0) {
      error = "cannot open the encoder: " + avError(rc);
      break;
    }
    // Copied after the open, because the encoder fills in its header data there.
    avcodec_parameters_from_context(st->codecpar, codec);
    st->time_base = codec->time_base;
    if ((rc = avio_open(&fmt->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) {
      error = "cannot write " + file + ": " + avError(rc);
      break;
    }
    if ((rc = avformat_write_header(fmt, nullptr)) < 0) {
      error = "cannot write the header: " + avError(rc);
      break;
    }
    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = height;
    av_frame_get_buffer(frame, 0);
    sws = sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                         nullptr, nullptr);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    auto drain = [&] {
      while (avcodec_receive_packet(codec, packet) == 0) {
        // Without a duration the MP4 muxer gives the last frame none and players drop it.
        if (packet->duration <= 0) packet->duration = 1;
        // Writing the header may change the stream's time base. If 1/30 became 1/15360, timestamp
        // 45 would turn into 23040.
        av_packet_rescale_ts(packet, codec->time_base, st->time_base);
        packet->stream_index = st->index;
        av_interleaved_write_frame(fmt, packet);
      }
    };
    for (int i = 0; i < frames; ++i) {
      std::fill(rgba.begin(), rgba.end(), uint8_t(0));
      draw(i, rgba);
      // The encoder may still hold the buffers of the frame sent before; this gives the frame new
      // ones in that case.
      av_frame_make_writable(frame);
      const uint8_t* src[4] = {rgba.data(), nullptr, nullptr, nullptr};
      const int stride[4] = {width * 4, 0, 0, 0};
      sws_scale(sws, src, stride, 0, height, frame->data, frame->linesize);
      frame->pts = i;
      if (avcodec_send_frame(codec, frame) == 0) drain();
    }
    // A null frame tells the encoder that the input is over, so drain receives the packets it held
    // back; they must precede the trailer.
    avcodec_send_frame(codec, nullptr);
    drain();
    av_write_trailer(fmt);
    ok = true;
  } while (false);
  sws_freeContext(sws);
  av_frame_free(&frame);
  av_packet_free(&packet);
  avcodec_free_context(&codec);
  // Null when the file was not opened. The format context does not close it by itself.
  if (fmt->pb) avio_closep(&fmt->pb);
  avformat_free_context(fmt);
  return ok;
}

KW_REGISTER_COMPONENT(VideoPlayer) {
  // The size and timeout settings are read when prepare starts a worker, while isLooping is read
  // by update and so works during playback.
  type.field("url", &VideoPlayer::url)
      .field("isLooping", &VideoPlayer::isLooping)
      .field("maxWidth", &VideoPlayer::maxWidth)
      .field("maxFrames", &VideoPlayer::maxFrames)
      .field("openTimeout", &VideoPlayer::openTimeout);
}

}  // namespace kw
