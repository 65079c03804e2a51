/*
 * Writes scenario text into a TextBuffer by handing the scenario grammar's writers a Sink whose
 * callback appends the bytes to that buffer. Each function returns false as soon as an append
 * fails.
 */
#include "scenario_text.h"

#include <cstring>

#include "scenario_grammar.h"

namespace trace {

namespace {
bool put(void* target, const char* bytes, size_t size) { return static_cast<TextBuffer*>(target)->append(bytes, size); }

// The sink keeps the buffer's address, so `out` must outlive every write made through it.
scenario::Sink into(TextBuffer& out) { return {&out, &put}; }
}  // namespace

bool appendWord(TextBuffer& out, const char* word) { return scenario::writeWord(into(out), word, std::strlen(word)); }

bool isLineText(const char* text) { return isLineText(text, std::strlen(text)); }

bool isLineText(const char* text, size_t size) { return scenario::isLineText(text, size); }

// Control bytes become byte escapes and other bytes are copied as they are. Stops at the first
// failed append or at the terminating NUL.
bool appendEscapedText(TextBuffer& out, const char* text) {
    bool ok = true;
    for (const char* p = text; *p != '\0' && ok; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        ok = scenario::isControl(c) ? scenario::writeByteEscape(into(out), c) : out.append(static_cast<char>(c));
    }
    return ok;
}

bool appendDuration(TextBuffer& out, uint64_t ms) { return scenario::writeDuration(into(out), ms); }

bool appendFileBlock(TextBuffer& out, const char* name, const char* bytes, size_t size) {
    return scenario::writeFileBlock(into(out), name, std::strlen(name), bytes, size);
}

}  // namespace trace
