// What a small test module needs to be loaded the way hostsim loads a
// module: its one export, `talk`, and on Windows a read of the host's clock,
// since hostsim attaches its virtual clock to a module's GetTickCount import
// and refuses a module without one.
#pragma once

#include "idlewarden/protocol.h"

#define TEST_MODULE_EXPORT extern "C" IDLEWARDEN_EXPORT

#if defined(_WIN32)
#include <windows.h>
inline unsigned readHostClock() { return static_cast<unsigned>(GetTickCount() & 1); }
#else
inline unsigned readHostClock() { return 0; }
#endif
