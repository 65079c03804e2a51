/*
 * Reads and writes the scenario language's words, byte escapes, durations and here-document bodies
 * through a Sink callback, so nothing is allocated. Each writer picks a form that reads back as
 * the same bytes: a bare or quoted word, a plain or escaped body. readWord undoes writeWord and
 * writeQuoted, and readEscapedLine undoes one line of writeEscapedBody. Every writer stops at the
 * first failed put and returns false.
 */
#include "scenario_grammar.h"

#include <cstring>

namespace scenario {

namespace {

// Blanks at either end of a line would depend on how a reader trims.
bool hasEdgeBlank(const char* line, size_t length) { return length > 0 && (line[0] == ' ' || line[length - 1] == ' '); }

// One escaped body line of at most `limit` input bytes from `from`, ending
// after the first LF; returns the number of input bytes it took. The first
// byte of a line that would read as the terminator (the last bytes of a
// file without a line end) is escaped.
size_t writeEscapedLine(Sink out, const char* bytes, size_t size, size_t from, bool& ok) {
    // Lines are cut every 96 input bytes, so the byte at a cut is an edge too.
    const size_t limit = 96;
    const size_t terminatorLength = std::strlen(Terminator);
    // Only the input's last bytes can make a line without an LF, since earlier lines end with an
    // escaped LF or run to 96 bytes. Example: "a\nEND" writes a\n, then E as a \xNN escape, then
    // ND.
    const bool isTerminator =
        size - from == terminatorLength && std::memcmp(bytes + from, Terminator, terminatorLength) == 0;
    size_t i = from;
    while (i < size && i - from < limit && ok) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        // A space at any of these places would start or end an output line, so it is written as a
        // \xNN escape.
        const bool edge = i == from || i + 1 == size || i + 1 - from == limit;
        if (c == '\\') {
            ok = out("\\\\", 2);
        } else if (c == '\n') {
            ok = out("\\n", 2);
        } else if (c == '\r') {
            ok = out("\\r", 2);
        } else if (c == '\t') {
            ok = out("\\t", 2);
        } else if (isControl(c) || (c == ' ' && edge) || (isTerminator && i == from)) {
            ok = writeByteEscape(out, c);
        } else {
            ok = out(static_cast<char>(c));
        }
        ++i;
        // Stop after an LF so each output line holds at most one input line; the caller adds the
        // real line end.
        if (c == '\n') break;
    }
    // At least one byte is taken when ok held and from < size, so the caller's loop always
    // advances.
    return i - from;
}

}  // namespace

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool isControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

size_t firstControlByte(const char* text, size_t size) {
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (isControl(c) && c != '\t') return i;
    }
    return size;
}

bool isLineText(const char* text, size_t size) {
    // No early exit: a loop the compiler can run on many bytes at once (the
    // trace module asks this of every text it writes).
    unsigned bad = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A tab is the one control byte allowed; 0x7F lies above 0x20, so it is tested on its own.
        bad |= static_cast<unsigned>((c < 0x20) & (c != '\t')) | static_cast<unsigned>(c == 0x7F);
    }
    return bad == 0;
}

bool writeByteEscape(Sink out, unsigned char c) {
    static const char Digits[] = "0123456789abcdef";
    // High nibble first: byte 0x1b gives \x1b.
    const char escape[4] = {'\\', 'x', Digits[c >> 4], Digits[c & 15]};
    return out(escape, sizeof escape);
}

bool isBareWord(const char* text, size_t size) {
    if (size == 0 || text[0] == '#' || text[0] == '@') return false;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || isControl(c) || c == '"' || c == '\\') return false;
    }
    return true;
}

bool writeQuoted(Sink out, const char* text, size_t size) {
    bool ok = out('"');
    // Bytes of 0x80 and above pass raw; only quotes, backslashes and control bytes are escaped.
    for (size_t i = 0; i < size && ok; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            ok = out('\\') && out(static_cast<char>(c));
        } else if (isControl(c)) {
            ok = writeByteEscape(out, c);
        } else {
            ok = out(static_cast<char>(c));
        }
    }
    return ok && out('"');
}

bool writeWord(Sink out, const char* text, size_t size) {
    return isBareWord(text, size) ? out(text, size) : writeQuoted(out, text, size);
}

WordRead readWord(const char* s, size_t size, size_t& pos, Sink text) {
    WordRead r;
    // A bare word runs to the next blank, taking any quote or backslash after its first byte as it
    // stands.
    if (s[pos] != '"') {
        const size_t start = pos;
        while (pos < size && !isBlank(s[pos])) ++pos;
        text(s + start, pos - start);
        return r;
    }
    r.quoted = true;
    const size_t open = pos++;
    for (;;) {
        // Reaching the line's end before a closing quote is a fault reported at the opening quote.
        if (pos >= size) return {WordFault::Unterminated, open, true};
        const char c = s[pos++];
        if (c == '"') break;
        // A backslash before anything but a quote, a backslash or x falls to the else branch and
        // is kept as a byte.
        if (c == '\\' && pos < size && (s[pos] == '"' || s[pos] == '\\')) {
            text(s[pos++]);
        } else if (c == '\\' && pos < size && s[pos] == 'x') {
            const int high = pos + 1 < size ? hexValue(s[pos + 1]) : -1;
            const int low = pos + 2 < size ? hexValue(s[pos + 2]) : -1;
            // pos is on the x, so pos - 1 is the backslash. Example: \x4g fails as BadHex, while
            // \x41 gives byte 65.
            if (high < 0 || low < 0) return {WordFault::BadHex, pos - 1, true};
            if (high == 0 && low == 0) return {WordFault::NulByte, pos - 1, true};
            text(static_cast<char>(high * 16 + low));
            // Skip the x and both digits.
            pos += 3;
        } else {
            text(c);
        }
    }
    // A quoted word must be followed by a blank or the line's end: "a"b is a fault at b.
    if (pos < size && !isBlank(s[pos])) return {WordFault::NoBlankAfterQuote, pos, true};
    return r;
}

bool writeDuration(Sink out, uint64_t ms) {
    char digits[24];
    // Zero has no seconds form: 0 gives "0ms", 5000 gives "5s", 1500 gives "1500ms".
    const bool seconds = ms != 0 && ms % 1000 == 0;
    uint64_t v = seconds ? ms / 1000 : ms;
    // Digits fill from the back; 24 bytes exceed the 20 digits of the largest uint64_t.
    size_t n = sizeof digits;
    do {
        digits[--n] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    return out(digits + n, sizeof digits - n) && (seconds ? out('s') : out("ms", 2));
}

bool hereDocumentTerminator(const char* word, size_t size, size_t& start) {
    // A size of at least 3 means one byte follows "<<": "<<END" gives start 2, and "<<" alone is
    // no opener.
    if (size < 3 || std::memcmp(word, HereDocument, 2) != 0) return false;
    start = 2;
    return true;
}

bool isPlainBody(const char* bytes, size_t size, const char* terminator) {
    // An empty body is plain: the terminator line follows the opener at once.
    if (size == 0) return true;
    // Without a final LF, the terminator would join the body's last line.
    if (bytes[size - 1] != '\n') return false;
    const size_t terminatorLength = std::strlen(terminator);
    size_t lineStart = 0;
    for (size_t i = 0; i < size; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\n') {
            const size_t length = i - lineStart;
            // A line equal to the terminator would end the here-document early.
            if (length == terminatorLength && std::memcmp(bytes + lineStart, terminator, length) == 0) return false;
            // hasEdgeBlank looks only at spaces, so a tab at a line's edge still passes.
            if (hasEdgeBlank(bytes + lineStart, length)) return false;
            lineStart = i + 1;
        } else if (c != '\t' && isControl(c)) {
            return false;
        }
    }
    return true;
}

bool writeEscapedBody(Sink out, const char* bytes, size_t size) {
    bool ok = true;
    for (size_t at = 0; at < size && ok;) {
        at += writeEscapedLine(out, bytes, size, at, ok);
        // Every piece gets a real LF, even one that follows an escaped LF, and the reader drops
        // these LFs when joining.
        ok = ok && out('\n');
    }
    return ok;
}

bool readEscapedLine(const char* line, size_t size, Sink bytes, size_t& at) {
    for (size_t i = 0; i < size; ++i) {
        if (line[i] != '\\') {
            bytes(line[i]);
            continue;
        }
        // kind is the byte after the backslash, or NUL at the line's end. \n gives LF and \x41
        // gives byte 65 (this needs i + 3 < size). A trailing lone backslash or \q sets at to the
        // backslash.
        const char kind = i + 1 < size ? line[i + 1] : '\0';
        const char simple = kind == '\\' ? '\\' : kind == 'r' ? '\r' : kind == 'n' ? '\n' : kind == 't' ? '\t' : '\0';
        const int high = kind == 'x' && i + 3 < size ? hexValue(line[i + 2]) : -1;
        const int low = high >= 0 ? hexValue(line[i + 3]) : -1;
        if (simple != '\0') {
            bytes(simple);
            i += 1;
        } else if (low >= 0) {
            bytes(static_cast<char>(high * 16 + low));
            i += 3;
        } else {
            at = i;
            return false;
        }
    }
    return true;
}

bool writeFileBlock(Sink out, const char* name, size_t nameSize, const char* bytes, size_t size) {
    // The name is written bare or quoted by writeWord.
    bool ok = out(keyword::File, std::strlen(keyword::File)) && out(' ') && writeWord(out, name, nameSize);
    if (isPlainBody(bytes, size, Terminator)) {
        // A plain body is empty or ends with LF, so END lands on its own line.
        ok = ok && out(" <<END\n", 7) && out(bytes, size);
    } else {
        ok = ok && out(' ') && out(keyword::Escaped, std::strlen(keyword::Escaped)) && out(" <<END\n", 7);
        // The escaped body ends every line with LF, so END starts a line here too.
        ok = ok && writeEscapedBody(out, bytes, size);
    }
    return ok && out(Terminator, std::strlen(Terminator)) && out('\n');
}

}  // namespace scenario
