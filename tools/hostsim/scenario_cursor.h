// The pieces that the statement parsers share: a cursor that walks one line
// token by token, and the readers of numbers, names, player options and
// here-documents. Every failure is a ScenarioError at the column of the
// token at fault (1-based, counting every byte of the line).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "scenario.h"
#include "scenario_grammar.h"

namespace hostsim {

// A player name holds at most this many bytes: the host record's name field
// holds 136 with its NUL.
constexpr size_t MaxNameBytes = 135;

struct Token {
    std::string text;
    int column = 0;
    bool quoted = false;

    bool is(const char* word) const { return !quoted && text == word; }
};

struct Cursor {
    const std::string& s;
    int line;
    size_t pos = 0;

    int column() const { return static_cast<int>(pos) + 1; }
    [[noreturn]] void fail(int col, const std::string& message) const { throw ScenarioError(line, col, message); }

    void skipBlanks();
    bool atEnd();
    // A bare word (up to the next blank) or a double-quoted text, as the
    // scenario grammar reads them (\xNN any byte but 00).
    Token next(const char* what);
    // Everything after the one blank that follows the last token, byte for
    // byte; empty when the line ends there.
    std::string rest();
    // Fails unless the line ends here.
    void end();
};

// A sink that appends to `text`.
scenario::Sink into(std::string& text);

// Scenario text is printable: a control byte (other than a tab) would reach
// the terminal raw through the transcript, so it is refused where it stands.
void checkBytes(const std::string& text, int line);

bool parseUnsigned(const std::string& text, uint64_t& value);
// A whole number within [min, max]; a leading "-" is allowed when min < 0.
int64_t number(Cursor& c, const char* what, int64_t min, int64_t max);
// A whole word of any width: unsigned, or negative (two's complement).
uint64_t word(Cursor& c, const Token& t);
// A player name that fits the host's record.
void checkName(Cursor& c, const Token& t);
// A player by name, or by ident as #IDENT.
PlayerRef playerRef(Cursor& c);
// "[access N] [ship N]" to the end of the line.
void playerOptions(Cursor& c, PlayerFields& fields);
// "IDENT NAME [access N] [ship N]" to the end of the line.
NewPlayer newPlayer(Cursor& c);

// The body of a here-document opened by "<<TERM" at the cursor: the lines up
// to one that is exactly TERM, each with its line number.
std::vector<std::pair<int, std::string>> hereDocument(Cursor& c, int& line, const MoreLines& more);

}  // namespace hostsim
