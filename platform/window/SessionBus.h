#pragma once
// Whether the D-Bus session bus can be found without launching one. Without one, libdbus
// "autolaunches" a bus when SDL video looks for an input method: it forks the process (slow
// at start, with Mesa's driver loading beside it) to run dbus-launch, which leaves a
// bus daemon behind for the display. The input methods and the screensaver that SDL asks
// for live on the session's own bus, which a new one would not have.
#include <string>

namespace kw {

/// Whether libdbus finds a session bus from these settings: an address
/// (DBUS_SESSION_BUS_ADDRESS), or the per-user bus socket "bus" in the runtime folder
/// (XDG_RUNTIME_DIR). Either may be null or empty.
bool sessionBusConfigured(const char* address, const char* runtimeDir);

/// Tells libdbus there is no session bus when there is none to be found, so that nothing is
/// launched (SDL then uses XIM, as it does after a failed launch). Call before other threads
/// run: it sets an environment variable.
void withoutBusAutolaunch();

}  // namespace kw
