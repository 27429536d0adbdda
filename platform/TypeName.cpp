/*
 * Turns mangled C++ type names into readable ones.
 */
#include "platform/TypeName.h"

#include <cxxabi.h>

#include <cstdlib>

namespace kw {

std::string demangledTypeName(const char* mangled) {
  int status = 0;
  char* readable = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = status == 0 && readable ? readable : mangled;
  // __cxa_demangle allocates its result with malloc, so it is freed here; after a failure this
  // frees null, which does nothing.
  std::free(readable);
  return name;
}

std::string shortTypeName(const char* mangled) {
  std::string name = demangledTypeName(mangled);
  const size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace kw
