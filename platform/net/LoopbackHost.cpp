/*
 * Lower-cases the host, accepts two fixed names, and otherwise wants a "127." prefix, only digits
 * and dots, and exactly three dots, so "127.1" is turned down.
 */
#include "platform/net/LoopbackHost.h"

#include <algorithm>
#include <cctype>

namespace kw {

bool isLoopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  if (host == "localhost" || host == "[::1]") return true;
  if (host.rfind("127.", 0) != 0) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.')
      ++dots;
    else if (c < '0' || c > '9')
      return false;
  }
  return dots == 3;
}

}  // namespace kw
