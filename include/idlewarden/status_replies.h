// The module's replies that tell a bot's state, as a host reads them back
// (the host kit's readout asks !afkstatus, !afktime and !listexempt, and
// takes the operator rules from the Connect's log lines). The
// module sends exactly these texts; nothing else spells them.
#pragma once

namespace idlewarden {

// !afkstatus without a parameter.
inline constexpr char StatusOnReply[] = "AFK Checking Status: ON";
inline constexpr char StatusOffReply[] = "AFK Checking Status: OFF";

// !afktime without a parameter: the head, then the minutes and the tail,
// or the head and NotSet when no limit is set.
inline constexpr char TimeLimitHead[] = "AFK Time Limit: ";
inline constexpr char TimeLimitNotSet[] = "Not Yet Set";
inline constexpr char MinutesTail[] = " Mins";

// !listexempt: with no names this one line; else three frame lines, one
// line per name (the head, the name padded with blanks, a closing bar) and
// a closing frame line.
inline constexpr char NoneExemptReply[] = "No players are currently exempt from the AFK List";
inline constexpr char ExemptNameHead[] = "| Player: ";

// The log lines of an accepted Connect: this one, then, when any operator
// rule is on, RulesLogHead followed by the rules that are on.
inline constexpr char ConnectedLog[] = "DLL plugin connected.";
inline constexpr char RulesLogHead[] = "Idlewarden: rules: ";

}  // namespace idlewarden
