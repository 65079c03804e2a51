// The trace module as a host loads it: `talk` starts it at the first event
// (loads the module file beside it and opens the trace), and unloading ends
// it (the trace is completed and the module file unloaded).
#pragma once

#include "idlewarden/protocol.h"

namespace trace {

// The trace module's part of `talk`.
void traceTalk(BotEvent& event);

// Completes the trace; with `unloadModule` the module file is unloaded too
// (not while a Windows process ends, when the system unloads it anyway).
// Only the first call counts.
void traceShutdown(bool unloadModule);

}  // namespace trace
