// Explains a settings file as BotInstance::loadSettings reads it into a new
// bot: every line or value that the load ignores or changes, and every one
// that a person could read another way, with its line number. It puts into
// words the description that the load itself applies (settings_reading.h),
// so the explanation and the load cannot disagree. Not used by the module
// itself; a host tool calls it.
//
// The promise: a file with no warning reads as a person reads it. A person
// reads the text that an editor shows (UTF-8 or UTF-16, a byte order mark
// allowed; lines ended by LF, CR LF or CR); blank lines and lines starting
// with ';' or '#' are comments; [Settings] and [Exemptions] in any letter
// case; "key = value" with blanks around both ignored, keys in any letter
// case, a value in one pair of double quotes without them; Enabled a plain
// number, 1 or more for on; AfkTime a plain number from 0 to 65535; names
// Name1, Name2, ... (no leading zeros), each 1 to 19 bytes, each once, taken
// in number order; checking ends up on only with a limit. A person does
// not see a character that shows nothing or a space other than the ASCII
// one (U+00A0, U+200B, U+3000, U+FEFF, ...), reads a ';' anywhere in an
// unquoted value as the start of a comment, reads a stray double quote
// as no part of a name, and cannot tell which characters the system's
// code page cannot hold (Windows: a Unicode file's names are held in the
// ANSI code page, "Łukasz" as "Lukasz"). The cases that
// break it, each with its warning, are the table of
// tests/settings/settings_check_test.cpp; fuzz/fuzz_settings_check.cpp holds
// the checker to the promise on random files.
#pragma once

#include <cstdint>

#include "kit/text_string.h"
#include "platform/platform.h"
#include "settings/operator_rules.h"

namespace idlewarden {

// Receives one warning: the file's line (from 1) and a text of one line.
using SettingsWarningSink = void (*)(void* context, uint32_t line, const char* text);

// Reports the warnings of `text` (a settings file's whole content, read as
// readSettingsText reads it: a byte order mark selects the encoding) to
// `sink`, in line order, several of one line in the order found. Returns
// the number reported, or -1 when memory ran short (nothing is reported
// then).
int32_t checkSettingsText(const String& text, SettingsWarningSink sink, void* context);

// The operator rules that a new bot holds after loading `text` (read as
// checkSettingsText reads it), into `rules`. False when memory ran short.
bool rulesOfSettingsText(const String& text, RuleValues& rules);

// Reads the file at `path` as a load does (the same size limit and
// encodings) and checks it. On any status but Ok nothing is reported; `warnings` gets
// the number reported (or -1 as above).
platform::ReadStatus checkSettingsFile(const char* path, SettingsWarningSink sink, void* context, int32_t& warnings);

}  // namespace idlewarden
