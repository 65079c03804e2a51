// A module whose `talk` pops its own argument (stdcall), so that the check
// is seen to fail where it must. It answers a Connect like the real module.
#include "idlewarden/protocol.h"

#ifdef _WIN32
#include <windows.h>

// Like the real module it reads GetTickCount: the Windows host kit loads
// only a module whose clock it can attach to.
static volatile DWORD lastTick = 0;
#endif

extern "C" __attribute__((visibility("default"), stdcall)) void talk(BotEvent& event) {
#ifdef _WIN32
    lastTick = GetTickCount();
#endif
    if (event.code != Connect || event.p[1] == 0) return;
    BotEvent answer{event.handle, HostLog, {reinterpret_cast<uintptr_t>("connected"), 0, 0, 0, 0, 0}};
    reinterpret_cast<HostCallback>(event.p[1])(answer);
}
