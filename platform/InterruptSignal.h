#pragma once
// Ctrl-C for command-line programs. Until the program says it can stop cleanly,
// the first interrupt (or termination request) ends the process at once with
// 128 + the signal, the shell's convention. Once it can, the first one sets an
// event that the work polls, so that it stops the way the launcher's stop button
// does; a second one still ends the process at once.
#include "platform/Event.h"

namespace platform {

// Installs the handlers; call once, early. No signal is blocked, so started
// programs inherit nothing of this.
void WatchInterrupts();
// From now on the first interrupt sets `event`; it must live until the process ends.
void StopOnInterrupt(CManualResetEvent& event);
// The first interrupt's signal number, 0 while none came.
int ReceivedInterrupt();

}  // namespace platform
