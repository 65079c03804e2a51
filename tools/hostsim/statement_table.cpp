// The statement table: every statement of the scenario language with its
// forms, its help line, its parser (here) and its runner (SimHost). The
// parser, interactive `help` and the docs' statement tables all follow it.
#include <limits>

#include "scenario_cursor.h"
#include "sim_host.h"
#include "statement_writer.h"

namespace hostsim {

namespace {

namespace kw = scenario::keyword;

// The most ticks that one statement may send: more would run for hours.
constexpr int64_t MaxTicks = 100000000;

void noArguments(Cursor&, Statement&, int&, const MoreLines&) {}

// Reads the handle as one numeric word. Where a pointer-sized word is narrower than 64 bits, a
// larger handle is refused at the handle's column.
void parseBot(Cursor& c, Statement& st, int&, const MoreLines&) {
    st.handle = word(c, c.next("a bot handle"));
    if (sizeof(uintptr_t) < 8 && st.handle > UINTPTR_MAX) c.fail(st.argColumn, "handle does not fit a word");
}

// A dotted version packs MAJOR into the high 16 bits and MINOR into the low 16 bits: "6.6" gives
// (6 << 16) | 6 = 393222. A token with no dot is taken whole by word(), so a packed value can also
// be written directly, and write::connect prints it back either way.
uint64_t version(Cursor& c) {
    const Token t = c.next("a version such as 6.6");
    const size_t dot = t.text.find('.');
    uint64_t major = 0, minor = 0;
    // A quoted token is refused even when its text looks like a version.
    if (t.quoted) c.fail(t.column, "expected a version such as 6.6");
    if (dot == std::string::npos) return word(c, t);
    // Each part must parse as unsigned and fit 16 bits, so it cannot spill into the other half:
    // "6.70000" fails here.
    if (!parseUnsigned(t.text.substr(0, dot), major) || !parseUnsigned(t.text.substr(dot + 1), minor) ||
        major > 65535 || minor > 65535) {
        c.fail(t.column, "expected a version MAJOR.MINOR with parts from 0 to 65535, found \"" + t.text + "\"");
    }
    return (major << 16) | minor;
}

// The options may come in any order. Repeating one only sets its flag again, and any other word
// fails at its own column.
void parseConnect(Cursor& c, Statement& st, int&, const MoreLines&) {
    st.version = version(c);
    while (!c.atEnd()) {
        const Token t = c.next("an option");
        if (t.is(kw::NoCallback)) {
            st.noCallback = true;
        } else if (t.is(kw::NoRoster)) {
            st.noRoster = true;
        } else if (t.is(kw::NoReset)) {
            st.noReset = true;
        } else {
            c.fail(t.column, "expected nocallback, noroster or noreset, found \"" + t.text + "\"");
        }
    }
}

// Shared by `player` and `arrive`. It pushes exactly one NewPlayer, which write::newPlayer reads
// back as players[0].
void parsePlayer(Cursor& c, Statement& st, int&, const MoreLines&) { st.players.push_back(newPlayer(c)); }

void parsePlayerRef(Cursor& c, Statement& st, int&, const MoreLines&) { st.player = playerRef(c); }

// Spectate is stored as a ship change to SpectatorShip and runs through the same runner as `ship`.
void parseSpectate(Cursor& c, Statement& st, int&, const MoreLines&) {
    st.player = playerRef(c);
    st.ship = SpectatorShip;
}

void parseShip(Cursor& c, Statement& st, int&, const MoreLines&) {
    st.player = playerRef(c);
    // The 0..255 bound keeps the cast to uint8_t from truncating.
    st.ship = static_cast<uint8_t>(number(c, "a ship number", 0, 255));
}

void parseSet(Cursor& c, Statement& st, int&, const MoreLines&) {
    st.player = playerRef(c);
    // A bare `set NAME` is an error, so a set always carries access, ship or both.
    if (c.atEnd()) c.fail(c.column(), "expected \"access N\", \"ship N\" or both");
    playerOptions(c, st.fields);
}

// Plain `reset` takes no words. Any leftover token is reported with the drop and with forms as the
// alternatives.
void parseReset(Cursor& c, Statement&, int&, const MoreLines&) {
    if (c.atEnd()) return;
    const Token t = c.next("drop or with");
    c.fail(t.column, "expected \"drop NAME...\" or \"with <<END\", found \"" + t.text + "\"");
}

void parseResetDrop(Cursor& c, Statement& st, int&, const MoreLines&) {
    // The do-while reads at least one player even when the line ends after `drop`, so an empty
    // list reaches playerRef's own error.
    do {
        st.dropped.push_back(playerRef(c));
    } while (!c.atEnd());
}

// The roster that a RosterReset brings: one player per body line, no ident
// or name twice.
void parseResetWith(Cursor& c, Statement& st, int& line, const MoreLines& more) {
    // Set before the body is read, so a body with no player lines still marks the roster as
    // replaced and leaves st.players empty.
    st.withRoster = true;
    // hereDocument consumes the following scenario lines and advances `line`. It yields each body
    // line with its own line number.
    for (const auto& [at, text] : hereDocument(c, line, more)) {
        // Each body line gets its own cursor carrying its line number, so errors point into the
        // body rather than at the `reset with` line.
        Cursor body{text, at};
        if (body.atEnd()) continue;
        NewPlayer p = newPlayer(body);
        for (const NewPlayer& other : st.players) {
            // Each new player is checked against every earlier one. For example, "5 Bob" on one
            // line and "5 Ann" later fails at the second line and names the first line's number.
            if (other.ident == p.ident || other.name == p.name) {
                body.fail(p.column, "the roster lists ident " + std::to_string(p.ident) + " or name \"" + p.name +
                                        "\" twice (line " + std::to_string(other.line) + ")");
            }
        }
        st.players.push_back(std::move(p));
    }
}

// Copies the raw remainder of the line from the cursor and moves the cursor to its end, so nothing
// is left to parse. byOperator lets write::text print the text back with no keyword.
void parseOperatorLine(Cursor& c, Statement& st, int&, const MoreLines&) {
    st.byOperator = true;
    st.text = c.s.substr(c.pos);
    c.pos = c.s.size();
}

void parseType(Cursor& c, Statement& st, int&, const MoreLines&) {
    st.player = playerRef(c);
    st.text = c.rest();
    // The text is required, unlike in `help`, where the topic may be empty.
    if (st.text.empty()) c.fail(c.column(), "expected the text that the player types");
}

void parseHelp(Cursor& c, Statement& st, int&, const MoreLines&) {
    // In a scenario a bare `help` is an error. The message points to the interactive form, which
    // lists statements instead.
    if (c.atEnd()) {
        c.fail(c.column(),
               "expected a player name (help NAME [TOPIC]; in interactive mode, help alone lists the statements)");
    }
    st.player = playerRef(c);
    st.text = c.rest();
}

bool isBlank(char ch) { return ch == ' ' || ch == '\t'; }

// Reads one parameter word. An @-prefixed word names a player, a quoted token is command text,
// roster and callback are markers, null leaves the word default-initialized, and anything else
// must be a numeric word.
EventWord eventWord(Cursor& c) {
    c.skipBlanks();
    EventWord w;
    w.column = c.column();
    if (c.s[c.pos] == '@') {
        ++c.pos;
        // A blank or line end right after @ is refused, so the name must be attached to the @.
        if (c.pos >= c.s.size() || isBlank(c.s[c.pos])) c.fail(w.column, "expected a player name after @");
        const Token t = c.next("a player name");
        checkName(c, t);
        w.kind = EventWord::Player;
        w.player.name = t.text;
        w.player.column = w.column;
        return w;
    }
    const Token t = c.next("an event word");
    // The quoted test comes first, so a quoted "roster" is command text and not the marker.
    if (t.quoted) {
        w.kind = EventWord::Command;
        w.text = t.text;
    } else if (t.text == kw::Roster) {
        w.kind = EventWord::Roster;
    } else if (t.text == kw::Callback) {
        w.kind = EventWord::Callback;
    } else if (t.text != kw::Null) {
        w.number = word(c, t);
    }
    return w;
}

void parseEvent(Cursor& c, Statement& st, int&, const MoreLines&) {
    // The code is bounded to 0..0xFFFFFFFF, which keeps the cast to uint32_t exact.
    st.code = static_cast<uint32_t>(number(c, "an event code", 0, 0xFFFFFFFFll));
    while (!c.atEnd()) {
        // Checked before each push, so a seventh word fails at its own column and no more than six
        // are stored.
        if (st.words.size() == 6) c.fail(c.column(), "an event has at most 6 parameter words");
        st.words.push_back(eventWord(c));
    }
}

uint64_t duration(Cursor& c) {
    const Token t = c.next("a duration");
    // The scenario line and the token's column go to parseDuration so its errors point at the
    // duration.
    return parseDuration(t.text, c.line, t.column);
}

void parseWait(Cursor& c, Statement& st, int&, const MoreLines&) { st.durationMs = duration(c); }

void parsePace(Cursor& c, Statement& st, int&, const MoreLines&) {
    // The column is taken before the token is consumed, so a zero pace is reported where the
    // duration starts.
    const int column = c.column();
    st.durationMs = duration(c);
    if (st.durationMs == 0) c.fail(column, "the tick pace must be above 0");
}

void parseClock(Cursor& c, Statement& st, int&, const MoreLines&) {
    // Bounded to the int64_t maximum, so the cast to uint64_t keeps the value unchanged.
    st.clockMs =
        static_cast<uint64_t>(number(c, "a clock value in milliseconds", 0, std::numeric_limits<int64_t>::max()));
}

// `tick` alone is one Tick at the current time.
void parseTick(Cursor& c, Statement& st, int&, const MoreLines&) {
    // durationMs is left untouched for bare `tick`. write::tick prints the bare form when count is
    // 1 and durationMs is 0.
    st.count = 1;
    if (c.atEnd()) return;
    // A count from 1 to MaxTicks must be followed by the `every` keyword and a duration.
    st.count = static_cast<uint64_t>(number(c, "a number of ticks", 1, MaxTicks));
    const Token every = c.next("every DURATION");
    if (!every.is(kw::Every)) c.fail(every.column, "expected \"every DURATION\", found \"" + every.text + "\"");
    st.durationMs = duration(c);
}

void parseAutospec(Cursor& c, Statement& st, int&, const MoreLines&) {
    const Token t = c.next("on or off");
    if (!t.is(kw::On) && !t.is(kw::Off)) c.fail(t.column, "expected on or off, found \"" + t.text + "\"");
    // Only on and off pass the check above, so `on` is simply whether the token was on.
    st.on = t.is(kw::On);
}

// Records one path to be created or read, with the token's column for later errors.
void targetPath(Cursor& c, Statement& st, const char* what) {
    const Token t = c.next(what);
    st.paths.push_back({PathUse::Target, t.text, t.column});
}

void parsePath(Cursor& c, Statement& st, int&, const MoreLines&) { targetPath(c, st, "a path"); }

void parseCd(Cursor& c, Statement& st, int&, const MoreLines&) {
    const Token t = c.next("a path");
    st.paths.push_back({PathUse::Cd, t.text, t.column});
}

// The source comes first in paths and the target second, so paths[1] always exists after this
// parser.
void parseCopy(Cursor& c, Statement& st, int&, const MoreLines&) {
    const Token source = c.next("a path");
    st.paths.push_back({PathUse::CopySource, source.text, source.column});
    if (c.atEnd()) {
        // Without a name the copy keeps the source's file name.
        const std::string name = std::filesystem::path(source.text).filename().string();
        st.paths.push_back({PathUse::Target, name, source.column});
    } else {
        targetPath(c, st, "a file name");
    }
}

// The body of an escaped here-document: the lines joined with no line ends,
// their escapes decoded.
std::string unescape(const std::vector<std::pair<int, std::string>>& lines) {
    std::string bytes;
    for (const auto& [at, text] : lines) {
        size_t bad = 0;
        // readEscapedLine appends the decoded bytes. On failure `bad` is the 0-based offset,
        // turned into a 1-based column. No line end is added between lines, so a newline in the
        // file must be written as \n.
        if (!scenario::readEscapedLine(text.data(), text.size(), into(bytes), bad)) {
            throw ScenarioError(at, static_cast<int>(bad) + 1,
                                "expected \\\\, \\r, \\n, \\t or \\xNN after the backslash");
        }
    }
    return bytes;
}

// Every line gets an LF, the last included: the lines "a" and "b" give "a\nb\n".
std::string joinLines(const std::vector<std::pair<int, std::string>>& lines) {
    std::string text;
    for (const auto& entry : lines) text += entry.second + "\n";
    return text;
}

void parseFile(Cursor& c, Statement& st, int& line, const MoreLines& more) {
    targetPath(c, st, "a file name");
    c.skipBlanks();
    // Remembers the position after the file name, because next() consumes the token that is
    // checked for `escaped`.
    const size_t at = c.pos;
    if (!c.atEnd() && c.next("<<TERMINATOR").is(kw::Escaped)) {
        st.body = unescape(hereDocument(c, line, more));
        return;
    }
    // Not escaped: the cursor is rewound so hereDocument reads the <<TERMINATOR token itself.
    c.pos = at;
    st.body = joinLines(hereDocument(c, line, more));
}

void parseExpectText(Cursor& c, Statement& st) {
    // Everything left on the line is the message text, and it must not be empty.
    st.text = c.rest();
    if (st.text.empty()) c.fail(c.column(), "expected the text of the message after one blank");
}

void parseExpectLog(Cursor& c, Statement& st, int&, const MoreLines&) { parseExpectText(c, st); }

void parseExpectChat(Cursor& c, Statement& st, int&, const MoreLines&) {
    // The fallback `expect` entry. An empty line lists the other forms, because only a player name
    // can follow here.
    if (c.atEnd()) c.fail(c.column(), "expected log, nothing, file, nofile or a player");
    st.player = playerRef(c);
    parseExpectText(c, st);
}

void parseExpectFile(Cursor& c, Statement& st, int& line, const MoreLines& more) {
    targetPath(c, st, "a file name");
    // The body uses the same LF joining as parseFile, so the comparison is line for line with an
    // LF after each line.
    st.body = joinLines(hereDocument(c, line, more));
}

// Group titles. Each table entry names one, and entries with the same title appear together in the
// table.
const char* const Bots = "Bots and connection";
const char* const Players = "Players and events";
const char* const Time = "Time";
const char* const Files = "Files";
const char* const Expect = "Expectations";

// Each entry gives the keyword, an optional second word, the usage, the help line, the group, a
// flag, the parser, the SimHost runner and the writer. The flag is true for every expect entry and
// false elsewhere, including `ignore`. Where several entries share a keyword (reset, expect), the
// entries with a second word come before the one without.
const StatementType Table[] = {
    {kw::Bot, nullptr, "bot HANDLE", "make the bot with that handle current", Bots, false, parseBot, &SimHost::runBot,
     write::bot},
    {kw::Connect, nullptr, "connect VERSION [nocallback] [noroster] [noreset]",
     "Connect, then RosterReset (not with noreset)", Bots, false, parseConnect, &SimHost::runConnect, write::connect},
    {kw::Disconnect, nullptr, "disconnect", "Disconnect; the bot gets no more ticks", Bots, false, noArguments,
     &SimHost::runDisconnect, write::keywordOnly},
    {kw::Player, nullptr, "player IDENT NAME [access N] [ship N]", "put a player on the roster, no event", Players,
     false, parsePlayer, &SimHost::runPlayer, write::newPlayer},
    {kw::Arrive, nullptr, "arrive IDENT NAME [access N] [ship N]", "the same, then PlayerArrived", Players, false,
     parsePlayer, &SimHost::runArrive, write::newPlayer},
    {kw::Set, nullptr, "set NAME [access N] [ship N]", "change a player's record, no event", Players, false, parseSet,
     &SimHost::runSet, write::set},
    {kw::Leave, nullptr, "leave NAME", "PlayerLeft; the host releases the record", Players, false, parsePlayerRef,
     &SimHost::runLeave, write::playerRef},
    {kw::Ship, nullptr, "ship NAME N", "a ship change (8 is spectating)", Players, false, parseShip, &SimHost::runShip,
     write::ship},
    {kw::Spectate, nullptr, "spectate NAME", "the same as ship NAME 8", Players, false, parseSpectate,
     &SimHost::runShip, write::playerRef},
    {kw::Fire, nullptr, "fire NAME", "WeaponFired", Players, false, parsePlayerRef, &SimHost::runFire,
     write::playerRef},
    {kw::Reset, kw::Drop, "reset drop NAME...", "RosterReset, after taking those players off", Players, false,
     parseResetDrop, &SimHost::runReset, write::resetDrop},
    {kw::Reset, kw::With, "reset with <<END ... END", "the roster becomes these players, then RosterReset", Players,
     false, parseResetWith, &SimHost::runReset, write::resetWith},
    {kw::Reset, nullptr, "reset", "RosterReset; the roster stays as it is", Players, false, parseReset,
     &SimHost::runReset, write::keywordOnly},
    {kw::Type, nullptr, "type NAME TEXT", "the player types TEXT in chat (!command, ?help)", Players, false, parseType,
     &SimHost::runType, write::playerText},
    {kw::Help, nullptr, "help NAME [TOPIC]", "HelpRequested", Players, false, parseHelp, &SimHost::runHelp,
     write::playerText},
    {"!", nullptr, "!TEXT\n?TEXT", "a line typed by Operator (access 12)", Players, false, parseOperatorLine,
     &SimHost::runType, write::text},
    {kw::Event, nullptr, "event CODE [WORD...]", "any event, with up to 6 words", Players, false, parseEvent,
     &SimHost::runEvent, write::event},
    {kw::Autospec, nullptr, "autospec on\nautospec off", "whether two \"*spec\" make the host spectate the player",
     Players, false, parseAutospec, &SimHost::runAutospec, write::autospec},
    {kw::Wait, nullptr, "wait DURATION", "advance time (5m, 90s, 250ms): a Tick per interval", Time, false, parseWait,
     &SimHost::runWait, write::duration},
    {kw::Pace, nullptr, "pace DURATION", "the tick interval (1s by default)", Time, false, parsePace, &SimHost::runPace,
     write::duration},
    {kw::Tick, nullptr, "tick\ntick N every DURATION", "Ticks to the current bot only", Time, false, parseTick,
     &SimHost::runTick, write::tick},
    {kw::Clock, nullptr, "clock MS", "set the module's clock without ticks", Time, false, parseClock,
     &SimHost::runClock, write::clock},
    {kw::State, nullptr, "state", "the host's view: time, bots, rosters, last shots", Time, false, noArguments,
     &SimHost::runState, write::keywordOnly},
    {kw::File, nullptr, "file NAME <<END ... END\nfile NAME escaped <<END ... END",
     "write a file in the work directory", Files, false, parseFile, &SimHost::runFile, write::file},
    {kw::Copy, nullptr, "copy PATH [NAME]", "copy a file into the work directory", Files, false, parseCopy,
     &SimHost::runCopy, write::copy},
    {kw::Mkdir, nullptr, "mkdir NAME", "make a directory", Files, false, parsePath, &SimHost::runMkdir, write::path},
    {kw::Cd, nullptr, "cd NAME", "change to a directory of the work directory", Files, false, parseCd, &SimHost::runCd,
     write::path},
    {kw::Show, nullptr, "show NAME", "print a file", Files, false, parsePath, &SimHost::runShow, write::path},
    {kw::Remove, nullptr, "remove NAME", "delete a file (a missing one is fine)", Files, false, parsePath,
     &SimHost::runRemove, write::path},
    {kw::Expect, kw::Log, "expect log TEXT", "a host log line of the current bot", Expect, true, parseExpectLog,
     &SimHost::runExpectMessage, write::text},
    {kw::Expect, kw::Nothing, "expect nothing", "nothing more was sent", Expect, true, noArguments,
     &SimHost::runExpectNothing, write::keywordOnly},
    {kw::Expect, kw::File, "expect file NAME <<END ... END", "the file holds exactly these lines", Expect, true,
     parseExpectFile, &SimHost::runExpectFile, write::expectFile},
    {kw::Expect, kw::NoFile, "expect nofile NAME", "no such file", Expect, true, parsePath, &SimHost::runExpectNoFile,
     write::path},
    {kw::Expect, nullptr, "expect NAME TEXT", "a private message to the player", Expect, true, parseExpectChat,
     &SimHost::runExpectMessage, write::playerText},
    {kw::Ignore, nullptr, "ignore", "forget what was sent", Expect, false, noArguments, &SimHost::runIgnore,
     write::keywordOnly},
};

}  // namespace

// Table has static storage, so the returned span stays valid for the whole program.
std::span<const StatementType> statementTable() { return Table; }

}  // namespace hostsim
