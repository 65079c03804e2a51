// Line parser of the scenario language: the cursor, the shared readers, and
// the dispatch of a line to its entry of the statement table.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

#include "scenario_cursor.h"

namespace hostsim {

namespace {

using scenario::isBlank;

// Sink callback: the target is the std::string given to into(). The bytes are appended and success
// is always reported, so a token read never stops for lack of room.
bool putString(void* target, const char* bytes, size_t size) {
    static_cast<std::string*>(target)->append(bytes, size);
    return true;
}

}  // namespace

// The sink keeps only the string's address, so the string must outlive every write through it.
scenario::Sink into(std::string& text) { return {&text, &putString}; }

// firstControlByte returns text.size() when it finds no control byte. Otherwise the error column
// is that index plus one, counting every byte. A worked case: byte 27 gives hex[1] and hex[11],
// which reads "0x1B".
void checkBytes(const std::string& text, int line) {
    const size_t i = scenario::firstControlByte(text.data(), text.size());
    if (i == text.size()) return;
    const auto c = static_cast<unsigned char>(text[i]);
    static const char hex[] = "0123456789ABCDEF";
    std::string message = std::string("control byte 0x") + hex[c >> 4] + hex[c & 15] + " in the scenario text";
    // Every other byte of a text saved as UTF-16 is 00.
    if (c == 0) message += " (is the file saved as UTF-16? save it as UTF-8)";
    throw ScenarioError(line, static_cast<int>(i) + 1, message);
}

// ---- the cursor ----

void Cursor::skipBlanks() {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
}

// Skipping blanks moves pos onto the next token. lookUp and playerOptions rely on that before they
// call next.
bool Cursor::atEnd() {
    skipBlanks();
    return pos >= s.size();
}

// The column is taken after the blanks, so errors point at the token's first byte. A fault inside
// a quoted text uses readWord's own offset r.at instead, so it points at the byte at fault. fail
// never returns, so no case falls through.
Token Cursor::next(const char* what) {
    skipBlanks();
    Token token;
    token.column = column();
    if (pos >= s.size()) fail(token.column, std::string("expected ") + what);
    const scenario::WordRead r = scenario::readWord(s.data(), s.size(), pos, into(token.text));
    token.quoted = r.quoted;
    const int at = static_cast<int>(r.at) + 1;
    switch (r.fault) {
        case scenario::WordFault::None: break;
        case scenario::WordFault::Unterminated: fail(at, "unterminated quoted text");
        case scenario::WordFault::BadHex: fail(at, "expected two hex digits after \\x");
        case scenario::WordFault::NulByte: fail(at, "\\x00 cannot be in a quoted text");
        case scenario::WordFault::NoBlankAfterQuote: fail(at, "expected a blank after the closing quote");
    }
    return token;
}

// Expects the cursor to stand on the blank that ended the previous token. Only that one byte is
// skipped, so any further blanks stay in the text. For example, after "say" in "say  hi", rest is
// " hi". Afterwards pos is at the end, so end() passes.
std::string Cursor::rest() {
    if (pos >= s.size()) return "";
    ++pos;  // the separating blank (the token ended at a blank)
    std::string text = s.substr(pos);
    pos = s.size();
    return text;
}

// Because atEnd skips blanks first, trailing blanks are accepted.
void Cursor::end() {
    if (!atEnd()) fail(column(), "unexpected text at the end of the line");
}

// ---- numbers, names, players ----

bool parseUnsigned(const std::string& text, uint64_t& value) {
    // A "0x" prefix counts only when more follows it. A bare "0x" is read in base 10 and fails. In
    // base 10 a hex letter's value is 10 or more and is refused.
    if (text.empty()) return false;
    uint64_t v = 0;
    size_t i = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    for (; i < text.size(); ++i) {
        const int digit = scenario::hexValue(text[i]);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) return false;
        // Refuses before v * base + digit can wrap. For example, 18446744073709551615 is accepted,
        // but 18446744073709551616 fails at its last digit, since v is greater than (max - 6) /
        // 10.
        if (v > (std::numeric_limits<uint64_t>::max() - static_cast<unsigned>(digit)) / base) return false;
        v = v * base + static_cast<unsigned>(digit);
    }
    value = v;
    return true;
}

// The sign is stripped, and the magnitude must fit INT64_MAX, so values run from -INT64_MAX
// upward. A quoted token such as "5" is refused even when it is digits. A lone "-" leaves an empty
// string and is malformed. For example, with the range 0 to 255, "300" reads and then fails as out
// of range.
int64_t number(Cursor& c, const char* what, int64_t min, int64_t max) {
    const Token t = c.next(what);
    const bool negative = !t.text.empty() && t.text[0] == '-';
    uint64_t magnitude = 0;
    if (t.quoted || !parseUnsigned(negative ? t.text.substr(1) : t.text, magnitude) ||
        magnitude > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        c.fail(t.column, std::string("expected ") + what + ", found \"" + t.text + "\"");
    }
    const int64_t v = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (v < min || v > max) {
        c.fail(t.column, std::string(what) + " " + t.text + " is out of range (" + std::to_string(min) + " to " +
                             std::to_string(max) + ")");
    }
    return v;
}

// There is no range check, and a negative value wraps modulo 2^64. For example, "-1" becomes
// 0xFFFFFFFFFFFFFFFF.
uint64_t word(Cursor& c, const Token& t) {
    const bool negative = !t.text.empty() && t.text[0] == '-';
    uint64_t magnitude = 0;
    if (t.quoted || !parseUnsigned(negative ? t.text.substr(1) : t.text, magnitude)) {
        c.fail(t.column, "expected a number, found \"" + t.text + "\"");
    }
    return negative ? 0 - magnitude : magnitude;
}

// Length is checked first, so an overlong name reports its size before any other fault. A quoted
// name may begin with # or @.
void checkName(Cursor& c, const Token& t) {
    if (t.text.size() > MaxNameBytes) {
        c.fail(t.column, "player name is " + std::to_string(t.text.size()) + " bytes long; at most " +
                             std::to_string(MaxNameBytes) + " fit the host's record");
    }
    if (t.text.empty()) c.fail(t.column, "a player name cannot be empty");
    if (!t.quoted && (t.text[0] == '#' || t.text[0] == '@')) {
        c.fail(t.column, "a name that begins with # or @ must be quoted");
    }
}

// An unquoted token starting with # is an ident. "#" alone, "#x" and "#65536" all fail here rather
// than being taken as names.
PlayerRef playerRef(Cursor& c) {
    const Token t = c.next("a player name");
    PlayerRef ref;
    ref.column = t.column;
    if (!t.quoted && t.text[0] == '#') {
        uint64_t ident = 0;
        if (!parseUnsigned(t.text.substr(1), ident) || ident > 65535) {
            c.fail(t.column, "expected #ident with an ident from 0 to 65535, found \"" + t.text + "\"");
        }
        ref.ident = static_cast<uint16_t>(ident);
        return ref;
    }
    checkName(c, t);
    ref.name = t.text;
    return ref;
}

// Reads key and value pairs until the line ends, in any order. A repeated key simply overwrites
// the earlier value. The ship number is limited to 0 to 255, so its cast loses nothing.
void playerOptions(Cursor& c, PlayerFields& fields) {
    while (!c.atEnd()) {
        const Token key = c.next("access or ship");
        if (key.is(scenario::keyword::Access)) {
            fields.access = static_cast<int32_t>(
                number(c, "an access level", std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
        } else if (key.is(scenario::keyword::Ship)) {
            fields.ship = static_cast<uint8_t>(number(c, "a ship number", 0, 255));
        } else {
            c.fail(key.column, "expected \"access N\" or \"ship N\", found \"" + key.text + "\"");
        }
    }
}

// The statement's column is taken after the blanks, so it points at the ident that duplicate-ident
// errors refer to.
NewPlayer newPlayer(Cursor& c) {
    NewPlayer p;
    p.line = c.line;
    c.skipBlanks();
    p.column = c.column();
    p.ident = static_cast<uint16_t>(number(c, "an ident", 0, 65535));
    const Token name = c.next("a player name");
    checkName(c, name);
    p.name = name.text;
    playerOptions(c, p.fields);
    return p;
}

// hereDocumentTerminator sets at to where TERM starts inside the token, and nothing may follow on
// the line. Each body line increments the caller's line, drops a trailing CR and is checked for
// control bytes. A line closes the body only if it equals TERM byte for byte, with no trimming.
// Running out of lines is reported at the opening line.
std::vector<std::pair<int, std::string>> hereDocument(Cursor& c, int& line, const MoreLines& more) {
    const Token t = c.next("<<TERMINATOR");
    size_t at = 0;
    if (t.quoted || !scenario::hereDocumentTerminator(t.text.data(), t.text.size(), at)) {
        c.fail(t.column, "expected <<TERMINATOR (for example <<EOF)");
    }
    c.end();
    const std::string terminator = t.text.substr(at);
    const int opened = line;
    std::vector<std::pair<int, std::string>> body;
    std::string next;
    for (;;) {
        if (!more(next)) throw ScenarioError(opened, t.column, "here-document is not closed by \"" + terminator + "\"");
        ++line;
        if (!next.empty() && next.back() == '\r') next.pop_back();
        checkBytes(next, line);
        if (next == terminator) return body;
        body.emplace_back(line, next);
    }
}

// ---- durations ----

uint64_t parseDuration(const std::string& text, int line, int column) {
    // Sums number-and-unit parts. For example, "1m30s" gives 60000 + 30000 = 90000 ms. "ms" is
    // listed before "m", and find_if takes the first match, so "250ms" is milliseconds rather than
    // minutes followed by a stray "s". Only a bare "0" may omit its unit.
    constexpr uint64_t Limit = 100ull * 86400000ull;  // 100 days
    static const struct {
        const char* suffix;
        uint64_t ms;
    } units[] = {{"ms", 1}, {"s", 1000}, {"m", 60000}, {"h", 3600000}, {"d", 86400000}};
    auto malformed = [&] {
        return ScenarioError(line, column,
                             "expected a duration such as 5m, 90s, 250ms or 1m30s, found \"" + text + "\"");
    };
    if (text == "0") return 0;
    if (text.empty()) throw malformed();
    uint64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        uint64_t amount = 0;
        // digits is false when the run of digits overflows 64 bits. The check below then reports
        // it as too long rather than malformed.
        const bool digits = i > start && parseUnsigned(text.substr(start, i - start), amount);
        if (i == start) throw malformed();
        const auto* unit = std::find_if(std::begin(units), std::end(units), [&](const auto& u) {
            return text.compare(i, strlen(u.suffix), u.suffix) == 0;
        });
        if (unit == std::end(units)) throw malformed();
        i += strlen(unit->suffix);
        // Each part is checked once multiplied by its unit, so that no
        // product can wrap.
        if (!digits || amount > (Limit - total) / unit->ms) {
            throw ScenarioError(line, column, "duration " + text + " is longer than 100 days, the most one takes");
        }
        total += amount * unit->ms;
    }
    return total;
}

// ---- a line ----

namespace {

// The entry of `keyword` whose subword (if it has one) comes next on the line.
// Every keyword that has entries with subwords has one without, after them.
const StatementType* lookUp(Cursor& c, const Token& keyword) {
    // Entries are tried in table order. For an entry with a subword, the next token is read and
    // compared, and on a mismatch pos rewinds so the following entry sees the same token. An entry
    // without a subword matches at once, which is why it must come last for its keyword.
    const size_t afterKeyword = c.pos;
    for (const StatementType& type : statementTable()) {
        if (keyword.text != type.keyword) continue;
        if (type.subword == nullptr) return &type;
        if (!c.atEnd() && c.next("a word").is(type.subword)) return &type;
        c.pos = afterKeyword;
    }
    c.fail(keyword.column, "unknown statement \"" + keyword.text + "\"");
}

}  // namespace

// CRLF lines lose the CR before the byte check. Lines that are blank or start with # give no
// statement. line is passed on by reference so a here-document can advance it.
std::optional<Statement> parseLine(const std::string& raw, int& line, const MoreLines& more) {
    std::string text = raw;
    if (!text.empty() && text.back() == '\r') text.pop_back();
    checkBytes(text, line);
    Cursor c{text, line};
    if (c.atEnd() || text[c.pos] == '#') return std::nullopt;

    Statement st;
    st.line = line;
    const StatementType* type = nullptr;
    // A "!" or "?" selects the table's "!" entry without consuming the character, so that parser
    // reads it as part of the typed text. The table must hold that entry.
    if (text[c.pos] == '!' || text[c.pos] == '?') {
        type = &*std::find_if(statementTable().begin(), statementTable().end(),
                              [](const StatementType& t) { return std::string(t.keyword) == "!"; });
    } else {
        const Token keyword = c.next("a statement");
        if (keyword.quoted) c.fail(keyword.column, "expected a statement, found quoted text");
        type = lookUp(c, keyword);
    }
    st.type = type;
    // argColumn points at the first argument for messages. pos is then restored, so a parser that
    // calls rest() still skips exactly one blank.
    const size_t afterKeyword = c.pos;  // a text to the end of the line starts after one blank
    c.skipBlanks();
    st.argColumn = c.column();
    c.pos = afterKeyword;
    type->parse(c, st, line, more);
    c.end();
    return st;
}

// Splits at '\n'. Because the loop runs while at <= size, an empty text yields one empty form and
// a trailing newline yields an empty last form.
std::vector<std::string> formsOf(const StatementType& type) {
    std::vector<std::string> forms;
    const std::string text = type.forms;
    for (size_t at = 0; at <= text.size();) {
        const size_t end = std::min(text.find('\n', at), text.size());
        forms.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return forms;
}

// Help text starts after 2 + Width columns. For example, a 13-byte form gets 15 blanks of padding.
// A form of 27 bytes or more gets just two blanks. Only a statement's first form carries its help.
std::string statementSummary() {
    constexpr size_t Width = 28;
    std::string text =
        "statements (all of them in docs/hostsim.md, which the Windows package\n"
        "carries as hostsim\\Idlewarden-hostsim.txt):\n";
    for (const StatementType& type : statementTable()) {
        const std::vector<std::string> forms = formsOf(type);
        for (size_t n = 0; n < forms.size(); ++n) {
            text += "  " + forms[n];
            if (n == 0) text += std::string(forms[n].size() + 2 > Width ? 2 : Width - forms[n].size(), ' ') + type.help;
            text += "\n";
        }
    }
    return text + "  help, quit, exit            this list; end the session (interactive only)\n";
}

}  // namespace hostsim
