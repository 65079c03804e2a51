// What the settings file's values mean: the one place that decides it.
// The reading (settings_reading.h) applies these rules to every line, and
// the writer in BotInstance::saveSettings takes its names from here too.
#pragma once

#include <cstdint>

#include "idlewarden/module_facts.h"  // SettingsFileMaxSize
#include "kit/text_string.h"
#include "monitor/exempt_name.h"
#include "settings/ini.h"
#include "settings/operator_rules.h"

namespace idlewarden {

inline constexpr const char* SettingsSection = "Settings";
inline constexpr const char* ExemptionsSection = "Exemptions";
inline constexpr const char* EnabledKey = "Enabled";
inline constexpr const char* AfkTimeKey = "AfkTime";
inline constexpr const char* NameKeyPrefix = "Name";  // Name1, Name2, ...

// A value up to its first NUL byte, which ends it as it ends a C text.
TextSpan valueText(const TextSpan& value);

// Enabled: only its first character is read; a digit 1-9 switches checking
// on, anything else leaves the flag as it was.
bool enabledSwitchesOn(const TextSpan& value);

// AfkTime: the whole value; an optional '-' and one or more digits give the
// limit, the decimal value taken modulo 2^16 (-5 gives 65531). `usable` is
// false for anything else, which leaves the limit as it was. `wrapped` tells
// that the value was outside 0..65535.
struct AfkTimeReading {
    bool usable = false;
    bool wrapped = false;
    uint16_t minutes = 0;
};
AfkTimeReading readAfkTime(const TextSpan& value);

// An operator rule's value (operator_rules.h): the whole value, an optional
// '-' and one or more digits. `number` is false for anything else; `inRange`
// tells whether the number lies in 0..highest, and only then is `value` it.
// Only a value that is both sets the rule; anything else leaves it as it was.
struct RuleReading {
    bool number = false;
    bool inRange = false;
    uint16_t value = 0;
};
RuleReading readRuleValue(const TextSpan& value, uint16_t highest);

// The rule whose key `key` is (any letter case), or RuleCount for none.
uint32_t ruleOfKey(const TextSpan& key);

// K of a key "Name<K>" (any letter case), K from 1 to 2^32 - 1 in decimal
// without leading zeros; 0 for a key of any other form.
uint32_t nameKeyNumber(const TextSpan& key);

// The record text that a name value is stored as: its first 19 bytes at
// most, up to a NUL; `into` gets it NUL-terminated and zero-filled.
uint32_t storedName(const TextSpan& value, char (&into)[ExemptName::Size]);

}  // namespace idlewarden
