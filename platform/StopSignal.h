#pragma once
// Ctrl-C and SIGTERM ask the program to stop: the frame loop ends at the next frame and long
// loads give up between objects, so the quit path still saves. A second signal ends the
// process at once, for a load that cannot be interrupted.
namespace kw {

void installStopHandlers();
bool stopRequested();
/// Asks for a stop as a signal would (tests) or forgets one (false).
void setStopRequested(bool stop);

}  // namespace kw
