#include "scenario_text.h"

#include <cstring>

namespace trace {

namespace {
bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

bool appendByteEscape(TextBuffer& out, unsigned char c) {
    static const char Digits[] = "0123456789abcdef";
    const char escape[4] = {'\\', 'x', Digits[c >> 4], Digits[c & 15]};
    return out.append(escape, sizeof escape);
}

bool isBare(const char* word) {
    if (word[0] == '\0' || word[0] == '#' || word[0] == '@') return false;
    for (const char* p = word; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == ' ' || isControl(c) || c == '"' || c == '\\') return false;
    }
    return true;
}

// Plain LF lines of printable text (tabs allowed), none of them `terminator`.
bool isPlainLines(const char* bytes, size_t size, const char* terminator) {
    if (size == 0) return true;
    if (bytes[size - 1] != '\n') return false;
    const size_t terminatorLength = std::strlen(terminator);
    size_t lineStart = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            const size_t length = i - lineStart;
            if (length == terminatorLength && std::memcmp(bytes + lineStart, terminator, length) == 0) return false;
            // A blank at either end of a line would depend on how a reader trims.
            if (length > 0 && (bytes[lineStart] == ' ' || bytes[i - 1] == ' ')) return false;
            lineStart = i + 1;
        } else if (c != '\t' && isControl(c)) {
            return false;
        }
    }
    return true;
}

// One escaped body line of at most `limit` input bytes starting at `from`,
// ending after the first LF; returns the number of input bytes it took. A
// blank at either end is escaped, so that no reader can trim it, and so is
// the first byte of a line that would read as the terminator (the last
// bytes of a file without a line end).
size_t appendEscapedLine(TextBuffer& out, const char* bytes, size_t size, size_t from, const char* terminator,
                         bool& ok) {
    const size_t limit = 96;
    const size_t terminatorLength = std::strlen(terminator);
    const bool isTerminator =
        size - from == terminatorLength && std::memcmp(bytes + from, terminator, terminatorLength) == 0;
    size_t i = from;
    while (i < size && i - from < limit) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool edge = i == from || i + 1 == size || i + 1 - from == limit;
        if (c == '\\') {
            ok = ok && out.append("\\\\", 2);
        } else if (c == '\n') {
            ok = ok && out.append("\\n", 2);
        } else if (c == '\r') {
            ok = ok && out.append("\\r", 2);
        } else if (c == '\t') {
            ok = ok && out.append("\\t", 2);
        } else if (isControl(c) || (c == ' ' && edge) || (isTerminator && i == from)) {
            ok = ok && appendByteEscape(out, c);
        } else {
            ok = ok && out.append(static_cast<char>(c));
        }
        ++i;
        if (c == '\n') break;
    }
    return i - from;
}
}  // namespace

bool appendWord(TextBuffer& out, const char* word) {
    if (isBare(word)) return out.append(word);
    bool ok = out.append('"');
    for (const char* p = word; *p != '\0' && ok; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            ok = out.append('\\') && out.append(static_cast<char>(c));
        } else if (isControl(c)) {
            ok = appendByteEscape(out, c);
        } else {
            ok = out.append(static_cast<char>(c));
        }
    }
    return ok && out.append('"');
}

bool isLineText(const char* text) { return isLineText(text, std::strlen(text)); }

bool isLineText(const char* text, size_t size) {
    // No early exit: a loop the compiler can run on many bytes at once.
    unsigned bad = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        bad |= static_cast<unsigned>((c < 0x20) & (c != '\t')) | static_cast<unsigned>(c == 0x7F);
    }
    return bad == 0;
}

bool appendEscapedText(TextBuffer& out, const char* text) {
    bool ok = true;
    for (const char* p = text; *p != '\0' && ok; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        ok = isControl(c) ? appendByteEscape(out, c) : out.append(static_cast<char>(c));
    }
    return ok;
}

bool appendDuration(TextBuffer& out, uint64_t ms) {
    if (ms != 0 && ms % 1000 == 0) return out.appendNumber(ms / 1000) && out.append('s');
    return out.appendNumber(ms) && out.append("ms", 2);
}

bool appendFileBlock(TextBuffer& out, const char* name, const char* bytes, size_t size) {
    const char* const terminator = "END";
    bool ok = out.append("file ") && appendWord(out, name);
    if (isPlainLines(bytes, size, terminator)) {
        ok = ok && out.append(" <<END\n") && out.append(bytes, size);
    } else {
        ok = ok && out.append(" escaped <<END\n");
        for (size_t at = 0; at < size && ok;) {
            at += appendEscapedLine(out, bytes, size, at, terminator, ok);
            ok = ok && out.append('\n');
        }
    }
    return ok && out.append(terminator) && out.append('\n');
}

}  // namespace trace
