// What a bot holds after it has read the settings file, asked of the module
// itself through `talk` as an operator asks it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostkit/module_loader.h"

namespace hostkit {

struct BotReadout {
    bool checking = false;           // !afkstatus: ON
    uint16_t minutes = 0;            // !afktime: the limit, 0 when "Not Yet Set"
    std::vector<std::string> names;  // !listexempt, in its order
    std::string rules;               // the Connect's rules log line after its head; empty when none came
};

// Connects bot 1 through `talk` (version 6.6, a roster holding only a
// level-12 player in the spectator ship), sends the RosterReset that a host
// sends with the connect (so a file that switches checking on without a
// limit reads as off), and asks that player's !afkstatus, !afktime and
// !listexempt. The module reads the settings file of the current directory.
// The operator rules that the file turns on come from the log line that the
// module writes after "DLL plugin connected.".
// The listing pads names with blanks, so blanks at the end of a name do not
// show. False when an answer is not one that the module gives. Not
// reentrant: the replies are collected in one place.
bool readBot(TalkFunction talk, BotReadout& state);

}  // namespace hostkit
