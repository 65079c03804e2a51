// One watched player: who, and since when.
#pragma once

#include <cstdint>

#include "kit/linked_list.h"

struct PlayerRecord;

namespace idlewarden {

struct WatchEntry {
    // What the sweep under way has still to do for an entry on the
    // instance's `notices`; an entry of the watch table holds Spectate.
    enum Notice : uint8_t { Spectate, Warn, WouldSpectate, WouldWarn };
    // What the operator rules have already done in this idle stretch (since
    // the entry was made or the player last fired): bits of `told`.
    enum Told : uint8_t { Warned = 1, Reported = 2 };

    PlayerRecord* player;  // the host's record; the entry's identity
    // In the table: the tick count when watched or when last fired. On
    // `notices`: the whole seconds idle that the sweep found.
    uint32_t lastActive;
    uint8_t told = 0;
    Notice notice = Spectate;
};

using WatchTable = LinkedList<WatchEntry>;

}  // namespace idlewarden
