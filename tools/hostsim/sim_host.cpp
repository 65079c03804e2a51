#include "sim_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <new>
#include <sstream>

#include "host_text.h"
#include "hostkit/events.h"
#include "hostkit/host_records.h"
#include "hostkit/outgoing.h"
#include "hostkit/virtual_clock.h"
#include "idlewarden/module_facts.h"
#include "memory_guard.h"
#include "module_text.h"
#include "report.h"
#include "terminal.h"
#include "work_paths.h"

namespace hostsim {

namespace fs = std::filesystem;

namespace {

const char* const Dim = "\033[2m";
const char* const Cyan = "\033[36m";
const char* const Green = "\033[32m";
const char* const Yellow = "\033[1;33m";
const char* const Reset = "\033[0m";
const char* const SettingsFile = idlewarden::SettingsFileName;

// The callback has no context word: the one host of the process.
SimHost* activeHost = nullptr;

// Nothing may unwind through the module: memory that runs out while an
// answer is noted is reported once the module's call has returned.
void hostCallback(BotEvent& event) {
    if (activeHost == nullptr) return;
    try {
        activeHost->received(event);
    } catch (const std::bad_alloc&) {
        activeHost->outOfMemoryInCall = true;
    }
}

}  // namespace

HostCallback SimHost::callback() { return &hostCallback; }

namespace {

using hostkit::word;

// Content, presence and time of a file, to tell whether the module wrote it.
struct FileProbe {
    bool exists = false;
    fs::file_time_type time{};
    std::string content;

    bool operator==(const FileProbe& o) const { return exists == o.exists && time == o.time && content == o.content; }
};

FileProbe probe(const fs::path& path) {
    FileProbe p;
    std::error_code ec;
    p.exists = readFile(path, p.content);
    if (p.exists) p.time = fs::last_write_time(path, ec);
    return p;
}

// At most this many ticks in one wait: more would run for hours.
constexpr uint64_t MaxTicksPerWait = 100000000;

// Released records whose pages stay (inaccessible with strict records), so
// that a module that touches one is caught: the latest this many.
constexpr size_t QuarantinedRecords = 1024;
// Gone players are looked through for ones nobody can find any more after
// this many releases (and after as many as there are players then).
constexpr uint64_t ForgetEvery = 4096;

}  // namespace

SimHost::SimHost(HostOptions hostOptions, LoadedModule loaded) : options(std::move(hostOptions)), module(loaded) {
    activeHost = this;
    crashPrefix = options.source + ":";
    installFaultHandler(&onFault);
    current = &bot(1);
    settingsPath = options.workDir / SettingsFile;
    compactAt = ForgetEvery;
}

SimHost::~SimHost() {
    if (activeHost == this) activeHost = nullptr;
    for (Bot& b : bots) {
        for (Player& p : b.players) {
            if (p.record != nullptr) freePages(p.record, sizeof(PlayerRecord));
        }
    }
}

void SimHost::checkInterrupt() {
    if (const int code = interruptExitCode()) throw Interrupted{code};
}

// ---- bots and players ----

Bot* SimHost::findBot(uintptr_t handle) {
    for (Bot& b : bots) {
        if (b.handle == handle) return &b;
    }
    return nullptr;
}

Bot& SimHost::bot(uintptr_t handle) {
    if (Bot* b = findBot(handle)) return *b;
    bots.emplace_back();
    bots.back().handle = handle;
    return bots.back();
}

void SimHost::relink(Bot& b) {
    HostPlayerNode* next = nullptr;
    for (auto it = b.roster.rbegin(); it != b.roster.rend(); ++it) {
        (*it)->node.item = (*it)->record;
        (*it)->node.next = next;
        next = &(*it)->node;
    }
    b.list.first = next;
}

Player& SimHost::addPlayer(Bot& b, uint16_t ident, const std::string& name, int32_t access, uint8_t ship, int line,
                           int column, const std::vector<size_t>& raw) {
    for (Player* p : b.roster) {
        if (p->ident == ident) {
            throw ScenarioError(line, column,
                                "ident " + std::to_string(ident) + " is already " + inQuotes(p->name) + "'s on bot " +
                                    std::to_string(b.handle));
        }
        if (name == p->name) {
            throw ScenarioError(
                line, column,
                "a player named " + inQuotes(name) + " is already present on bot " + std::to_string(b.handle));
        }
    }
    // Each record on pages of its own, so that releasing it can take away
    // exactly those pages.
    auto* record = static_cast<PlayerRecord*>(allocatePages(sizeof(PlayerRecord)));
    if (record == nullptr) throw std::bad_alloc();
    b.players.emplace_back();
    Player& p = b.players.back();
    p.record = record;
    p.ident = ident;
    p.name = name;
    b.latestByIdent[ident] = &p;
    b.latestByName[name] = &p;
    hostkit::fillRecord(*record, ident, access, toModule(name, raw), ship);
    b.roster.push_back(&p);
    relink(b);
    return p;
}

// Off the roster; the record stays valid until the host releases it.
void SimHost::takeOff(Bot& b, Player& p) {
    p.present = false;
    std::erase(b.roster, &p);
    relink(b);
    if (b.operatorPlayer == &p) b.operatorPlayer = nullptr;
}

// The host is done with the record: with strict records, from now on the
// module cannot touch it without being caught.
void SimHost::release(Player& p, int line, const char* by) {
    p.released = true;
    p.releasedLine = line;
    p.releasedBy = by;
    if (options.strictRecords && !makeInaccessible(p.record, sizeof(PlayerRecord))) {
        throw std::runtime_error("cannot protect the record of " + inQuotes(p.name));
    }
    ++releasedCount;
    quarantine.push_back(&p);
    if (quarantine.size() <= QuarantinedRecords) return;
    Player* oldest = quarantine.front();
    quarantine.pop_front();
    freePages(oldest->record, sizeof(PlayerRecord));
    oldest->record = nullptr;
}

// Drops the gone players whose pages are freed and whom neither `describe`
// nor an expectation by name can pick any more: a later player of the bot
// has the same ident, and a later one the same name.
void SimHost::forgetUnreachable(Bot& b) {
    for (auto it = b.players.begin(); it != b.players.end();) {
        const bool reachable = b.latestByIdent[it->ident] == &*it || b.latestByName[it->name] == &*it;
        it = it->record == nullptr && !reachable ? b.players.erase(it) : std::next(it);
    }
}

const Player* SimHost::releasedRecordAt(const void* address) const {
    const auto* byte = static_cast<const unsigned char*>(address);
    for (const Bot& b : bots) {
        for (const Player& p : b.players) {
            const auto* start = reinterpret_cast<const unsigned char*>(p.record);
            if (p.released && byte >= start && byte < start + sizeof(PlayerRecord)) return &p;
        }
    }
    return nullptr;
}

bool SimHost::onFault(const void* address, FaultAccess access) {
    SimHost* host = activeHost;
    if (host == nullptr) return false;
    if (const Player* p = host->releasedRecordAt(address)) {
        if (host->touched == nullptr) {
            host->touched = p;
            host->touchedBy = access;
        }
        return makeAccessible(p->record, sizeof(PlayerRecord));
    }
    if (!host->inTalk) return false;
    // "SOURCE:LINE: error: ...", put together without allocating.
    // Before the first statement there is no line: "hostsim: error: ...".
    char text[600];
    const bool atLine = host->currentLine > 0;
    const char* prefix = atLine ? host->crashPrefix.data() : "hostsim";
    size_t n = std::min(atLine ? host->crashPrefix.size() : size_t{7}, size_t{400});
    std::memcpy(text, prefix, n);
    char digits[12];
    size_t count = 0;
    for (auto line = static_cast<unsigned>(host->currentLine); atLine && line > 0; line /= 10) {
        digits[count++] = static_cast<char>('0' + line % 10);
    }
    while (count > 0) text[n++] = digits[--count];
    static const char tail[] = ": error: the module crashed (memory fault)\n";
    std::memcpy(text + n, tail, sizeof tail - 1);
    writeStandardError(text, n + sizeof tail - 1);
    return false;
}

Player& SimHost::present(const Statement& st, const PlayerRef& ref) {
    Bot& b = *current;
    for (Player* p : b.roster) {
        if (ref.ident ? p->ident == *ref.ident : ref.name == p->name) return *p;
    }
    if (!ref.ident && ref.name == "Operator" && b.operatorPlayer == nullptr) return operatorOf(b, st.line, ref.column);
    const std::string who = ref.ident ? "with ident " + std::to_string(*ref.ident) : "named " + inQuotes(ref.name);
    throw ScenarioError(st.line, ref.column, "no player " + who + " is present on bot " + std::to_string(b.handle));
}

// The default operator: created on first use (a "!" or "?" line, or any
// statement that names Operator), on the roster, in the spectator ship so
// that the idle checking leaves him alone.
Player& SimHost::operatorOf(Bot& b, int line, int column) {
    if (b.operatorPlayer == nullptr) {
        try {
            b.operatorPlayer = &addPlayer(b, 1000, "Operator", 12, SpectatorShip, line, column);
        } catch (const ScenarioError& e) {
            throw ScenarioError(e.line, e.column,
                                std::string("the ! and ? lines are typed by Operator (ident 1000), but ") + e.what());
        }
        echo("Operator (ident 1000, access 12, spectating) is on bot " + std::to_string(b.handle) +
             "'s roster to type the ! and ? lines");
    }
    return *b.operatorPlayer;
}

std::string SimHost::describe(uintptr_t handle, uint16_t ident) const {
    for (const Bot& b : bots) {
        if (b.handle != handle) continue;
        const auto found = b.latestByIdent.find(ident);
        if (found != b.latestByIdent.end())
            return printable(found->second->name) + " (ident " + std::to_string(ident) + ")";
    }
    return "ident " + std::to_string(ident);
}

// ---- transcript ----

std::string SimHost::stamp() const { return "[" + clockText(elapsedMs) + "]"; }

void SimHost::print(const std::string& text, const char* colour) const {
    if (options.colour && colour != nullptr) {
        std::cout << colour << stamp() << ' ' << text << Reset << '\n';
    } else {
        std::cout << stamp() << ' ' << text << '\n';
    }
    std::cout.flush();
}

void SimHost::echo(const std::string& text) const {
    if (!options.quiet) print("host: " + text, Dim);
}

std::string SimHost::format(const Outgoing& out) const {
    const std::string from = "bot " + std::to_string(out.handle);
    const std::string text = printable(fromModule(out.text));
    if (out.code == HostLog) return from + " log: " + text;
    if (out.code == SendChat) {
        const std::string to = describe(out.handle, static_cast<uint16_t>(out.p[2]));
        if (out.p[0] == PrivateChat && out.p[2] <= 0xFFFF) return from + " → " + to + ": " + text;
        return from + " → chat mode " + std::to_string(out.p[0]) + ", target " + std::to_string(out.p[2]) + ": " + text;
    }
    std::string s = from + " sent event code " + std::to_string(out.code) + " (";
    for (int i = 0; i < 6; ++i) s += (i ? " " : "") + std::to_string(out.p[i]);
    return s + ")";
}

// ---- talking to the module ----

void SimHost::received(const BotEvent& event) {
    Outgoing out{event.handle, event.code, {}, {}};
    for (int i = 0; i < 6; ++i) out.p[i] = event.p[i];
    const char* text = hostkit::outgoingText(event);
    out.text = text != nullptr ? text : "(null)";
    if (event.code == HostLog) ++logCount;
    if (event.code == SendChat) {
        ++chatCount;
        if (out.text == "*spec" && event.p[0] == PrivateChat) {
            ++specCount[{event.handle, static_cast<uint16_t>(event.p[2])}];
        }
    }
    const std::string line = format(out);
    print(line, event.code == HostLog ? Cyan : Green);
    if (report != nullptr) report->sent(out, line, elapsedMs);
    pending.push_back(std::move(out));
}

void SimHost::talkOnce(BotEvent& event) {
    // hostsim answers only after `talk` has returned (the callback records
    // and prints): a call from inside the callback would be a fault of hostsim.
    if (inTalk) throw std::logic_error("talk called re-entrantly");
    inTalk = true;
    module.talk(event);
    inTalk = false;
    if (outOfMemoryInCall) {
        outOfMemoryInCall = false;
        throw std::bad_alloc();
    }
    if (touched != nullptr) {
        const char* what = touchedBy == FaultAccess::Read    ? "read"
                           : touchedBy == FaultAccess::Write ? "wrote to"
                                                             : "touched";
        throw ReleasedRecordTouched(currentLine, std::string("the module ") + what + " the record of " +
                                                     inQuotes(touched->name) + " after the host released it (" +
                                                     touched->releasedBy + " at line " +
                                                     std::to_string(touched->releasedLine) + ")");
    }
}

void SimHost::deliver(Bot& b, BotEvent event) {
    event.handle = b.handle;
    // Only a command (or a code above PlayerLeft, to be safe) can make the
    // module save; a tick costs no system call.
    const bool mayWrite = event.code > PlayerLeft;
    FileProbe before;
    if (mayWrite) before = probe(settingsPath);
    if (report != nullptr) tellReport(b, event);
    talkOnce(event);
    if (report != nullptr) report->returned(elapsedMs);
    if (mayWrite) {
        const FileProbe after = probe(settingsPath);
        if (after.exists && !(after == before)) settingsWritten.insert(settingsPath.string());
    }
    // What the game does with two "*spec": the player is now spectating, and
    // the host reports that like any move into the spectator ship.
    auto specs = std::move(specCount);
    specCount.clear();
    for (const auto& [key, count] : specs) {
        if (count < 2) continue;
        Bot* target = findBot(key.first);
        if (target == nullptr) continue;
        for (Player* p : target->roster) {
            if (p->ident != key.second || p->ship() == SpectatorShip) continue;
            // Spectated by the module, whether this host acts on it or (as
            // in a replay) the recorded host's own event follows.
            noteSpectated(p->name);
            if (!autoSpec) break;
            p->setShip(SpectatorShip);
            print("host: " + describe(key.first, key.second) + " is now in the spectator ship (PlayerSpectated → bot " +
                      std::to_string(key.first) + ")",
                  options.colour ? Yellow : nullptr);
            BotEvent e{};
            e.code = PlayerSpectated;
            e.p[0] = word(p->record);
            deliver(*target, e);
            break;
        }
    }
}

// The report gets the event with the host's player and typed line.
void SimHost::tellReport(const Bot& b, const BotEvent& event) {
    const Player* player = nullptr;
    const bool carriesPlayer = event.code == PlayerArrived || event.code == ShipChanged ||
                               event.code == PlayerSpectated || event.code == PlayerLeft || event.code == WeaponFired ||
                               event.code == CommandIssued || event.code == HelpRequested;
    for (auto p = b.players.rbegin(); carriesPlayer && event.p[0] != 0 && p != b.players.rend(); ++p) {
        if (word(p->record) == event.p[0]) {
            player = &*p;
            break;
        }
    }
    std::string typed;
    if (event.code == CommandIssued || event.code == HelpRequested) {
        typed = "(no command record)";
        for (auto c = commands.rbegin(); event.p[1] != 0 && c != commands.rend(); ++c) {
            if (word(&c->record) != event.p[1]) continue;
            const bool help = event.code == HelpRequested;
            // As typed: the record holds the module's text.
            typed = fromModule((help ? "?help" : "!" + c->name) + (c->params.empty() ? "" : " " + c->params));
            break;
        }
    }
    report->delivered(b, event, player, typed, elapsedMs, settingsPath);
}

// A command record whose texts live until the end of the run.
CommandRecord* SimHost::command(const std::string& line, const std::vector<size_t>& raw) {
    const std::string held = toModule(line, raw);
    const size_t blank = held.find(' ');
    commands.push_back({held.substr(0, blank), blank == std::string::npos ? "" : held.substr(blank + 1), {}});
    Command& c = commands.back();
    c.record = hostkit::commandRecord(c.name.c_str(), c.params.c_str());
    return &c.record;
}

// A typed line as the host passes it on: `!word rest` is CommandIssued,
// `?help topic` (any letter case) HelpRequested; the host splits at the
// first blank and keeps the rest byte for byte.
void SimHost::type(Bot& b, Player& p, const std::string& text) {
    echo(describe(b.handle, p.ident) + " types: " + text);
    const bool command = text[0] == '!';
    const std::string line = command ? text.substr(1) : text;
    const size_t blank = line.find(' ');
    if (command) {
        deliver(b, hostkit::event(0, CommandIssued, word(p.record), word(this->command(line))));
        return;
    }
    std::string lowered = line.substr(0, blank);
    for (char& ch : lowered) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    if (lowered != "?help") {
        echo("(public chat: no event for the module)");
        return;
    }
    const std::string topic = blank == std::string::npos ? "" : line.substr(blank + 1);
    deliver(b, hostkit::event(0, HelpRequested, word(p.record), word(this->command("help " + topic))));
}

void SimHost::advance(uint64_t ms, int line, int column) {
    const uint64_t start = elapsedMs;
    const uint64_t target = elapsedMs + ms;
    const uint64_t ticks = nextTickMs > target ? 0 : (target - nextTickMs) / paceMs + 1;
    if (ticks > MaxTicksPerWait) {
        throw ScenarioError(line, column,
                            "wait " + durationText(ms) + " at a tick interval of " + durationText(paceMs) + " is " +
                                std::to_string(ticks) + " ticks; at most " + std::to_string(MaxTicksPerWait) +
                                " in one wait (a longer pace makes fewer)");
    }
    bool anyConnected = false;
    for (const Bot& b : bots) anyConnected = anyConnected || b.connected;
    if (!anyConnected) nextTickMs += ticks * paceMs;

    // Progress on a terminal once a wait has taken a few seconds; the real
    // clock is read only every few thousand ticks.
    const uint64_t realStart = options.progress ? realMilliseconds() : 0;
    uint64_t nextShown = realStart + 3000;
    bool shown = false;
    uint64_t sinceCheck = 0;
    while (nextTickMs <= target) {
        checkInterrupt();
        virtual_clock::advance(nextTickMs - elapsedMs);
        elapsedMs = nextTickMs;
        nextTickMs += paceMs;
        for (Bot& b : bots) {
            if (!b.connected) continue;
            BotEvent e{};
            e.code = Tick;
            deliver(b, e);
        }
        if (options.progress && ++sinceCheck == 4096) {
            sinceCheck = 0;
            const uint64_t now = realMilliseconds();
            if (now >= nextShown) {
                nextShown = now + 1000;
                shown = true;
                std::cerr << "\rhostsim: waiting: " << clockText(elapsedMs - start) << " of " << clockText(ms) << " ("
                          << (elapsedMs - start) * 100 / ms << "%)   " << std::flush;
            }
        }
    }
    if (shown) std::cerr << "\r" << std::string(48, ' ') << "\r" << std::flush;
    virtual_clock::advance(target - elapsedMs);
    elapsedMs = target;
}

// ---- expectations ----

void SimHost::failExpectation(int line, const std::string& expected, const std::string& actual) {
    if (report != nullptr) report->failed(options.source, line, expected, actual, elapsedMs);
    std::ostringstream s;
    s << "expectation failed\n  expected: " << expected << "\n  actual:   " << actual
      << "\n  sent since the last expectation point:";
    if (pending.empty()) s << " nothing";
    for (size_t i = 0; i < pending.size(); ++i) {
        s << "\n    " << (i < checked ? "ok  " : i == checked ? ">>  " : "    ") << format(pending[i]);
    }
    pending.clear();
    checked = 0;
    inExpectBlock = false;
    throw ExpectationFailed(line, s.str());
}

void SimHost::closeExpectBlock(int line) {
    if (!inExpectBlock) return;
    if (checked < pending.size()) failExpectation(line, "nothing more", format(pending[checked]));
    pending.clear();
    checked = 0;
    inExpectBlock = false;
}

// ---- statements ----

// A path of the statement, as an absolute path inside the work directory.
fs::path SimHost::inside(const Statement& st, const PathUse& use) const {
    std::string why;
    const auto resolved = insideWorkDir(dir, use.text, why);
    if (!resolved) throw ScenarioError(st.line, use.column, why);
    fs::path path = (options.workDir / *resolved).lexically_normal();
    if (!staysInside(options.workDir, path)) {
        throw ScenarioError(st.line, use.column,
                            inQuotes(use.text) + " leads out of the work directory through a link");
    }
    return path;
}

void SimHost::run(const Statement& st) {
    checkInterrupt();
    currentLine = st.line;
    if (st.isExpect()) {
        inExpectBlock = true;
    } else {
        closeExpectBlock(st.line);
    }
    (this->*st.type->run)(st);
    // A command record lives for its event only: the module keeps no
    // pointer to one.
    commands.clear();
    if (releasedCount < compactAt) return;
    size_t players = 0;
    for (Bot& b : bots) {
        forgetUnreachable(b);
        players += b.players.size();
    }
    compactAt = releasedCount + std::max<uint64_t>(ForgetEvery, players);
}

void SimHost::noteSpectated(const std::string& name) {
    const auto [at, added] = spectatedAt.emplace(name, spectated.size());
    if (added) spectated.emplace_back(name, 0);
    ++spectated[at->second].second;
}

// ---- summary and state ----

void SimHost::printState() const {
    std::cout << "time " << clockText(elapsedMs) << " (module clock " << virtual_clock::now() << " ms), tick every "
              << durationText(paceMs) << ", next tick at " << clockText(nextTickMs) << '\n';
    for (const Bot& b : bots) {
        std::cout << "bot " << b.handle << ": ";
        if (b.connected) {
            std::cout << "connected, version " << versionText(b.version.value_or(0)) << " (gets ticks)";
        } else {
            std::cout << (b.version ? "disconnected" : "not connected");
        }
        std::cout << (&b == current ? ", current" : "") << "; " << b.roster.size() << " on the roster\n";
        for (const Player* p : b.roster) {
            std::cout << "  " << printable(p->name) << " (ident " << p->ident << "), access " << p->access()
                      << ", ship " << static_cast<int>(p->ship()) << (p->ship() == SpectatorShip ? " (spectating)" : "")
                      << ", last shot " << (p->lastShotMs ? clockText(*p->lastShotMs) : std::string("never")) << '\n';
        }
        for (const Player& p : b.players) {
            if (p.present) continue;
            std::cout << "  gone: " << printable(p.name) << " (ident " << p.ident << ")";
            if (p.released) std::cout << ", released by " << p.releasedBy << " at line " << p.releasedLine;
            std::cout << '\n';
        }
    }
    std::cout.flush();
}

// "players spectated: N (Ann, Bo 2 times)", each name once; a list too
// long for one line follows it, wrapped.
std::string SimHost::spectatedText() const {
    constexpr size_t Width = 78;
    const std::string head = "players spectated: " + std::to_string(spectated.size());
    std::vector<std::string> names;
    std::string joined;
    for (const auto& [name, times] : spectated) {
        names.push_back(printable(name) + (times > 1 ? " " + std::to_string(times) + " times" : ""));
        joined += (joined.empty() ? "" : ", ") + names.back();
    }
    if (names.empty()) return head + "\n";
    if (head.size() + joined.size() + 3 <= Width) return head + " (" + joined + ")\n";
    std::string text = head + ":\n";
    std::string row;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string item = names[i] + (i + 1 < names.size() ? "," : "");
        if (!row.empty() && 4 + row.size() + 1 + item.size() > Width) {
            text += "    " + row + "\n";
            row.clear();
        }
        row += (row.empty() ? "" : " ") + item;
    }
    return text + "    " + row + "\n";
}

void SimHost::printSummary(bool workDirRemoved) const {
    std::cout << "---- summary ----\n";
    std::cout << spectatedText();
    std::cout << "messages sent: " << chatCount + logCount << " (" << chatCount << " chat, " << logCount << " log)\n";
    if (settingsWritten.empty()) {
        std::cout << "settings file: not written\n";
    } else {
        for (const std::string& path : settingsWritten) {
            if (workDirRemoved) {
                std::cout << "settings file: written, and removed with the work directory (--clean)\n";
            } else {
                std::cout << "settings file: written to " << path << '\n';
            }
            std::string content;
            if (readFile(path, content)) printLines(content, "    ");
        }
    }
    std::cout.flush();
}

}  // namespace hostsim
