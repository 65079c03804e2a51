// The one reading of the settings file.
//
// The file is read once into a description of its lines: each with its
// number, its kind, the setting it feeds, and what becomes of it (read,
// possibly changed on the way, or ignored, and why). BotInstance::
// loadSettings applies the description; the settings check (settings_check.h)
// only puts it into words, so the two cannot disagree.
//
// The reading is the profile API's: lines as ini.h splits them; a byte
// order mark selects the encoding (readSettingsText); the first [Settings]
// and the first [Exemptions] section (any letter case) are read, any other
// section is not; a line that starts with '[' but has no ']' opens nothing,
// so the lines after it stay in the section before; of two lines of one key
// the first counts. Values mean what settings_rules.h says. Two things read
// otherwise than the profile API, as they always have (the check warns of
// both): a key holding a NUL byte is a key of that whole name (the API ends
// it at the NUL), and a section's name ends at its first ']' (the API's at
// the last).
#pragma once

#include <cstdint>

#include "kit/text_string.h"
#include "monitor/exempt_name.h"
#include "platform/platform.h"
#include "settings/ini.h"
#include "settings/settings_rules.h"

namespace idlewarden {

// Reads the file at `path` (at most SettingsFileMaxSize bytes) into `text`
// as the reader takes it: a file that starts with a UTF-16 (LE or BE) or a
// UTF-8 byte order mark is turned into the system's narrow text (UTF-8 on
// POSIX, the ANSI code page on Windows), without the mark; any other file is
// taken byte for byte. On any status but Ok `text` is unchanged.
platform::ReadStatus readSettingsText(const char* path, String& text);

// Whether `raw` (a file's bytes) starts with one of those byte order marks.
bool hasByteOrderMark(const String& raw);

// Sets `text` to `raw` as readSettingsText takes it. False, leaving `text`
// unchanged, when memory is short.
bool decodeSettingsText(const String& raw, String& text);

// The setting that a line feeds.
enum class Setting : uint8_t { None, Enabled, AfkTime, Name, Rule };

// What becomes of a line.
enum class Fate : uint8_t {
    Read,             // a section that is read, or a value that its setting takes
    OutsideSection,   // a key line before any section
    InUnreadSection,  // any line of a section that nothing reads (its header says why)
    UnknownSection,   // the header of a section that nothing reads
    RepeatedSection,  // the header of a second section of a read name
    NoBracket,        // '[' without ']': opens no section
    NotKeyValue,      // neither key=value nor a section
    UnknownKey,       // a key of [Settings] that no setting reads
    NotANameKey,      // a key of [Exemptions] other than Name<K>
    RepeatedKey,      // the same key (for names: the same K) came first
    Empty,            // a value with nothing to read
    NotAboveZero,     // Enabled whose first character is not a digit
    NotANumber,       // AfkTime or a rule that is not a whole number
    OutOfRange,       // a rule's number outside its range
    AlreadyListed,    // a name whose stored form is on the list already
};

// How a value is changed on the way or could be read another way; several
// may hold. Set on the Enabled and AfkTime lines that are read and (when
// every line is kept) on every name line; TextAfterBracket on section lines.
enum ReadNote : uint16_t {
    CutAtNul = 1u << 0,          // a NUL byte ends the value early
    FirstCharacter = 1u << 1,    // Enabled longer than the one character read
    Wrapped = 1u << 2,           // AfkTime outside 0..65535, taken modulo 2^16
    CutTo19 = 1u << 3,           // a name longer than a record holds
    EdgeBlank = 1u << 4,         // a name that begins or ends with a blank
    InlineComment = 1u << 5,     // an unquoted value with ';' or '#' at its start or after a blank
    SingleQuotes = 1u << 6,      // a value in single quotes, read without them
    ControlByte = 1u << 7,       // a control byte other than tab in the value as read
    TextAfterBracket = 1u << 8,  // a section line with text after ']' that is not a comment
    // Names only (the check's reading):
    Unseen = 1u << 9,       // a character that does not show or looks like a plain space (isUnseenCharacter)
    NotText = 1u << 10,     // a byte that is no character of the system's narrow text (platform.h)
    StrayQuote = 1u << 11,  // a '"' left in the name, or a '\'' at its edge: quotes not taken off as a pair
    Semicolon = 1u << 12,   // an unquoted ';' that InlineComment does not cover ("Sage;admin", "Bob;")
};

// Whether a person reading the file cannot see `codePoint`, or takes it for
// a plain space: the spaces other than U+0020 (U+00A0, U+2000 to U+200A,
// U+3000, ...), the characters that show nothing (U+200B, U+2060, U+FEFF,
// the soft hyphen, joiners, direction marks, variation selectors, tags,
// fillers) and the C1 controls.
bool isUnseenCharacter(uint32_t codePoint);

inline constexpr uint32_t NoLine = 0xFFFFFFFFu;
static_assert(RuleCount == 5, "SettingsReading::ruleLine starts with one NoLine per rule");

struct ReadLine {
    TextSpan name;    // Section, OpenSection: the section name; Key: the key
    TextSpan value;   // Key: the value, quotes taken off; Section: the text after ']'
    uint32_t number;  // in the file, from 1
    uint32_t key;     // a name line: K of Name<K>
    uint32_t first;   // RepeatedSection, RepeatedKey, AlreadyListed: the line (index) it
                      // repeats; OpenSection: the header of the section it stays in; else NoLine
    IniLine::Kind kind;
    char quote;  // Key: the quote taken off, if any
    Setting setting;
    Fate fate;
    uint8_t rule;    // Setting::Rule: the rule (index in RuleTable)
    uint16_t notes;  // ReadNote bits; always 0 under Keep::Settings
};

// The description of one file. Blank and comment lines are counted, not
// described. Costs two passes over the text (one counts the lines to keep,
// one fills them in), a sort of the name lines by K unless they are in
// order, and O(1) per name in a temporary hash index; it owns its two
// allocations.
struct SettingsReading {
    enum class Keep : uint8_t {
        Everything,  // every line but blanks and comments (the check)
        Settings,    // only the read sections' headers and key lines that feed a
                     // setting, with no notes: what the load applies (the load)
    };

    ReadLine* lines = nullptr;
    uint32_t count = 0;
    uint32_t* names = nullptr;  // the name lines (indices) in K order, of one K in file order
    uint32_t nameCount = 0;
    uint32_t enabled = NoLine;  // the Enabled line read, if any
    uint32_t afkTime = NoLine;  // the AfkTime line read, if any
    bool checkingOn = false;    // the Enabled line read switches checking on
    AfkTimeReading limit;       // of the AfkTime line read
    uint32_t ruleLine[RuleCount] = {NoLine, NoLine, NoLine, NoLine, NoLine};  // each rule's line read, if any
    RuleReading rule[RuleCount];                                              // of those lines

    // The rules that a load sets: `into` keeps each rule whose line is
    // missing or holds no usable value.
    void applyRules(RuleValues& into) const;

    SettingsReading() = default;
    ~SettingsReading() { release(); }
    SettingsReading(const SettingsReading&) = delete;
    SettingsReading& operator=(const SettingsReading&) = delete;

    // Describes `text`, judging names against `list` as it stands (a name
    // whose stored form is on it is AlreadyListed). False, describing
    // nothing, when memory is short.
    bool make(const String& text, const ExemptList& list, Keep keep);

   private:
    void release();
};

}  // namespace idlewarden
