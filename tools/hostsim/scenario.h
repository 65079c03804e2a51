// The scenario language: one statement per line (docs/hostsim.md has the
// reference). Every statement is one entry of the statement table
// (statementTable): its keywords, its forms, one help line, its parser and
// its runner. The parser turns lines into Statements and reports malformed
// lines as ScenarioError with line and column; it knows nothing of players
// or bots, which the host resolves when it runs a statement.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hostsim {

struct SimHost;
struct Cursor;
struct Statement;

// A malformed line, or a statement that cannot run (unknown player, ...).
struct ScenarioError : std::runtime_error {
    int line;
    int column;
    ScenarioError(int atLine, int atColumn, const std::string& message)
        : std::runtime_error(message), line(atLine), column(atColumn) {}
};

// A player as a statement names it: by name, or by ident ("#3").
struct PlayerRef {
    std::string name;
    std::optional<uint16_t> ident;
    int column = 0;
};

// The fields of a player record that a statement may give.
struct PlayerFields {
    std::optional<int32_t> access;
    std::optional<uint8_t> ship;
};

// A player that a statement puts on the roster: `IDENT NAME [access N] [ship N]`.
struct NewPlayer {
    uint16_t ident = 0;
    std::string name;
    PlayerFields fields;
    int line = 0;
    int column = 0;  // of the ident
};

// One parameter word of a raw `event`.
struct EventWord {
    enum Kind { Number, Player, Command, Roster, Callback } kind = Number;
    uint64_t number = 0;  // Number
    PlayerRef player;     // Player: "@name"
    std::string text;     // Command: the quoted command line
    int column = 0;
};

// A path that a statement names. Target paths lie inside the work directory
// (relative to the current directory there); `Cd` changes that current
// directory; a copy source is relative to the scenario file's directory.
struct PathUse {
    enum Role { Target, Cd, CopySource } role = Target;
    std::string text;
    int column = 0;
};

using MoreLines = std::function<bool(std::string& line)>;

// Reads the arguments of one statement into `st`. `line` advances by the
// lines that a here-document takes (read through `more`). Throws
// ScenarioError. When it returns, the cursor must be at the end of the line.
using StatementParser = void (*)(Cursor& c, Statement& st, int& line, const MoreLines& more);
// Runs one statement on the host.
using StatementRunner = void (SimHost::*)(const Statement& st);
// Appends the statement as scenario text, without its line end
// (statement_writer.h).
using StatementWriter = void (*)(const Statement& st, std::string& out);

// One entry of the statement table.
struct StatementType {
    const char* keyword;  // the first word; "!" matches a line that begins with ! or ?
    const char* subword;  // a second word that selects this entry, or null
    const char* forms;    // the forms as the docs write them, one per line
    const char* help;     // one line for interactive `help`
    const char* section;  // the docs section that lists it
    bool expectation;     // part of an expectation block
    StatementParser parse;
    StatementRunner run;
    StatementWriter write;
};

// The statements, in the order of `help`.
std::span<const StatementType> statementTable();
// The forms of one entry, one per line of `forms`.
std::vector<std::string> formsOf(const StatementType& type);

struct Statement {
    const StatementType* type = nullptr;
    int line = 0;
    int argColumn = 1;        // column of the first argument, for run-time errors
    uint64_t handle = 0;      // bot: the bot's handle (a word)
    uint64_t version = 0;     // connect: MAJOR << 16 | MINOR, or the word as given
    uint8_t ship = 0;         // ship, spectate: the ship moved to
    uint32_t code = 0;        // event: the event code
    uint64_t durationMs = 0;  // wait, pace; tick N every DURATION: the DURATION
    uint64_t clockMs = 0;     // clock: the module's new clock value
    uint64_t count = 0;       // tick N every ...: N
    std::string text;
    std::string body;
    PlayerRef player;
    PlayerFields fields;
    bool byOperator = false;  // type: a "!" or "?" line of the default operator
    bool noCallback = false;
    bool noRoster = false;
    bool noReset = false;     // connect without the RosterReset that follows it
    bool on = false;          // autospec on
    bool withRoster = false;  // reset with: the roster becomes `players`
    std::vector<EventWord> words;
    std::vector<PlayerRef> dropped;
    std::vector<NewPlayer> players;  // player, arrive: one; reset with: the roster
    std::vector<PathUse> paths;

    bool isExpect() const { return type->expectation; }
};

// Parses one line (without its line end). Returns nothing for a blank or
// comment line. A line that opens a here-document reads its body through
// `more`, and `line` advances by the lines taken. Throws ScenarioError.
std::optional<Statement> parseLine(const std::string& text, int& line, const MoreLines& more);

// The statements, one line each (their forms and help lines), for
// interactive `help`.
std::string statementSummary();

// "5m", "90s", "250ms", "1h", "1m30s"; throws ScenarioError on anything else.
uint64_t parseDuration(const std::string& text, int line, int column);

}  // namespace hostsim
