// Pieces of hostsim's scenario language, written into a TextBuffer: words
// (bare when they can be, else quoted), texts that run to the end of a line,
// durations and the bodies of `file` blocks, each as the scenario grammar
// (tools/scenario/scenario_grammar.h) spells it. Every function returns
// false when the buffer could not grow (what was appended so far stays).
#pragma once

#include <cstddef>
#include <cstdint>

#include "text_buffer.h"

namespace trace {

// A word: bare when it can stand bare, otherwise in double quotes.
bool appendWord(TextBuffer& out, const char* word);

// Whether `text` can stand as the rest of a scenario line, byte for byte:
// no control byte but the tab.
bool isLineText(const char* text);
bool isLineText(const char* text, size_t size);

// A text with every control byte shown as \xNN (for comments).
bool appendEscapedText(TextBuffer& out, const char* text);

// A duration: whole seconds as "5s", anything else in milliseconds ("250ms").
bool appendDuration(TextBuffer& out, uint64_t ms);

// A complete `file NAME ... END` block (with its line end) holding exactly
// `size` bytes: the plain form when the bytes are lines of printable text each
// ending in LF, the `escaped` form otherwise.
bool appendFileBlock(TextBuffer& out, const char* name, const char* bytes, size_t size);

}  // namespace trace
