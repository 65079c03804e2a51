// What the report keeps while the session plays (report.cpp fills it,
// report_page.cpp draws it). Private to the report.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "report.h"

namespace hostsim {

// The time axis has at most this many columns; when the session outgrows
// them, each column takes twice the time and neighbours merge.
constexpr uint32_t AxisColumns = 900;
// The first column width: one second.
constexpr uint64_t FirstColumnMs = 1000;

enum class MarkKind : uint8_t { Arrived, Left, Warned, WouldWarn, Spectated, WouldSpectate, Command, Count };

// A lane's state within a column, as bits: any moment of the column counts.
enum LaneBit : uint8_t { Present = 1, InShip = 2, Exempt = 4 };

// Marks of one kind in one column are one mark with a count: what it
// stands for is in the table rows from `row` on.
struct Mark {
    uint64_t atMs = 0;  // the first of them
    uint32_t column = 0;
    uint32_t count = 1;
    uint64_t row = 0;  // of the first, in its table
    MarkKind kind = MarkKind::Arrived;
    std::string text;  // of the first, for the hover text
};

struct Lane {
    std::string name;  // as the transcript shows it
    uint16_t ident = 0;
    bool present = false, inShip = false, exempt = false;
    uint64_t presentSince = 0, shipSince = 0, exemptSince = 0;
    bool everExempt = false;
    uint64_t shotCount = 0, spectatedCount = 0, warnedCount = 0;
    uint64_t shipMs = 0;  // time in a ship, periods that ended
    std::optional<uint64_t> lastShotMs;
    std::vector<uint32_t> shots;  // per column
    std::vector<uint8_t> state;   // per column: LaneBit
    std::vector<Mark> marks;      // in time order
};

// A table's rows, written to a scratch file as they come (in memory when
// no scratch file can be made).
struct Rows {
    std::FILE* file = nullptr;
    std::string memory;
    uint64_t count = 0;

    Rows();
    ~Rows();
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    void add(const std::string& row);
    // Everything added, in order, to `out`.
    void copyTo(std::ostream& out);
};

struct ConnectRow {
    uint64_t atMs = 0;
    uintptr_t bot = 0;
    std::string version, settings, answer, rules;
};

struct BotLanes {
    uintptr_t handle = 0;
    std::deque<Lane> lanes;        // in the order they came on the roster
    Lane operators;                // the operators' commands and the module's replies
    std::vector<uint32_t> sweeps;  // per column: Ticks that the module answered
    std::map<std::string, size_t> byName;
    std::set<std::string> exemptNames;  // as compared: letters lowered, at most 19 bytes
    std::optional<size_t> connect;      // the last Connect's row
    size_t rosterSeen = 0;              // the roster's size when last looked at
};

// A spectating under way within one `talk`: "*spec" seen, the explanation
// and a log line may follow.
struct PendingSpectate {
    Lane* lane;
    uint16_t ident;
    std::string text;
};

struct Failure {
    std::string source, expected, actual;
    int line = 0;
    uint64_t atMs = 0;
};

struct Recording {
    std::ofstream page;
    std::filesystem::path pagePath;
    ReportHeading heading;
    uint64_t columnMs = FirstColumnMs;
    std::deque<BotLanes> bots;
    std::vector<ConnectRow> connects;
    Rows messages, spectated, warnings, commands, roster, sweepRows;
    uint64_t spectateCount = 0, warningCount = 0, dryRunCount = 0, saveCount = 0;
    std::optional<Failure> failure;

    // The event being answered.
    BotLanes* talkBot = nullptr;
    uint32_t talkCode = 0;
    Lane* talkPlayer = nullptr;
    std::string talkCommand;
    uint64_t talkAtMs = 0;
    std::vector<std::string> replies;
    uint64_t answers = 0;
    std::vector<PendingSpectate> specs;
};

// Columns wide enough that `atMs` falls inside the axis.
void reach(Recording& r, uint64_t atMs);
uint32_t columnOf(const Recording& r, uint64_t atMs);
// Sets `bit` in the lane's columns from `fromMs` to `toMs`.
void paint(const Recording& r, Lane& lane, uint64_t fromMs, uint64_t toMs, uint8_t bit);

// "&", "<", ">", quotes made safe for HTML text and attributes.
std::string html(const std::string& text);

}  // namespace hostsim
