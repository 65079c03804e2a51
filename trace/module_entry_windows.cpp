// Windows: the trace is completed when the DLL is detached. Only when the
// host unloads it (FreeLibrary) is the module file unloaded too; while the
// process ends, the system detaches every DLL itself, and unloading another
// one from here is not allowed.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "trace_module.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_DETACH) trace::traceShutdown(reserved == nullptr);
    return TRUE;
}
