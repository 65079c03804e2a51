/*
 * Turns a parsed Statement back into scenario text. writeStatement calls the writer named by the
 * statement's table entry and ends the result with a newline. The writers build on shared helpers:
 * head prints the keyword and any second word, ref prints player references, word writes a single
 * token, and fields prints the access and ship options. ref scans statementTable so that a player
 * name equal to a second word of the same keyword is quoted and reads back as a name.
 * Here-document bodies get a terminator that none of their lines equals.
 */
#include "statement_writer.h"

#include "scenario_cursor.h"

namespace hostsim {

namespace {

void word(std::string& out, const std::string& text) { scenario::writeWord(into(out), text.data(), text.size()); }

// The keyword, and the second word that selects the entry.
void head(const Statement& st, std::string& out) {
    out += st.type->keyword;
    if (st.type->subword != nullptr) out += std::string(" ") + st.type->subword;
}

// A player as `st` names it; a name that would read as the second word of
// another entry of the keyword (a player called "log" in `expect NAME
// TEXT`) is quoted.
void ref(std::string& out, const PlayerRef& player, const Statement& st) {
    // A reference by ident is written as #N, and the name is not consulted.
    if (player.ident) {
        out += "#" + std::to_string(*player.ident);
        return;
    }
    for (const StatementType& type : statementTable()) {
        // Only entries with the statement's own keyword matter. A player named "log" is quoted in
        // `expect` but written bare in `leave`.
        if (type.subword != nullptr && type.subword == player.name && std::string(type.keyword) == st.type->keyword) {
            scenario::writeQuoted(into(out), player.name.data(), player.name.size());
            return;
        }
    }
    word(out, player.name);
}

void fields(std::string& out, const PlayerFields& f) {
    // Only the options present are written, with access before ship.
    if (f.access) out += std::string(" ") + scenario::keyword::Access + " " + std::to_string(*f.access);
    if (f.ship) out += std::string(" ") + scenario::keyword::Ship + " " + std::to_string(*f.ship);
}

// Writes the same IDENT NAME [options] shape that newPlayer parses, both after `player`/`arrive`
// and as a body line of `reset with`.
void newPlayerLine(std::string& out, const NewPlayer& p) {
    out += std::to_string(p.ident) + " ";
    word(out, p.name);
    fields(out, p.fields);
}

// A terminator that no line of `body` (LF-ended lines) equals.
std::string terminatorFor(const std::string& body) {
    std::string terminator = scenario::Terminator;
    // Prefixing the body with "\n" lets its first line match too. If the body has a line equal to
    // the base terminator, the suffix 1 is tried, then 2, and so on until no line matches. A body
    // line counts only when LF-ended, which joinLines ensures.
    for (int n = 1; ("\n" + body).find("\n" + terminator + "\n") != std::string::npos; ++n) {
        terminator = scenario::Terminator + std::to_string(n);
    }
    return terminator;
}

}  // namespace

std::string writeStatement(const Statement& st) {
    std::string out;
    st.type->write(st, out);
    // An empty result also gets the newline, so every written statement ends one line.
    if (out.empty() || out.back() != '\n') out += '\n';
    return out;
}

namespace write {

void keywordOnly(const Statement& st, std::string& out) { head(st, out); }

void bot(const Statement& st, std::string& out) {
    out += std::string(st.type->keyword) + " " + std::to_string(st.handle);
}

void connect(const Statement& st, std::string& out) {
    head(st, out);
    const uint64_t v = st.version;
    // Values that fit 32 bits are printed as MAJOR.MINOR, which packs back to the same value. For
    // example, a plain 70000 prints as "1.4464", and (1 << 16) | 4464 = 70000. Larger values can
    // only have come from a plain word and are printed as they are.
    out += " " + (v <= 0xFFFFFFFFu ? std::to_string(v >> 16) + "." + std::to_string(v & 0xFFFF) : std::to_string(v));
    if (st.noCallback) out += std::string(" ") + scenario::keyword::NoCallback;
    if (st.noRoster) out += std::string(" ") + scenario::keyword::NoRoster;
    if (st.noReset) out += std::string(" ") + scenario::keyword::NoReset;
}

void newPlayer(const Statement& st, std::string& out) {
    head(st, out);
    out += " ";
    // players[0] is the single player that parsePlayer pushed.
    newPlayerLine(out, st.players[0]);
}

void set(const Statement& st, std::string& out) {
    head(st, out);
    out += " ";
    ref(out, st.player, st);
    fields(out, st.fields);
}

void playerRef(const Statement& st, std::string& out) {
    head(st, out);
    out += " ";
    ref(out, st.player, st);
}

void ship(const Statement& st, std::string& out) {
    playerRef(st, out);
    out += " " + std::to_string(st.ship);
}

void resetDrop(const Statement& st, std::string& out) {
    head(st, out);
    for (const PlayerRef& player : st.dropped) {
        out += " ";
        ref(out, player, st);
    }
}

void resetWith(const Statement& st, std::string& out) {
    head(st, out);
    // Uses the fixed terminator. Each player line is followed by an LF, so the terminator starts
    // its own line.
    out += std::string(" ") + scenario::HereDocument + scenario::Terminator + "\n";
    for (const NewPlayer& p : st.players) {
        newPlayerLine(out, p);
        out += "\n";
    }
    out += scenario::Terminator;
}

void playerText(const Statement& st, std::string& out) {
    playerRef(st, out);
    // Nothing is appended for an empty text, which is `help NAME` without a topic.
    if (!st.text.empty()) out += " " + st.text;
}

void text(const Statement& st, std::string& out) {
    // Operator lines are written exactly as they were read, with no keyword.
    if (st.byOperator) {
        out += st.text;
        return;
    }
    head(st, out);
    out += " " + st.text;
}

void event(const Statement& st, std::string& out) {
    head(st, out);
    out += " " + std::to_string(st.code);
    for (const EventWord& w : st.words) {
        out += " ";
        switch (w.kind) {
            case EventWord::Number: out += std::to_string(w.number); break;
            case EventWord::Player: out += "@", word(out, w.player.name); break;
            // Command text is always quoted, so it reads back as a Command and not as a keyword or
            // number.
            case EventWord::Command: scenario::writeQuoted(into(out), w.text.data(), w.text.size()); break;
            case EventWord::Roster: out += scenario::keyword::Roster; break;
            case EventWord::Callback: out += scenario::keyword::Callback; break;
        }
    }
}

void autospec(const Statement& st, std::string& out) {
    head(st, out);
    out += std::string(" ") + (st.on ? scenario::keyword::On : scenario::keyword::Off);
}

void duration(const Statement& st, std::string& out) {
    head(st, out);
    out += " ";
    scenario::writeDuration(into(out), st.durationMs);
}

void tick(const Statement& st, std::string& out) {
    head(st, out);
    // The bare form matches parseTick's `tick` alone, with count 1 and no duration.
    if (st.count == 1 && st.durationMs == 0) return;
    out += " " + std::to_string(st.count) + " " + scenario::keyword::Every + " ";
    scenario::writeDuration(into(out), st.durationMs);
}

void clock(const Statement& st, std::string& out) {
    head(st, out);
    out += " " + std::to_string(st.clockMs);
}

void path(const Statement& st, std::string& out) {
    head(st, out);
    out += " ";
    word(out, st.paths[0].text);
}

void file(const Statement& st, std::string& out) {
    const std::string& name = st.paths[0].text;
    scenario::writeFileBlock(into(out), name.data(), name.size(), st.body.data(), st.body.size());
}

void copy(const Statement& st, std::string& out) {
    path(st, out);
    // Without a name of its own the target came from the source's.
    if (st.paths[1].column == st.paths[0].column) return;
    out += " ";
    word(out, st.paths[1].text);
}

void expectFile(const Statement& st, std::string& out) {
    path(st, out);
    // The body is arbitrary file content, so the terminator is chosen against it. The body ends in
    // an LF, which puts the terminator on its own line.
    const std::string terminator = terminatorFor(st.body);
    out += std::string(" ") + scenario::HereDocument + terminator + "\n" + st.body + terminator;
}

}  // namespace write

}  // namespace hostsim
