// A module that answers differently from the real one: its handshake line
// ends in "!" instead of ".". A trace of the real module played against it
// must fail at that line.
#include "host/protocol.h"

#if defined(_WIN32)
#include <windows.h>
#define EXPORT extern "C" __declspec(dllexport)
#else
#define EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
volatile unsigned sink = 0;
}  // namespace

EXPORT void talk(BotEvent& event) {
#if defined(_WIN32)
    // A module reads the host's clock; hostsim loads only modules that do.
    sink = sink + static_cast<unsigned>(GetTickCount() & 1);
#endif
    if (event.code != Connect || event.p[1] == 0) return;
    BotEvent log{};
    log.handle = event.handle;
    log.code = HostLog;
    log.p[0] = reinterpret_cast<uintptr_t>("DLL plugin connected!");
    reinterpret_cast<HostCallback>(event.p[1])(log);
}
