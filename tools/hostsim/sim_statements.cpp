// The runners of the statement table: what the host does for each
// statement of a scenario.
#include <algorithm>
#include <fstream>

#include "host_text.h"
#include "hostkit/events.h"
#include "hostkit/host_records.h"
#include "hostkit/virtual_clock.h"
#include "idlewarden/module_facts.h"
#include "sim_host.h"
#include "work_paths.h"

namespace hostsim {

namespace fs = std::filesystem;

namespace {

const char* const SettingsFile = idlewarden::SettingsFileName;

using hostkit::word;

// Counts with the right noun for the transcript: 1 gives "1 player", 0 or 3 give "0 players" or "3
// players".
std::string playersText(size_t n) { return std::to_string(n) + (n == 1 ? " player" : " players"); }

// Reports a failed filesystem operation at the column of the path concerned, appending the
// system's message from `ec`; it always throws.
[[noreturn]] void fileFailure(const Statement& st, const PathUse& use, const std::string& what,
                              const std::error_code& ec) {
    throw ScenarioError(st.line, use.column, what + ": " + ec.message());
}

}  // namespace

// ---- bots and connection ----

void SimHost::runBot(const Statement& st) { current = &bot(static_cast<uintptr_t>(st.handle)); }

// Marks the bot connected and records the version before the Connect is delivered. Unless the
// statement says otherwise, it follows with a RosterReset, so a connect statement normally costs
// the module two events.
void SimHost::runConnect(const Statement& st) {
    Bot& b = *current;
    b.connected = true;
    b.version = st.version;
    const std::string to = " → bot " + std::to_string(b.handle);
    echo("Connect" + to + ", version " + versionText(st.version) + (st.noCallback ? ", no callback" : "") +
         (st.noRoster ? ", no roster" : ""));
    // The third and fourth words are the callback and the address of the bot's roster list, each
    // replaced by null when the statement asks for no callback or no roster.
    deliver(b, hostkit::connectEvent(0, static_cast<uintptr_t>(st.version), st.noCallback ? nullptr : callback(),
                                     st.noRoster ? nullptr : &b.list));
    if (st.noReset) return;
    // A host sends the roster of the arena that the bot has entered.
    echo("RosterReset" + to + " (" + playersText(b.roster.size()) + " on the roster)");
    deliver(b, hostkit::event(0, RosterReset));
}

// Clearing `connected` first takes the bot out of the set that receives Ticks; the Disconnect is
// still delivered to it.
void SimHost::runDisconnect(const Statement&) {
    Bot& b = *current;
    b.connected = false;
    echo("Disconnect → bot " + std::to_string(b.handle));
    deliver(b, hostkit::event(0, Disconnect));
}

// ---- players and events ----

Player& SimHost::newPlayer(Bot& b, const NewPlayer& n, const char* how) {
    // A statement that leaves out access or ship gets access 0 and ship 1.
    Player& p = addPlayer(b, n.ident, n.name, n.fields.access.value_or(0), n.fields.ship.value_or(1), n.line, n.column);
    echo(how + std::to_string(b.handle) + ": " + describe(b.handle, p.ident) + ", access " +
         std::to_string(p.access()) + ", ship " + std::to_string(p.ship()));
    return p;
}

// Only adds the player to the current bot's host state; no event is delivered here, unlike
// runArrive, which follows the same step with PlayerArrived.
void SimHost::runPlayer(const Statement& st) { newPlayer(*current, st.players[0], "on the roster of bot "); }

void SimHost::runArrive(const Statement& st) {
    Bot& b = *current;
    Player& p = newPlayer(b, st.players[0], "PlayerArrived → bot ");
    deliver(b, hostkit::event(0, PlayerArrived, word(p.record)));
}

// Writes straight into the module-visible record and delivers nothing, so the module sees the new
// access or ship only when it next reads the record.
void SimHost::runSet(const Statement& st) {
    Player& p = present(st, st.player);
    if (st.fields.access) p.setAccess(*st.fields.access);
    if (st.fields.ship) p.setShip(*st.fields.ship);
    echo(describe(current->handle, p.ident) + " now has access " + std::to_string(p.access()) + ", ship " +
         std::to_string(p.ship()) + " (no event)");
}

// The player comes off the roster before PlayerLeft is delivered and is released only after it, so
// the record stays readable throughout the module's handling of the event.
void SimHost::runLeave(const Statement& st) {
    Bot& b = *current;
    Player& p = present(st, st.player);
    echo("PlayerLeft → bot " + std::to_string(b.handle) + ": " + describe(b.handle, p.ident));
    takeOff(b, p);
    deliver(b, hostkit::event(0, PlayerLeft, word(p.record)));
    release(p, st.line, "PlayerLeft");
}

// An unchanged ship sends no event. The record is updated before delivery, so the module reads the
// new ship from it. A move to SpectatorShip becomes PlayerSpectated, any other move ShipChanged
// with the old ship as the second word.
void SimHost::runShip(const Statement& st) {
    Bot& b = *current;
    Player& p = present(st, st.player);
    const uint8_t old = p.ship();
    const uint8_t now = st.ship;
    const std::string who = describe(b.handle, p.ident);
    if (old == now) {
        echo(who + " is in ship " + std::to_string(now) + " already: no event");
        return;
    }
    p.setShip(now);
    if (now == SpectatorShip) {
        echo("PlayerSpectated → bot " + std::to_string(b.handle) + ": " + who);
        deliver(b, hostkit::event(0, PlayerSpectated, word(p.record)));
    } else {
        echo("ShipChanged → bot " + std::to_string(b.handle) + ": " + who + ", ship " + std::to_string(old) + " → " +
             std::to_string(now));
        deliver(b, hostkit::event(0, ShipChanged, word(p.record), old));
    }
}

void SimHost::runFire(const Statement& st) {
    Bot& b = *current;
    Player& p = present(st, st.player);
    echo("WeaponFired → bot " + std::to_string(b.handle) + ": " + describe(b.handle, p.ident));
    // The shot time is noted before delivery, so it is recorded even if the module's handling
    // fails.
    p.lastShotMs = elapsedMs;
    deliver(b, hostkit::event(0, WeaponFired, word(p.record)));
}

void SimHost::runReset(const Statement& st) {
    Bot& b = *current;
    // With a listed roster the whole reset is handled by resetWith.
    if (st.withRoster) return resetWith(b, st);
    // Every name first: a statement that fails changes nothing.
    std::vector<Player*> dropped;
    // `present` throws for an unknown player, so all references are checked before anything is
    // taken off. A player named twice is kept once, so it is taken off and released only once.
    for (const PlayerRef& ref : st.dropped) {
        Player* p = &present(st, ref);
        if (std::find(dropped.begin(), dropped.end(), p) == dropped.end()) dropped.push_back(p);
    }
    std::string names;
    for (Player* p : dropped) {
        // Builds " without A, B" for the echo; an empty list adds nothing.
        names += (names.empty() ? " without " : ", ") + describe(b.handle, p->ident);
        takeOff(b, *p);
    }
    echo("RosterReset → bot " + std::to_string(b.handle) + names);
    deliver(b, hostkit::event(0, RosterReset));
    // Releasing after delivery lets the module still read the dropped records while it handles
    // this RosterReset.
    for (Player* p : dropped) release(*p, st.line, "RosterReset");
}

// The roster becomes exactly the listed players, in their order: a listed
// player already present (same ident and name) keeps the record, with the
// listed access and ship; the others are taken off and released after the
// RosterReset.
void SimHost::resetWith(Bot& b, const Statement& st) {
    // Each slot matches the position in the listed roster and holds the present player that the
    // entry keeps, or null when the entry needs a new player.
    std::vector<Player*> kept(st.players.size(), nullptr);
    std::vector<Player*> dropped;
    // A present player is kept only when both ident and name match a listed entry; the same ident
    // under another name is dropped and a new record is made for the entry.
    for (Player* p : b.roster) {
        auto listed = std::find_if(st.players.begin(), st.players.end(),
                                   [&](const NewPlayer& n) { return n.ident == p->ident && n.name == p->name; });
        if (listed == st.players.end()) {
            dropped.push_back(p);
        } else {
            kept[static_cast<size_t>(listed - st.players.begin())] = p;
        }
    }
    std::string names;
    for (Player* p : dropped) {
        names += (names.empty() ? ", without " : ", ") + describe(b.handle, p->ident);
        takeOff(b, *p);
    }
    std::vector<Player*> roster;
    for (size_t i = 0; i < st.players.size(); ++i) {
        const NewPlayer& n = st.players[i];
        // Kept players also get the listed access and ship, falling back to 0 and 1, so their
        // earlier values do not carry over.
        Player* p = kept[i] != nullptr ? kept[i] : &newPlayer(b, n, "on the roster of bot ");
        p->setAccess(n.fields.access.value_or(0));
        p->setShip(n.fields.ship.value_or(1));
        roster.push_back(p);
    }
    // The new order is the listed order, and it is set before the RosterReset is delivered.
    b.roster = roster;
    relink(b);
    echo("RosterReset → bot " + std::to_string(b.handle) + " (" + playersText(b.roster.size()) + " on the roster" +
         names + ")");
    deliver(b, hostkit::event(0, RosterReset));
    for (Player* p : dropped) release(*p, st.line, "RosterReset");
}

void SimHost::runType(const Statement& st) {
    Bot& b = *current;
    // Text typed by the operator and text typed by a named player both go through `type`.
    type(b, st.byOperator ? operatorOf(b, st.line, st.argColumn) : present(st, st.player), st.text);
}

void SimHost::runHelp(const Statement& st) {
    Bot& b = *current;
    Player& p = present(st, st.player);
    echo("HelpRequested → bot " + std::to_string(b.handle) + ": " + describe(b.handle, p.ident) + ", topic " +
         inQuotes(st.text));
    // The topic travels as a command record named "help" with the topic as its parameters.
    deliver(b, hostkit::event(0, HelpRequested, word(p.record), word(command("help", st.text))));
}

void SimHost::runAutospec(const Statement& st) {
    autoSpec = st.on;
    echo(std::string("two \"*spec\" to a player ") +
         (autoSpec ? "make the host spectate the player" : "are only shown from now on"));
}

// ---- time ----

void SimHost::runWait(const Statement& st) {
    // The ticks are counted from how far the next due time moved: with a pace of 1000, a move from
    // 1000 to 4000 is reported as 3 ticks.
    const uint64_t ticksBefore = nextTickMs;
    advance(st.durationMs, st.line, st.argColumn);
    const uint64_t ticks = (nextTickMs - ticksBefore) / paceMs;
    echo("waited; " + std::to_string(ticks) + " tick" + (ticks == 1 ? "" : "s") + " sent to each connected bot");
}

void SimHost::runPace(const Statement& st) {
    // The schedule restarts one pace from now; an earlier due time is discarded.
    paceMs = st.durationMs;
    nextTickMs = elapsedMs + paceMs;
}

void SimHost::runTick(const Statement& st) {
    const std::string to = " → bot " + std::to_string(current->handle);
    // A count of 1 with no spacing is echoed as a single plain Tick.
    if (st.count == 1 && st.durationMs == 0) {
        echo("Tick" + to);
    } else {
        echo(std::to_string(st.count) + (st.count == 1 ? " Tick" : " Ticks") + to + ", one every " +
             durationText(st.durationMs));
    }
    tickCurrent(st.count, st.durationMs);
}

// Ticks to the current bot alone, the time moving by `everyMs` before each;
// the paced ticks that fall due meanwhile are not sent.
void SimHost::tickCurrent(uint64_t count, uint64_t everyMs) {
    for (uint64_t i = 0; i < count; ++i) {
        // Checked before each tick, so a long run of ticks can be interrupted.
        checkInterrupt();
        virtual_clock::advance(everyMs);
        elapsedMs += everyMs;
        deliver(*current, hostkit::event(0, Tick));
    }
    // Skips the paced ticks that fell due during these ticks. With a next due time of 1000, a pace
    // of 1000 and an elapsed time of 3500, this adds (2500/1000+1)*1000, giving 4000. An elapsed
    // time of exactly 3000 also gives 4000.
    if (nextTickMs <= elapsedMs) nextTickMs += ((elapsedMs - nextTickMs) / paceMs + 1) * paceMs;
}

// Sets only the virtual clock; scenario time and the tick schedule are unchanged.
void SimHost::runClock(const Statement& st) { virtual_clock::set(st.clockMs); }

void SimHost::runState(const Statement&) { printState(); }

// ---- files ----

void SimHost::runFile(const Statement& st) {
    const fs::path path = inside(st, st.paths[0]);
    std::error_code ec;
    // An error here is not reported; a missing directory surfaces as the failed write below.
    fs::create_directories(path.parent_path(), ec);
    // Binary mode writes the body byte for byte, and trunc replaces any existing file.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << st.body;
    if (!out) throw ScenarioError(st.line, st.paths[0].column, "cannot write " + inQuotes(st.paths[0].text));
}

void SimHost::runCopy(const Statement& st) {
    const PathUse& from = st.paths[0];
    std::string why;
    if (!isCopySource(from.text, options.interactive, why)) throw ScenarioError(st.line, from.column, why);
    // The source is taken relative to the scenario's directory, while the target must lie inside
    // the work directory.
    const fs::path source = options.scenarioDir / from.text;
    const fs::path target = inside(st, st.paths[1]);
    std::error_code ec;
    // A file already there is replaced. (Removed first: the Windows C++
    // library's copy_file refuses an existing target even when told to
    // overwrite it.)
    if (fs::is_regular_file(target, ec)) fs::remove(target, ec);
    fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
    // A failed copy is reported at the source path's column, even when the target was the problem.
    if (ec) fileFailure(st, from, "cannot copy " + source.string(), ec);
    echo("copied " + source.string() + " to " + target.string());
}

void SimHost::runMkdir(const Statement& st) {
    std::error_code ec;
    fs::create_directories(inside(st, st.paths[0]), ec);
    if (ec) fileFailure(st, st.paths[0], "cannot make directory " + inQuotes(st.paths[0].text), ec);
}

void SimHost::runCd(const Statement& st) {
    const PathUse& use = st.paths[0];
    const fs::path path = inside(st, use);
    std::error_code ec;
    // A missing directory is created before changing into it, and the process's current directory
    // is changed as well.
    fs::create_directories(path, ec);
    if (!ec) fs::current_path(path, ec);
    if (ec) fileFailure(st, use, "cannot change to directory " + inQuotes(use.text), ec);
    std::string why;
    dir = *insideWorkDir(dir, use.text, why);
    // The settings path follows the directory, so later settings reads and writes use the new one.
    settingsPath = path / SettingsFile;
    echo("working directory " + path.string());
}

void SimHost::runShow(const Statement& st) {
    const std::string& name = st.paths[0].text;
    std::string content;
    // A missing file is only echoed; it does not stop the scenario.
    if (!readFile(inside(st, st.paths[0]), content)) {
        echo(name + ": no such file");
        return;
    }
    echo(name + ":");
    printLines(content, "");
}

void SimHost::runRemove(const Statement& st) {
    const PathUse& use = st.paths[0];
    const fs::path path = inside(st, use);
    std::error_code ec;
    // `symlink_status` does not follow links, so a link to a directory is removed as a link, while
    // a real directory is refused.
    if (fs::is_directory(fs::symlink_status(path, ec))) {
        throw ScenarioError(st.line, use.column, inQuotes(use.text) + " is a directory, not a file");
    }
    const bool removed = fs::remove(path, ec);
    if (ec) fileFailure(st, use, "cannot remove " + inQuotes(use.text), ec);
    echo(use.text + (removed ? ": removed" : ": no such file, nothing removed"));
}

// ---- expectations ----

void SimHost::runExpectMessage(const Statement& st) {
    const std::string from = "bot " + std::to_string(current->handle);
    // A type with a subword means "expect log"; otherwise the expectation is a private chat to a
    // player.
    const bool log = st.type->subword != nullptr;  // expect log
    std::string expected = from + " log: " + st.text;
    uint16_t ident = 0;
    if (!log) {
        if (st.player.ident) {
            ident = *st.player.ident;
        } else {
            // Found through latestByName, so a player who has already left can still be expected
            // by name, using the ident of the latest player with that name.
            const auto found = current->latestByName.find(st.player.name);
            if (found == current->latestByName.end()) {
                throw ScenarioError(st.line, st.player.column,
                                    "no player named " + inQuotes(st.player.name) + " on bot " + from.substr(4));
            }
            ident = found->second->ident;
        }
        expected = from + " → " + describe(current->handle, ident) + ": " + st.text;
    }
    // Expectations match the sent events strictly in order, starting at the first unmatched one.
    if (checked >= pending.size()) failExpectation(st.line, expected, "nothing more was sent");
    const Outgoing& out = pending[checked];
    const bool same =
        out.handle == current->handle && out.text == st.text &&
        (log ? out.code == HostLog : out.code == SendChat && out.p[0] == PrivateChat && out.p[2] == ident);
    if (!same) failExpectation(st.line, expected, format(out));
    ++checked;
}

void SimHost::runExpectNothing(const Statement& st) {
    // Consumes nothing; it only requires that every sent event so far has been matched.
    if (checked < pending.size()) failExpectation(st.line, "nothing", format(pending[checked]));
}

void SimHost::runExpectFile(const Statement& st) {
    const std::string& name = st.paths[0].text;
    std::string content;
    if (!readFile(inside(st, st.paths[0]), content)) {
        failExpectation(st.line, "file " + name + " holding:\n" + st.body, "no such file");
    }
    // The failure report shows the body as written, not the adjusted form.
    std::string expected = st.body;
#if defined(_WIN32)
    // The module ends its lines with CR LF on Windows.
    for (size_t at = 0; (at = expected.find('\n', at)) != std::string::npos; at += 2) expected.insert(at, 1, '\r');
#endif
    // Compared byte for byte, so trailing newlines matter.
    if (content != expected) {
        failExpectation(st.line, "file " + name + " holding:\n" + st.body, "\n" + printable(content, true));
    }
}

void SimHost::runExpectNoFile(const Statement& st) {
    std::error_code ec;
    // An error from `exists` counts as no file.
    if (fs::exists(inside(st, st.paths[0]), ec)) failExpectation(st.line, "no file " + st.paths[0].text, "it exists");
}

void SimHost::runIgnore(const Statement&) {
    // Drops matched and unmatched events alike, so the next expectation starts from events sent
    // after this point.
    pending.clear();
    checked = 0;
}

}  // namespace hostsim

namespace hostsim {

// ---- raw events ----

// The word that an `event` word stands for, and how the transcript shows it.
uintptr_t SimHost::eventWord(const Statement& st, const EventWord& w, std::string& shown) {
    switch (w.kind) {
        // A number is passed as it stands.
        case EventWord::Number: shown += " " + std::to_string(static_cast<uintptr_t>(w.number)); return w.number;
        case EventWord::Player: {
            Player& p = present(st, w.player);
            shown += " @" + printable(p.name);
            // A player word passes the address of the player's record.
            return word(p.record);
        }
        case EventWord::Command: {
            // Split at the first blank: "note a b" becomes the name "note" with the parameters "a
            // b", and "note" alone gets empty parameters.
            const size_t blank = w.text.find(' ');
            shown += " " + inQuotes(w.text);
            return word(command(w.text.substr(0, blank), blank == std::string::npos ? "" : w.text.substr(blank + 1)));
        }
        case EventWord::Roster: shown += " roster"; return word(&current->list);
        case EventWord::Callback: shown += " callback"; return word(callback());
    }
    // Reached only for a kind that no case handles.
    return 0;
}

// The module may read the words of the codes it acts on as pointers: they
// are held to what a host would send, so that no scenario can crash the
// module (and hostsim with it).
void SimHost::checkEventWords(const Statement& st, const BotEvent& e) {
    // A word the statement does not give counts as the number 0.
    auto kindAt = [&](size_t i) { return i < st.words.size() ? st.words[i].kind : EventWord::Number; };
    auto numberAt = [&](size_t i) { return i < st.words.size() ? e.p[i] : 0; };
    auto need = [&](bool ok, size_t i, const char* what) {
        if (ok) return;
        // A missing word is reported at the argument column, since it has no column of its own.
        const int col = i < st.words.size() ? st.words[i].column : st.argColumn;
        throw ScenarioError(st.line, col,
                            "word " + std::to_string(i) + " of event " + std::to_string(e.code) + " must be " + what);
    };
    // True when the word is of the given kind or is the number 0.
    auto zeroOr = [&](size_t i, EventWord::Kind kind) {
        return kindAt(i) == kind || (kindAt(i) == EventWord::Number && numberAt(i) == 0);
    };
    // Connect, the player events, CommandIssued and HelpRequested have their words checked; any
    // other code passes unchecked.
    switch (e.code) {
        case Connect:
            need(zeroOr(1, EventWord::Callback), 1, "callback or 0");
            need(zeroOr(2, EventWord::Roster), 2, "roster or 0");
            break;
        case PlayerArrived:
        case ShipChanged:
        case PlayerSpectated:
        case PlayerLeft:
        case WeaponFired: need(kindAt(0) == EventWord::Player, 0, "a player (@name)"); break;
        case CommandIssued:
        case HelpRequested:
            need(kindAt(0) == EventWord::Player || numberAt(0) == 0, 0, "a player (@name) or 0");
            need(kindAt(1) == EventWord::Command || numberAt(1) == 0, 1, "a quoted command line or 0");
            break;
        default: break;
    }
}

void SimHost::runEvent(const Statement& st) {
    Bot& b = *current;
    BotEvent e = hostkit::event(0, st.code);
    std::string shown = "event " + std::to_string(e.code);
    // Words fill the event's words in order. Resolving a player can throw here, before anything is
    // delivered.
    for (size_t i = 0; i < st.words.size(); ++i) e.p[i] = static_cast<uintptr_t>(eventWord(st, st.words[i], shown));
    checkEventWords(st, e);
    // Keeps the host's bookkeeping in step, as the named statements do: Connect takes its version
    // from word 0 (0 when no words are given).
    if (e.code == Connect) {
        b.connected = true;
        b.version = st.words.empty() ? 0 : e.p[0];
    } else if (e.code == Disconnect) {
        b.connected = false;
    } else if (e.code == WeaponFired) {
        // The check above has already made word 0 a player, so the lookup is valid here.
        present(st, st.words[0].player).lastShotMs = elapsedMs;
    }
    echo(shown + " → bot " + std::to_string(b.handle));
    deliver(b, e);
}

}  // namespace hostsim
