// hostsim --anonymize TRACE: a copy of a trace with every player name
// replaced (docs/hostsim.md).
//
// Names are what the trace gives players (arrive, player, the lines of
// `reset with`), the names of the exemption commands (!addexempt NAME,
// !delexempt NAME) and the NameN= values of settings files. Each becomes a
// made-up name of the same length, the same for every spelling that differs
// in letter case only, written in the letter case of each place; a name cut
// to the exemption list's 19 characters becomes the cut of its replacement.
// So the module answers the copy as it answered the original: the copy
// plays with the same result. Each statement is parsed, its names are
// replaced (where it names players, in typed lines, in expected texts, in
// file bodies' NameN= values as the module's reading of the settings file
// finds them) and it is written back by the statement writer; comments
// get their names replaced as text.
#pragma once

#include <string>

namespace hostsim {

// Writes the copy beside TRACE as <stem>-anonymized.scn and says so; returns
// the exit status: 0 written, 2 the trace cannot be read or the copy
// cannot be written.
int anonymizeTrace(const std::string& trace);

}  // namespace hostsim
