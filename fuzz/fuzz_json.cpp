// JSON text of any kind: the document reader's quick path and the library's parser must give
// the same answer (accepted or not, the same tree, the same message), the quick reader being
// only a faster way to the library's result.
#include "FuzzSupport.h"
#include "platform/Json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text = fuzz::text(data, size);
  const kw::JsonDocument quick = kw::JsonDocument::parse(text);
  const kw::JsonDocument library = kw::JsonDocument::parseWithLibrary(text);
  fuzz::check(quick.ok() == library.ok(), "both accept or both refuse");
  fuzz::check(quick.error() == library.error(), "the same message");
  fuzz::check(quick.root().dump() == library.root().dump(), "the same tree");
  return 0;
}
