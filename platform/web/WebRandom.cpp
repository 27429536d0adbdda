// getrandom(2) for the web build: the browser's crypto.getRandomValues, which emscripten's
// getentropy draws from.
#include <sys/random.h>
#include <unistd.h>

#include <cstddef>

extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned) {
  // getentropy gives at most 256 bytes a call.
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    const size_t n = length - done < 256 ? length - done : 256;
    if (getentropy(out + done, n) != 0) return done ? ssize_t(done) : -1;
    done += n;
  }
  return ssize_t(done);
}
