// A small INI line reader and writer, enough for the settings file.
//
// The reader splits text into lines and tells what each line is, as the
// system's profile API reads them: lines end at LF, CR LF or a lone CR;
// blanks (space, tab, VT, FF) around names and values do not count; a line
// starting with ';' or '#' is a comment; "[name]" opens a section (text
// after the ']' is not read), while a line that starts with '[' and has no
// ']' opens nothing; "key=value" is a key line, and one pair of matching
// quotes (" or ') around a value is taken off. What the lines mean for the
// settings is decided in settings_rules.h and applied by
// settings_reading.h. Nothing allocates but the writer, and nothing throws.
#pragma once

#include <cstdint>

#include "kit/text_string.h"

namespace idlewarden {

// A piece of the file's text: not NUL-terminated.
struct TextSpan {
    const char* start = nullptr;
    uint32_t length = 0;
};

// One line of the file, split as the profile API splits it.
struct IniLine {
    enum Kind : uint8_t { Blank, Comment, Section, OpenSection, Key, Other };
    Kind kind = Blank;
    char quote = '\0';  // Key: the quote taken off around the value, if any
    TextSpan name;      // Section: between the brackets; OpenSection: after '['; Key: the key
    TextSpan value;     // Key: the value; Section: what follows the ']'
};

// Space, tab, VT or FF: what is taken off around names and values.
bool iniIsBlank(char c);

// The next line at `cursor` (which moves past its line end), split into
// `line`; false at `end`. Every span lies within that line.
bool iniNextLine(const char*& cursor, const char* end, IniLine& line);

// Whether `span` equals the NUL-terminated `text`, ASCII letters in any case.
bool spanEqualsIgnoreCase(const TextSpan& span, const char* text);

// Appends INI lines to a String, ending each with the platform's line end.
// A value is written up to its first line break, quoted when the reader
// would otherwise change it (blanks at an end, a pair of quotes around it).
// Every call returns false once memory has run short; the text is then not
// to be used.
struct IniWriter {
    String text;
    bool ok = true;

    bool section(const char* name);
    bool entry(const char* key, const char* value);
};

}  // namespace idlewarden
