// The recorder: stands between a host and the module's `talk`, passes every
// event on unchanged and every answer back unchanged, and writes the session
// down as a hostsim scenario that plays it again (a trace).
//
// What a trace holds, in the order things happened: `autospec off` (the
// real host's own PlayerSpectated events are in the trace); each bot's
// `bot HANDLE` when another bot's event comes; the module's clock before an
// event when it is not what the replay's clock will be (`clock MS`); the
// settings file as it stood at each Connect and save command (`file ... <<END`,
// `remove`, `mkdir`);
// each event as the statement that sends it (`connect ... noreset`,
// `reset with`, `arrive`, `leave`, `ship`, `spectate`, `fire`, `type`,
// `help`, `disconnect`, `event CODE ...`), with `set` or `player` lines
// first where the host changed a record or its roster without an event
// (before a Tick too: a sweep reads ships and access levels);
// Ticks as `tick N every D` runs; and after each event an expectation
// block of exactly what the module answered (`expect nothing` when
// nothing). Ticks that got no answer share one `expect nothing` after them.
//
// The host's rules hold here as in the module: nothing is thrown, no thread
// is started, and memory is taken only when a buffer or table has to grow.
// A host that calls `talk` from inside its callback is served as always;
// the event it sends then is written after the one being answered, under a
// comment that says so. Text is written to the file at least once a second
// of module time, at Disconnect and at `finish`. When the trace reaches its
// limit, a last comment says so and nothing more is written; when the file
// cannot be made or written (or memory runs out) the recorder stops
// writing. Either way every event still reaches the module.
//
// One recorder answers at a time: `start` makes it the one whose callback
// the module calls. Single-threaded, like the host interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "idlewarden/protocol.h"
#include "pod_array.h"
#include "text_buffer.h"
#include "trace_platform.h"

namespace trace {

using TalkFunction = HostCallback;

// A player as the replay's host will have it on a bot's roster. The record
// is only compared, never read through: the host may have released it
// (after the RosterReset that dropped the player, for one). What the
// replay knows of the player is kept here.
struct ModelPlayer {
    uint16_t ident;
    int32_t access;
    uint8_t ship;
    bool shared;  // another player of the bot had the same name: named by ident
    uint32_t nameHash;
    char name[sizeof PlayerRecord::name];
};

// One bot of the host.
struct ModelBot {
    uintptr_t handle;
    HostCallback hostCallback;     // the host's, from the last Connect
    const HostPlayerList* roster;  // the host's, from the last Connect
    // The replay's roster, in its order: the host's records (compared
    // only) and what the replay knows of each, side by side.
    PodArray<const PlayerRecord*> records;
    PodArray<ModelPlayer> players;
};

// An event under way; one per level of nesting.
struct Frame {
    TextBuffer text;        // its statements and expectation block
    TextBuffer later;       // events sent from the host's callback meanwhile
    size_t blockStart = 0;  // where the expectation block begins in `text`
    uintptr_t handle = 0;   // the bot of the event
    uint32_t answers = 0;
    bool unchecked = false;  // an answer that no expect line can state
    bool inRun = false;      // a Tick of the open run of ticks
};

struct Recorder {
    static constexpr size_t DefaultLimit = size_t{64} << 20;
    static constexpr int MaxDepth = 8;

    size_t limit = DefaultLimit;  // the largest trace file, in bytes
    // How the file ends its lines: the system's way for text files. Every
    // "\n" of the text becomes this on its way to the file.
    const char* lineEnd = platform::LineEnd;

    // Starts a trace of the events passed to `module`, to be written to the
    // file `path` (made, with its folder when missing, at the first write).
    // `header` is written first (comment lines). False, with every event
    // passed on unrecorded, when `path` is null or memory ran out.
    bool start(TalkFunction module, const char* path, const char* header);
    // The host's event: recorded, passed to the module, answers recorded.
    void deliver(BotEvent& event);
    // Writes what is left and closes the file; later events are passed on
    // unrecorded. `note` (a comment line, may be null) is written last.
    void finish(const char* note);
    // Whether the trace is still being written.
    bool recording() const { return state == State::Recording; }
    // Whether the file could not be made or written (the trace stopped).
    bool unwritable() const { return writeFailed; }
    ~Recorder();

    // ---- below: the recorder's own workings ----
    enum class State { Idle, Recording, Stopped };
    State state = State::Idle;
    TalkFunction module = nullptr;
    TextBuffer path;
    platform::TraceFile file;
    bool fileOpen = false;
    bool writeFailed = false;
    size_t written = 0;  // bytes in the file
    TextBuffer out;      // finished text not yet in the file
    uint32_t lastFlushClock = 0;

    PodArray<ModelBot> bots{};
    HostCallback lastCallback = nullptr;  // for answers of a bot not in `bots`
    uintptr_t currentBot = 1;             // the replay's current bot
    uint32_t clock = 0;                   // the replay's module clock (low 32 bits)
    bool ticksUnchecked = false;          // ticks written since the last expectation
    bool settingsFolder = false;          // the replay has a folder named as the settings file
    // The open run of ticks (top level, current bot, none answered yet):
    // `count` ticks, each `interval` ms after the one before.
    struct TickRun {
        bool open = false;
        uint32_t interval = 0;
        uint32_t count = 0;
    } run;

    Frame frames[MaxDepth];
    int depth = 0;  // events under way
    TextBuffer scratch;

    static void IDLEWARDEN_CDECL answer(BotEvent& event);
    void pass(BotEvent& event);
    void begin(Frame& frame, ModelBot& bot, BotEvent& event, uint32_t now);
    void beginTick(Frame& frame, ModelBot& bot, uint32_t now);
    void endEvent(Frame& frame, bool atTop);
    void recordAnswer(Frame& frame, const BotEvent& event);
    ModelBot* bot(uintptr_t handle);
    bool switchBot(TextBuffer& to, uintptr_t handle);
    bool syncClock(TextBuffer& to, uint32_t now);
    void closeRun();
    void writeRunPart();
    void commit(const char* text, size_t size);
    void commit(const TextBuffer& text) { commit(text.data, text.size); }
    bool put(const char* text, size_t size);
    bool put(const char* text) { return put(text, std::strlen(text)); }
    size_t sizeInFile(const char* text, size_t size) const;
    bool openFile();
    void flush();
    void stop(const char* why);
    void fail() { stop("# the trace stops here: out of memory\n"); }
};

}  // namespace trace
