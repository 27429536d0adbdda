#pragma once
// Whether a URL's host names this machine: where plain http is allowed in development.
#include <string>

namespace kw {

/// "localhost", "[::1]" or 127.0.0.0/8 written as four decimal parts; case does not matter.
bool isLoopbackHost(std::string host);

}  // namespace kw
