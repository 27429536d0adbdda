#include "platform/StopSignal.h"

#include <csignal>

namespace kw {
namespace {

volatile std::sig_atomic_t g_stop = 0;

extern "C" void onStopSignal(int sig) {
  g_stop = 1;
  std::signal(sig, SIG_DFL);  // the next one is not caught
}

}  // namespace

void installStopHandlers() {
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGTERM, onStopSignal);
}

bool stopRequested() { return g_stop != 0; }

void setStopRequested(bool stop) { g_stop = stop ? 1 : 0; }

}  // namespace kw
