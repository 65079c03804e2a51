// The operator rules: switches beyond the time limit that an operator turns
// on in the settings file's [Settings] section. Every rule is off (0) when a
// bot starts, and a rule that is off changes nothing the module does, says,
// logs or saves.
//
// This table is the one list of them: the reading of the file
// (settings_rules.h), the load and the save (settings.cpp), the check
// (settings_check.h) and the Connect's log line all take the keys, the
// ranges and the words from here, in this order.
#pragma once

#include <cstdint>

#include "idlewarden/status_replies.h"

namespace idlewarden {

struct String;

enum class Rule : uint8_t { WarnTime, MinPlayers, ExemptLevel, LogSpectated, DryRun };
inline constexpr uint32_t RuleCount = 5;

struct RuleInfo {
    const char* key;     // in [Settings], any letter case when read
    uint16_t highest;    // usable values are 0..highest; 0 switches the rule off
    const char* before;  // the Connect's log line: the words before the value
    const char* after;   // and after it; a rule of highest 1 shows no value
    const char* does;    // what the check says it does
};

inline constexpr RuleInfo RuleTable[RuleCount] = {
    {"WarnTime", 65535, "warn ", " mins before",
     "each idle player is warned privately this many minutes before the time limit, once per idle stretch"},
    {"MinPlayers", 255, "at least ", " players in ships",
     "nobody is warned or spectated while fewer players than this fly a ship (spectators do not count)"},
    {"ExemptLevel", 12, "levels ", " and up spared",
     "players of this access level and above are never warned or spectated"},
    {"LogSpectated", 1, "spectates logged", "", "each player spectated is named in the host's log"},
    {"DryRun", 1, "dry run", "",
     "nobody is spectated or warned; the host's log names whom the module would have warned or spectated"},
};

// The rules of one bot: a value per rule, by Rule. 0 is off.
struct RuleValues {
    uint16_t value[RuleCount] = {};

    uint16_t operator[](Rule rule) const { return value[static_cast<uint32_t>(rule)]; }
    bool on(Rule rule) const { return (*this)[rule] != 0; }
    bool anyOn() const {
        for (const uint16_t v : value)
            if (v != 0) return true;
        return false;
    }
};

// RulesLogHead and the rules that are on, in table order, joined by ", "
// ("Idlewarden: rules: warn 2 mins before, dry run"). False, `line` then
// unchanged, when memory is short. With every rule off it sets `line` to
// the head alone; callers send nothing then.
bool describeRules(const RuleValues& rules, String& line);

}  // namespace idlewarden
