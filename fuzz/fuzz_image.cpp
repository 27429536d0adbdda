// Pictures from content: whatever the bytes claim, decoding stays within the documented size.
#include "FuzzSupport.h"
#include "platform/render/Image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string error;
  auto image = kw::decodeImage(std::vector<uint8_t>(data, data + size), error);
  if (image) {
    fuzz::check(image->width > 0 && image->height > 0, "a decoded picture has pixels");
    fuzz::check(image->width <= kw::kMaxImageSide && image->height <= kw::kMaxImageSide, "side limit");
  } else {
    fuzz::check(!error.empty(), "a refused picture says why");
  }
  return 0;
}
