// A faulty module for the host's strict records: it keeps the player of
// every PlayerArrived and reads that record again on each Tick, even after
// the host has released it (PlayerLeft, or a RosterReset that dropped the
// player). A host with strict records must report the touch, not crash.
#include "idlewarden/protocol.h"
#include "test_module.h"

namespace {
const PlayerRecord* kept = nullptr;
volatile unsigned sink = 0;
}  // namespace

TEST_MODULE_EXPORT void talk(BotEvent& event) {
    if (event.code == PlayerArrived) kept = reinterpret_cast<const PlayerRecord*>(event.p[0]);
    if (event.code == Tick && kept != nullptr) sink = sink + kept->ship;
    if (event.code == Tick) sink = sink + readHostClock();
}
