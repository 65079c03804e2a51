// A module that answers differently from the real one: its handshake line
// ends in "!" instead of ".". A trace of the real module played against it
// must fail at that line.
#include "idlewarden/protocol.h"
#include "test_module.h"

namespace {
volatile unsigned sink = 0;
}  // namespace

TEST_MODULE_EXPORT void talk(BotEvent& event) {
    sink = sink + readHostClock();
    if (event.code != Connect || event.p[1] == 0) return;
    BotEvent log{};
    log.handle = event.handle;
    log.code = HostLog;
    log.p[0] = reinterpret_cast<uintptr_t>("DLL plugin connected!");
    reinterpret_cast<HostCallback>(event.p[1])(log);
}
