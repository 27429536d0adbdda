#include "platform/video/Ffmpeg.h"

#include "platform/SharedLibrary.h"

namespace kw::ff {

#define KW_FF_DEFINE(name) decltype(&::name) name = nullptr;
KW_FF_FUNCTIONS(KW_FF_DEFINE)
#undef KW_FF_DEFINE

namespace {

constexpr size_t kMaxBlockBytes = 64 << 20;  ///< bytes in one FFmpeg allocation

#define KW_STR2(x) #x
#define KW_STR(x) KW_STR2(x)
// The major versions the headers were built against: a library of another major version
// would not match these declarations.
const char* const kLibraries[] = {
    "libavutil.so." KW_STR(LIBAVUTIL_VERSION_MAJOR), "libswscale.so." KW_STR(LIBSWSCALE_VERSION_MAJOR),
    "libavcodec.so." KW_STR(LIBAVCODEC_VERSION_MAJOR), "libavformat.so." KW_STR(LIBAVFORMAT_VERSION_MAJOR)};

bool loadAll(std::string& error) {
  void* handles[std::size(kLibraries)] = {};
  for (size_t i = 0; i < std::size(kLibraries); ++i)
    if (!(handles[i] = openLibrary(kLibraries[i], error))) return false;
  // Each function is looked for in all four: the headers do not say which library holds it.
  const std::span<void* const> all(handles);
#define KW_FF_LOAD(name) KW_LOAD_SYMBOL(all, "FFmpeg", name)
  KW_FF_FUNCTIONS(KW_FF_LOAD)
#undef KW_FF_LOAD
  // The libraries stay loaded for the rest of the process, like linked ones.
  avformat_network_init();
  // A container's tables are sized from the counts its header declares: one block larger
  // than this is refused, so that a small file cannot ask for gigabytes. Frames of the
  // largest accepted source take some 8 MB.
  av_max_alloc(kMaxBlockBytes);
  return true;
}

}  // namespace

bool load(std::string& error) {
  static LoadOnce once;
  return once.run(loadAll, error);
}

}  // namespace kw::ff
