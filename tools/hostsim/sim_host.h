// The simulated host: bots under their handles, each with its arena (player
// records and the roster), the callback that takes the module's answers,
// the transcript, the expectations and the work directory operations.
//
// Records are kept as a real host keeps them: every PlayerRecord lives at
// one address, on pages of its own, until the host releases it (PlayerLeft,
// or a RosterReset that dropped the player). With strict records a released
// record becomes inaccessible, so that a module that still reads it is
// caught; otherwise it stays readable for the rest of the run. The callback
// never calls `talk`: what the host does in answer to a message (a player
// forced into spectator mode by two "*spec") is queued and sent after the
// current `talk` returns.
#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hostkit/host_records.h"
#include "hostkit/module_loader.h"
#include "hostkit/wire.h"
#include "idlewarden/protocol.h"
#include "memory_guard.h"
#include "scenario.h"

namespace hostsim {

struct Report;

// The host's numbers, not the module's: hostsim is a host.
using hostkit::wire::CommandIssued;
using hostkit::wire::Connect;
using hostkit::wire::Disconnect;
using hostkit::wire::HelpRequested;
using hostkit::wire::HostLog;
using hostkit::wire::PlayerArrived;
using hostkit::wire::PlayerLeft;
using hostkit::wire::PlayerSpectated;
using hostkit::wire::PrivateChat;
using hostkit::wire::RosterReset;
using hostkit::wire::SendChat;
using hostkit::wire::ShipChanged;
using hostkit::wire::SpectatorShip;
using hostkit::wire::Tick;
using hostkit::wire::WeaponFired;

using hostkit::LoadedModule;
using hostkit::loadModule;
using hostkit::moduleFileName;
using hostkit::unloadModule;

// An expectation that did not hold; `what()` holds the whole report.
struct ExpectationFailed : std::runtime_error {
    int line;
    ExpectationFailed(int atLine, const std::string& report) : std::runtime_error(report), line(atLine) {}
};

// Strict records: the module touched a record after the host had released
// it, during the statement at `line`. Thrown once its call of `talk` has
// returned; `what()` says which record and where it was released.
struct ReleasedRecordTouched : std::runtime_error {
    int line;
    ReleasedRecordTouched(int atLine, const std::string& report) : std::runtime_error(report), line(atLine) {}
};

// A Ctrl-C or termination request, seen between statements or ticks.
struct Interrupted {
    int exitCode;
};

struct HostOptions {
    bool colour = false;
    bool quiet = false;                 // no echo of the host's own events
    bool strictRecords = true;          // released records become inaccessible
    bool progress = false;              // long waits show progress on standard error
    std::string source;                 // the scenario's name in reports (a file, or <stdin>)
    bool interactive = false;           // lines come from standard input
    std::filesystem::path scenarioDir;  // base of relative `copy` sources
    std::filesystem::path workDir;      // absolute and canonical: every other path lies inside
};

// One event that the module handed to the callback, with its text copied.
struct Outgoing {
    uintptr_t handle;
    uint32_t code;
    uintptr_t p[6];
    std::string text;
};

struct Player {
    PlayerRecord* record = nullptr;  // on pages of its own (allocatePages)
    HostPlayerNode node{};
    // The host's own copies: a released record is never read again.
    uint16_t ident = 0;
    std::string name;
    bool present = true;
    bool released = false;  // by the statement at releasedLine
    int releasedLine = 0;
    const char* releasedBy = "";
    std::optional<uint64_t> lastShotMs;  // scenario time of the last WeaponFired

    // The record's fields, at the host's offsets.
    int32_t access() const { return hostkit::accessOf(*record); }
    uint8_t ship() const { return hostkit::shipOf(*record); }
    void setAccess(int32_t access) { hostkit::setAccess(*record, access); }
    void setShip(uint8_t ship) { hostkit::setShip(*record, ship); }
};

struct Bot {
    uintptr_t handle = 0;
    bool connected = false;           // Connect sent and no Disconnect since; gets Ticks
    std::optional<uint64_t> version;  // of the last Connect
    // The players of the run. A released record's pages are freed once
    // QuarantinedRecords later releases have come (record then null); a
    // gone player that no name or ident can find any more (a later player
    // has its ident, and a later one its name) is forgotten now and then,
    // so that a long run holds no more players than idents and names.
    std::list<Player> players;
    // The latest player of each ident and of each name: the one that a
    // message to that ident or an expectation by that name means (it is the
    // present one when one is present, as no two present players share an
    // ident or a name).
    std::map<uint16_t, Player*> latestByIdent;
    std::map<std::string, Player*> latestByName;
    std::vector<Player*> roster;  // present players, in roster order
    HostPlayerList list{nullptr};
    Player* operatorPlayer = nullptr;
};

struct SimHost {
    HostOptions options;
    LoadedModule module;
    std::deque<Bot> bots;
    Bot* current = nullptr;

    // Copies of typed command texts with their records, alive for the run.
    struct Command {
        std::string name, params;
        CommandRecord record;
    };
    std::deque<Command> commands;

    std::vector<Outgoing> pending;  // sent since the last expectation point
    size_t checked = 0;             // of `pending`, matched by the open expect block
    bool inExpectBlock = false;
    std::map<std::pair<uintptr_t, uint16_t>, int> specCount;  // within one talk
    bool inTalk = false;
    bool outOfMemoryInCall = false;  // the callback ran out of memory during the call
    bool autoSpec = true;            // two "*spec" make the host spectate the player

    uint64_t elapsedMs = 0;  // scenario time, shown in the transcript
    uint64_t paceMs = 1000;
    uint64_t nextTickMs = 1000;

    int currentLine = 0;  // of the statement running, for fault reports
    // Strict records: the first released record that the module touched
    // during the running `talk` call, noted by the fault handler.
    const Player* touched = nullptr;
    FaultAccess touchedBy = FaultAccess::Unknown;
    std::string crashPrefix;             // "SOURCE:", made before the run for the fault handler
    std::filesystem::path dir;           // current directory, relative to the work directory
    std::filesystem::path settingsPath;  // the settings file in it

    // --report: told of every event sent and every line received.
    Report* report = nullptr;

    uint64_t chatCount = 0, logCount = 0;
    // The players the module spectated (two "*spec" in one call), each name
    // once in the order of its first time, with how often.
    std::vector<std::pair<std::string, uint64_t>> spectated;
    std::map<std::string, size_t> spectatedAt;  // index in `spectated` by name
    std::deque<Player*> quarantine;             // released records whose pages are still there
    uint64_t releasedCount = 0, compactAt = 0;
    std::set<std::string> settingsWritten;

    SimHost(HostOptions hostOptions, LoadedModule loaded);
    ~SimHost();
    SimHost(const SimHost&) = delete;
    SimHost& operator=(const SimHost&) = delete;

    // Runs one statement. Throws ScenarioError for a statement that cannot
    // run and ExpectationFailed for an expectation that does not hold.
    void run(const Statement& st);
    // Closes an open block of expectations: whatever was sent and not
    // matched is a failure. Called before every other statement and at the end.
    void closeExpectBlock(int line);
    // The closing summary. `workDirRemoved`: the work directory goes when
    // the run ends, so a settings file written there is shown, not named.
    void printSummary(bool workDirRemoved) const;
    // The host's view: time, tick interval, bots, rosters, last shots.
    void printState() const;
    // The released player whose record holds `address`, if any.
    const Player* releasedRecordAt(const void* address) const;
    // The fault handler of strict records (memory_guard.h): a touch of a
    // released record is noted and the record given back to the module
    // until its call returns; any other fault is reported as a crash.
    static bool onFault(const void* address, FaultAccess access);
    // Throws Interrupted once Ctrl-C or a termination request has come.
    static void checkInterrupt();

    // The callback's work (public for the C-style callback function).
    void received(const BotEvent& event);
    // The callback handed to the module with Connect.
    static HostCallback callback();

    // The runners of the statement table, one per statement (several
    // statements may share one).
    void runBot(const Statement& st);
    void runConnect(const Statement& st);
    void runDisconnect(const Statement& st);
    void runPlayer(const Statement& st);
    void runArrive(const Statement& st);
    void runSet(const Statement& st);
    void runLeave(const Statement& st);
    void runShip(const Statement& st);
    void runFire(const Statement& st);
    void runReset(const Statement& st);
    void runType(const Statement& st);
    void runHelp(const Statement& st);
    void runEvent(const Statement& st);
    void runAutospec(const Statement& st);
    void runWait(const Statement& st);
    void runPace(const Statement& st);
    void runTick(const Statement& st);
    void runClock(const Statement& st);
    void runState(const Statement& st);
    void runFile(const Statement& st);
    void runCopy(const Statement& st);
    void runMkdir(const Statement& st);
    void runCd(const Statement& st);
    void runShow(const Statement& st);
    void runRemove(const Statement& st);
    void runExpectMessage(const Statement& st);
    void runExpectNothing(const Statement& st);
    void runExpectFile(const Statement& st);
    void runExpectNoFile(const Statement& st);
    void runIgnore(const Statement& st);

   private:
    Bot& bot(uintptr_t handle);
    Bot* findBot(uintptr_t handle);
    Player& present(const Statement& st, const PlayerRef& ref);
    Player& operatorOf(Bot& b, int line, int column);
    // The one place where a name reaches the module: the record holds it as
    // the module holds text (module_text.h).
    Player& addPlayer(Bot& b, uint16_t ident, const std::string& name, int32_t access, uint8_t ship, int line,
                      int column, const std::vector<size_t>& raw = {});
    void takeOff(Bot& b, Player& p);
    void release(Player& p, int line, const char* by);
    void forgetUnreachable(Bot& b);
    void noteSpectated(const std::string& name);
    std::string spectatedText() const;
    std::filesystem::path inside(const Statement& st, const PathUse& use) const;
    void tickCurrent(uint64_t count, uint64_t everyMs);
    Player& newPlayer(Bot& b, const NewPlayer& n, const char* how);
    // The one place where typed text reaches the module: `line` ("name
    // params") as the module holds text, split at its first blank.
    CommandRecord* command(const std::string& line, const std::vector<size_t>& raw = {});
    uintptr_t eventWord(const Statement& st, const EventWord& w, std::string& shown);
    void checkEventWords(const Statement& st, const BotEvent& e);
    void resetWith(Bot& b, const Statement& st);
    void relink(Bot& b);
    std::string describe(uintptr_t handle, uint16_t ident) const;
    std::string format(const Outgoing& out) const;
    std::string stamp() const;
    void print(const std::string& text, const char* colour) const;
    void echo(const std::string& text) const;

    void deliver(Bot& b, BotEvent event);
    void tellReport(const Bot& b, const BotEvent& event);
    void talkOnce(BotEvent& event);
    void type(Bot& b, Player& p, const std::string& text);
    void advance(uint64_t ms, int line, int column);
    [[noreturn]] void failExpectation(int line, const std::string& expected, const std::string& actual);
};

}  // namespace hostsim
