#include "audio/QvSceneObjectExtensions.h"

#include <cxxabi.h>

#include <cstdlib>

namespace Quorvel::ZezoDuvuz {

std::string QvSceneObjectExtensions::ShortTypeName(const char* mangled) {
  int status = 0;
  char* plain = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  std::string name = (status == 0 && plain) ? plain : mangled;
  std::free(plain);
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

}  // namespace Quorvel::ZezoDuvuz
