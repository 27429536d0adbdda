/*
 * Decodes a video on a worker thread into a small window of RGBA frames and shows them on the main
 * thread by the clock; a separate function encodes drawn frames to a file. Preparing checks the
 * address, copies the limits and starts the worker, which opens the source, tests its claims
 * against those limits, then scales and queues frames, sleeping while the window is full. Each
 * update turns elapsed time into a frame index, takes frames up to it from the window and wakes
 * the worker. The window and its facts are shared under one mutex, while atomics carry cancel,
 * ready, done and the read deadline.
 */
#include "platform/video/VideoPlayer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ComponentRegistry.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/video/Ffmpeg.h"

namespace kw {

namespace {

std::string avError(int code) {
  char buf[AV_ERROR_MAX_STRING_SIZE] = {};
  ff::av_strerror(code, buf, sizeof buf);
  return buf;
}

// Searching backwards from position 0 can match at the start alone, so the rest of a long string
// is never scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A monotonic clock, so that setting the system time neither cuts a read short nor prolongs it.
double steadyNow() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

/// Only plain files (when allowed) and web addresses: FFmpeg's other protocols (pipes,
/// concatenation, sub-files...) would let a served address reach what it should not. Plain
/// http goes to the local machine only, as every request of the program.
std::string refusal(const std::string& url, bool allowFiles) {
  if (startsWith(url, "http://") || startsWith(url, "https://")) {
    const std::string why = HttpClient::refusal(url);
    return why.empty() ? "" : why + ": " + url;
  }
  if (!allowFiles) return "only a web address is opened here: " + url;
  if (url.empty() || url.find("://") != std::string::npos || url.find(':') != std::string::npos)
    return "not a file or web address: " + url;
  return "";
}

}  // namespace

// A copy of the player's settings taken when preparing, so the worker never reads the player's own
// fields. A setting changed later reaches the worker with the next preparation.
struct VideoPlayer::Limits {
  int maxWidth, maxHeight, maxFrames;
  int64_t maxSourcePixels;
  double maxSeconds;
  int64_t maxBytes;
  float timeout;
  bool loop;
};

// The decoding thread keeps a few frames ahead of the one on screen, never the whole clip.
struct VideoPlayer::Decode {
  struct Frame {
    int64_t index;  ///< since the start, counting on over loops
    std::vector<uint8_t> rgba;
  };
  std::atomic<bool> cancel{false};
  std::atomic<bool> done{false};   ///< the thread ended
  std::atomic<bool> ready{false};  ///< the window is full, or the clip was shorter
  std::mutex mutex;                // guards the fields below
  std::condition_variable room;
  std::deque<Frame> window;
  int width = 0, height = 0;
  double fps = 0.0;
  int clipFrames = 0;  ///< frames of one pass, once known (0 before)
  bool ended = false;  ///< no frame comes any more
  std::string error;
  std::atomic<double> deadline{0.0};  ///< steady seconds; a read stalled past it gives up
  std::thread worker;

  // The thread uses this object through a plain pointer, so it has to be joined before the members
  // go. A refused address never started one, hence the joinable test.
  ~Decode() {
    cancel = true;
    room.notify_all();
    if (worker.joinable()) worker.join();
  }
  void run(std::string url, Limits limits);
  /// Waits for room in the window; false when cancelled.
  bool push(Frame frame);
};

// Blocks the worker while the window is full, which is what bounds memory: decoding goes on only
// after advance has taken a frame out. Once set, ready stays set, even if the window later runs
// empty.
bool VideoPlayer::Decode::push(Frame frame) {
  std::unique_lock lock(mutex);
  room.wait(lock, [this] { return cancel.load() || window.size() < kWindowFrames; });
  if (cancel) return false;
  window.push_back(std::move(frame));
  if (window.size() >= kWindowFrames) ready = true;
  return true;
}

void VideoPlayer::Decode::run(std::string url, Limits limits) {
  // Every way out of the worker passes through here. The error is written before done is set and
  // not touched afterwards, which lets error() hand out a reference without the mutex once it has
  // seen done.
  auto finish = [this](std::string why) {
    std::lock_guard lock(mutex);
    if (!why.empty()) error = std::move(why);
    ended = true;
    ready = true;
    done = true;
  };
  // Loaded here, on the decoding thread, so the first video costs no frame its loading.
  if (std::string why; !ff::load(why)) return finish("video decoding unavailable: " + why);
  // Allocated by hand rather than by the open call, so that the interrupt callback already covers
  // connecting and reading the header. A non-zero answer from it makes FFmpeg abandon the blocking
  // operation.
  AVFormatContext* fmt = ff::avformat_alloc_context();
  fmt->interrupt_callback.callback = [](void* self) -> int {
    auto* d = static_cast<Decode*>(self);
    return d->cancel.load() || steadyNow() > d->deadline.load() ? 1 : 0;
  };
  fmt->interrupt_callback.opaque = this;
  // Probing reads little, so that what a header claims is checked before much is read.
  fmt->probesize = 1 << 20;
  fmt->max_analyze_duration = 2 * AV_TIME_BASE;
  deadline = steadyNow() + limits.timeout;
  AVDictionary* opts = nullptr;
  ff::av_dict_set(&opts, "protocol_whitelist", "file,http,https,tcp,tls", 0);
  // Playlist formats such as HLS, which name further addresses to fetch, are not in this list.
  ff::av_dict_set(&opts, "format_whitelist", "mov,mp4,m4a,3gp,3g2,mj2,matroska,webm", 0);
  int rc = ff::avformat_open_input(&fmt, url.c_str(), nullptr, &opts);
  ff::av_dict_free(&opts);
  if (rc < 0) return finish("cannot open " + url + ": " + avError(rc));  // the context is freed
  AVCodecContext* codec = nullptr;
  SwsContext* sws = nullptr;
  AVPacket* packet = ff::av_packet_alloc();
  AVFrame* frame = ff::av_frame_alloc();
  std::string problem;
  int64_t produced = 0;
  // What the container says, checked before a frame is decoded.
  auto tooLarge = [&](const AVStream* st) -> std::string {
    const int w = st->codecpar->width, h = st->codecpar->height;
    if (w <= 0 || h <= 0) return "";
    if (int64_t(w) * h > limits.maxSourcePixels || w > 8192 || h > 8192)
      return std::to_string(w) + "x" + std::to_string(h) + " is more than " + std::to_string(limits.maxSourcePixels) +
             " pixels a frame";
    return "";
  };
  do {
    if (fmt->pb) {
      // When the size cannot be told, avio_size gives a negative error code, which does not exceed
      // the limit, so the source goes on to the other checks.
      if (const int64_t size = ff::avio_size(fmt->pb); size > limits.maxBytes) {
        problem = std::to_string(size) + " bytes is more than " + std::to_string(limits.maxBytes);
        break;
      }
    }
    // Comes before avformat_find_stream_info, which may itself decode frames to fill in missing
    // parameters. One oversized video stream refuses the whole source, even if another would have
    // been chosen.
    for (unsigned i = 0; i < fmt->nb_streams && problem.empty(); ++i)
      if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) problem = tooLarge(fmt->streams[i]);
    if (!problem.empty()) break;
    if ((rc = ff::avformat_find_stream_info(fmt, nullptr)) < 0) {
      problem = "no stream information: " + avError(rc);
      break;
    }
    const int stream = ff::av_find_best_stream(fmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (stream < 0) {
      problem = "no video stream";
      break;
    }
    AVStream* st = fmt->streams[stream];
    if (!(problem = tooLarge(st)).empty()) break;
    if (st->codecpar->width <= 0 || st->codecpar->height <= 0) {
      problem = "no frame size";
      break;
    }
    // The duration is in units of 1/AV_TIME_BASE, that is microseconds: a limit of 60 s compares
    // with 60000000. An unknown duration passes, and the frame limit then bounds the pass.
    if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > int64_t(limits.maxSeconds * AV_TIME_BASE)) {
      problem = std::to_string(fmt->duration / AV_TIME_BASE) + " s is longer than " +
                std::to_string(int(limits.maxSeconds)) + " s";
      break;
    }
    const AVCodec* decoder = ff::avcodec_find_decoder(st->codecpar->codec_id);
    if (!decoder) {
      problem = "no decoder for the video";
      break;
    }
    codec = ff::avcodec_alloc_context3(decoder);
    ff::avcodec_parameters_to_context(codec, st->codecpar);
    if ((rc = ff::avcodec_open2(codec, decoder, nullptr)) < 0) {
      problem = "cannot open the decoder: " + avError(rc);
      break;
    }
    const AVRational guessed = ff::av_guess_frame_rate(fmt, st, nullptr);
    const double rate = guessed.num > 0 && guessed.den > 0 ? av_q2d(guessed) : 25.0;
    // Scaled to fit the box as each frame is decoded: only the small size is ever kept.
    const int srcW = st->codecpar->width, srcH = st->codecpar->height;
    // The 1.0 keeps small videos from being enlarged. For 1920x1080 in a 640x640 box the factors
    // are 1, 0.333 and 0.593; the smallest gives 640x360, keeping the proportions.
    const double scale = std::min({1.0, double(limits.maxWidth) / srcW, double(limits.maxHeight) / srcH});
    const int outW = std::max(1, int(std::lround(srcW * scale))), outH = std::max(1, int(std::lround(srcH * scale)));
    {
      std::lock_guard lock(mutex);
      width = outW;
      height = outH;
      fps = rate;
    }
    // Frames of the current pass, set back at each loop, whereas produced keeps counting and gives
    // the frames their index: in a clip of 50 frames the second pass starts at index 50.
    int64_t inPass = 0;
    bool stop = false;
    // Takes out all frames the decoder has finished; one packet may yield none or several. A
    // non-zero result means it wants more input or is drained, so the loop just ends.
    auto take = [&]() {
      while (!stop && ff::avcodec_receive_frame(codec, frame) == 0) {
        if (inPass >= limits.maxFrames) return;
        // A stream may change its size midway; what it now says is checked again.
        if (int64_t(frame->width) * frame->height > limits.maxSourcePixels) {
          problem = "a frame of " + std::to_string(frame->width) + "x" + std::to_string(frame->height) + " pixels";
          stop = true;
          return;
        }
        // Reuses the scaler while the frame size and pixel format stay the same and replaces it
        // when they change; the output size is fixed, so all queued frames match width and height.
        sws = ff::sws_getCachedContext(sws, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                       outW, outH, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!sws) {
          stop = true;
          return;
        }
        std::vector<uint8_t> rgba(size_t(outW) * outH * 4);
        uint8_t* dst[4] = {rgba.data(), nullptr, nullptr, nullptr};
        int stride[4] = {outW * 4, 0, 0, 0};
        ff::sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
        ++inPass;
        if (!push({produced++, std::move(rgba)})) stop = true;
      }
    };
    while (!cancel && !stop) {
      deadline = steadyNow() + limits.timeout;
      // Reaching the frame limit ends the pass just as the end of the file does: a longer clip is
      // cut there, not refused.
      const bool more = inPass < limits.maxFrames && ff::av_read_frame(fmt, packet) >= 0;
      if (more) {
        // take has emptied the decoder after the previous packet, so it has room for this one.
        // Packets of other streams, such as sound, are dropped.
        if (packet->stream_index == stream && ff::avcodec_send_packet(codec, packet) == 0) take();
        ff::av_packet_unref(packet);
        continue;
      }
      ff::avcodec_send_packet(codec, nullptr);  // the frames the decoder still holds
      take();
      // A pass without a single frame would otherwise be repeated endlessly when looping.
      if (inPass == 0 || stop || cancel) break;
      {
        std::lock_guard lock(mutex);
        clipFrames = int(inPass);
        // A clip with fewer frames than the window holds never fills it, so push alone would not
        // report it ready.
        ready = true;
      }
      // Looping starts the clip again from its beginning; a source that cannot seek ends.
      if (!limits.loop || ff::av_seek_frame(fmt, stream, 0, AVSEEK_FLAG_BACKWARD) < 0) break;
      // The null packet left the decoder draining, a state in which it accepts no more input until
      // it is flushed.
      ff::avcodec_flush_buffers(codec);
      inPass = 0;
    }
    if (produced == 0 && problem.empty()) problem = cancel ? "cancelled" : "no frame could be decoded";
  } while (false);
  ff::av_frame_free(&frame);
  ff::av_packet_free(&packet);
  ff::sws_freeContext(sws);
  ff::avcodec_free_context(&codec);
  ff::avformat_close_input(&fmt);
  if (!problem.empty()) {
    std::lock_guard lock(mutex);
    // Frames not yet shown are thrown away on a problem, so failed() turns true if none had
    // reached the screen.
    window.clear();
  }
  finish(problem.empty() || produced > 0 ? problem : "refused " + url + ": " + problem);
}

VideoPlayer::VideoPlayer() : texture_(std::make_shared<ImageData>()) {}

VideoPlayer::~VideoPlayer() { cancel(); }

void VideoPlayer::cancel() {
  // Joins the worker: the interrupt callback makes FFmpeg give up at once.
  decode_.reset();
}

void VideoPlayer::onDestroy() { cancel(); }

void VideoPlayer::prepare() {
  // The same address keeps its preparation, a failed one included, so calling this again costs
  // nothing.
  if (decode_ && preparedUrl_ == url) return;
  cancel();
  playing_ = false;
  shown_ = -1;
  reported_ = false;
  preparedUrl_ = url;
  decode_ = std::make_shared<Decode>();
  if (std::string why = refusal(url, allowFiles); !why.empty()) {
    decode_->error = why;
    decode_->ended = decode_->ready = decode_->done = true;
    reported_ = true;
    log::error("[Video] " + why);
    return;
  }
  // The thread gets a plain pointer, not a share of the ownership: holding the last share, it
  // would run the destructor and try to join itself.
  Decode* d = decode_.get();
  const Limits limits{std::max(16, maxWidth),
                      std::max(16, maxHeight),
                      std::max(1, maxFrames),
                      maxSourcePixels,
                      double(maxSeconds),
                      maxBytes,
                      openTimeout,
                      isLooping};
  d->worker = std::thread([d, u = url, limits] { d->run(u, limits); });
}

// A shown frame keeps this true while the window is momentarily empty, so playback is not taken
// for unprepared when decoding falls behind.
bool VideoPlayer::isPrepared() const {
  if (!decode_ || !decode_->ready) return false;
  std::lock_guard lock(decode_->mutex);
  return !decode_->window.empty() || shown_ >= 0;
}

bool VideoPlayer::failed() const {
  if (!decode_ || !decode_->done) return false;
  std::lock_guard lock(decode_->mutex);
  return decode_->window.empty() && shown_ < 0;
}

const std::string& VideoPlayer::error() const {
  static const std::string none;
  return decode_ && decode_->done ? decode_->error : none;
}

double VideoPlayer::frameRate() const {
  if (!isPrepared()) return 0.0;
  std::lock_guard lock(decode_->mutex);
  return decode_->fps;
}

// Stays 0 until the worker has reached the end of the first pass, which for a clip longer than the
// window happens well after it is prepared.
int VideoPlayer::frameCount() const {
  if (!isPrepared()) return 0;
  std::lock_guard lock(decode_->mutex);
  return decode_->clipFrames;
}

size_t VideoPlayer::framesAhead() const {
  if (!decode_) return 0;
  std::lock_guard lock(decode_->mutex);
  return decode_->window.size();
}

void VideoPlayer::play() {
  playing_ = true;
  playStart_ = engine().time().unscaledTime;
  if (shown_ >= 0) {
    // Played again: from the frame reached, which the window holds next.
    std::lock_guard lock(decode_->mutex);
    base_ = decode_->window.empty() ? shown_ : decode_->window.front().index;
  } else {
    base_ = 0;
  }
  if (isPrepared()) advance(base_);
}

// Leaves the window and the worker as they are, so a later play() goes on from the next queued
// frame.
void VideoPlayer::stop() { playing_ = false; }

// Shows the newest frame of the window not beyond `index`, dropping the older ones.
void VideoPlayer::advance(int64_t index) {
  std::vector<uint8_t> rgba;
  int64_t at = -1;
  {
    std::lock_guard lock(decode_->mutex);
    // With index 6 and frames 5 to 8 queued, 5 is dropped, 6 is shown, and 7 and 8 wait. If the
    // queue ends before the index, its last frame is shown. While nothing has been shown yet, the
    // first frame is taken whatever its index.
    while (!decode_->window.empty() && (decode_->window.front().index <= index || shown_ < 0)) {
      at = decode_->window.front().index;
      rgba = std::move(decode_->window.front().rgba);
      decode_->window.pop_front();
      if (at >= index) break;
    }
    if (at < 0) {
      // Past the last frame of a clip that does not loop.
      if (decode_->ended && decode_->window.empty() && !isLooping) playing_ = false;
      return;
    }
    texture_->width = decode_->width;
    texture_->height = decode_->height;
  }
  decode_->room.notify_one();
  shown_ = at;
  // The same image object is filled again for the player's whole life; the raised version marks
  // the new pixels.
  texture_->rgba = std::move(rgba);
  ++texture_->version;
}

void VideoPlayer::update() {
  if (decode_ && decode_->done && !reported_ && !decode_->error.empty()) {
    // One line per preparation, here: the log belongs to the main thread.
    reported_ = true;
    log::error("[Video] " + decode_->error);
  }
  if (!playing_ || !isPrepared()) return;
  // Counted from the start of play rather than added up per update, so rounding does not
  // accumulate: base 12 after 0.5 s at 25 fps gives 12 + 12 = 24. A slow update skips frames
  // instead of slowing the video.
  advance(base_ + static_cast<int64_t>((engine().time().unscaledTime - playStart_) * decode_->fps));
}

// -- writing -------------------------------------------------------------------------------

bool writeVideo(const std::string& file, int width, int height, int fps, int frames,
                const std::function<void(int, std::vector<uint8_t>&)>& draw, std::string& error) {
  if (std::string why; !ff::load(why)) {
    error = "video encoding unavailable: " + why;
    return false;
  }
  AVFormatContext* fmt = nullptr;
  int rc = ff::avformat_alloc_output_context2(&fmt, nullptr, nullptr, file.c_str());
  if (rc < 0 || !fmt) {
    error = "no container for " + file + ": " + avError(rc);
    return false;
  }
  const AVCodec* encoder = ff::avcodec_find_encoder(AV_CODEC_ID_MPEG4);
  AVStream* st = ff::avformat_new_stream(fmt, nullptr);
  AVCodecContext* codec = encoder ? ff::avcodec_alloc_context3(encoder) : nullptr;
  AVPacket* packet = ff::av_packet_alloc();
  AVFrame* frame = ff::av_frame_alloc();
  SwsContext* sws = nullptr;
  bool ok = false;
  do {
    if (!codec) {
      error = "no MPEG-4 encoder";
      break;
    }
    codec->width = width;
    codec->height = height;
    // One tick is one frame, so the frame number serves directly as its timestamp below.
    codec->time_base = AVRational{1, fps};
    codec->framerate = AVRational{fps, 1};
    codec->pix_fmt = AV_PIX_FMT_YUV420P;
    codec->gop_size = fps;
    codec->bit_rate = 600000;
    // Containers such as MP4 keep the codec's setup data in their header instead of in the stream.
    // The encoder must know this before it is opened, and the parameters are copied to the stream
    // after opening, when that data exists.
    if (fmt->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if ((rc = ff::avcodec_open2(codec, encoder, nullptr)) < 0) {
      error = "cannot open the encoder: " + avError(rc);
      break;
    }
    ff::avcodec_parameters_from_context(st->codecpar, codec);
    st->time_base = codec->time_base;
    if ((rc = ff::avio_open(&fmt->pb, file.c_str(), AVIO_FLAG_WRITE)) < 0) {
      error = "cannot write " + file + ": " + avError(rc);
      break;
    }
    if ((rc = ff::avformat_write_header(fmt, nullptr)) < 0) {
      error = "cannot write the header: " + avError(rc);
      break;
    }
    frame->format = codec->pix_fmt;
    frame->width = width;
    frame->height = height;
    ff::av_frame_get_buffer(frame, 0);
    sws = ff::sws_getContext(width, height, AV_PIX_FMT_RGBA, width, height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                             nullptr, nullptr);
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    auto drain = [&] {
      while (ff::avcodec_receive_packet(codec, packet) == 0) {
        // Without a duration the MP4 muxer gives the last frame none and players drop it.
        if (packet->duration <= 0) packet->duration = 1;
        // Writing the header may have replaced the stream's time base by a finer one. At 25 fps
        // with a stream base of 1/12800, frame 3 becomes 3 * 12800 / 25 = 1536. The duration is
        // converted too, so it has to be set before this.
        ff::av_packet_rescale_ts(packet, codec->time_base, st->time_base);
        packet->stream_index = st->index;
        ff::av_interleaved_write_frame(fmt, packet);
      }
    };
    for (int i = 0; i < frames; ++i) {
      // Each frame starts as transparent black, so draw need not erase what it left in the one
      // before.
      std::fill(rgba.begin(), rgba.end(), uint8_t(0));
      draw(i, rgba);
      // The encoder may still hold a reference to the last picture; this gives the frame its own
      // buffer in that case, so that earlier frames are not overwritten.
      ff::av_frame_make_writable(frame);
      const uint8_t* src[4] = {rgba.data(), nullptr, nullptr, nullptr};
      const int stride[4] = {width * 4, 0, 0, 0};
      ff::sws_scale(sws, src, stride, 0, height, frame->data, frame->linesize);
      frame->pts = i;
      if (ff::avcodec_send_frame(codec, frame) == 0) drain();
    }
    // A null frame makes the encoder give out the packets it held back; they must be written
    // before the trailer, which completes the file.
    ff::avcodec_send_frame(codec, nullptr);
    drain();
    ff::av_write_trailer(fmt);
    ok = true;
  } while (false);
  ff::sws_freeContext(sws);
  ff::av_frame_free(&frame);
  ff::av_packet_free(&packet);
  ff::avcodec_free_context(&codec);
  // Freeing the format context does not close the file it writes to, so that comes first. It is
  // null when opening the file failed or was never reached.
  if (fmt->pb) ff::avio_closep(&fmt->pb);
  ff::avformat_free_context(fmt);
  return ok;
}

}  // namespace kw
