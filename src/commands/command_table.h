// The module's operator commands in one table: each command's word, the
// lowest access level that may run it, what runs it, its help topic line and
// the line of the general help listing that names it. Dispatch
// (command_handler.cpp) and help (help_listing.cpp) are loops over this
// table; the operators' guide is checked against it by a test.
//
// Levels. A player's level is the `access` of the PlayerRecord. Levels below
// 0 or above HighestLevel run no command; within 0..HighestLevel a player may
// run every command whose `lowest` is at or below the level, so each band
// has the commands of the bands below it.
#pragma once

#include <cstdint>
#include <span>

#include "host/protocol.h"

namespace idlewarden {

struct BotInstance;

// The access bands, each named by its lowest level.
inline constexpr int32_t EveryoneLevel = 0;  // 0, 1: ordinary players
inline constexpr int32_t BotModLevel = 2;    // 2, 3: Bot-Mod
inline constexpr int32_t BotSysopLevel = 4;  // 4..HighestLevel: Bot-Sysop
inline constexpr int32_t HighestLevel = 12;  // above: no command at all

// The lines of the general help listing that name commands, in the order
// they are sent. A line goes to every level that may run one of the
// commands it names (up to HighestLevel).
enum class OverviewLine : uint8_t { None, SysopFirst, SysopSecond, Mod };

struct CommandEntry {
    const char* word;  // compared exactly, case and all
    // Runs the command for `issuer` with the command's parameter text; every
    // reply goes privately to `issuer`.
    void (*run)(BotInstance& bot, const PlayerRecord* issuer, const char* parameter);
    const char* topicLine;  // the help line for the topic `word`; null: no topic
    int32_t lowest;         // the lowest level that may run it
    OverviewLine overview;  // where the general listing names it
};

// Every command, in the order a command word and a help topic are tested.
// No two words are alike, so a word matches one entry at most.
std::span<const CommandEntry> commandTable();

// Every OverviewLine but None, in the order the listing sends them.
std::span<const OverviewLine> overviewLines();

// The general listing's frame and the text of each OverviewLine but None.
inline constexpr char HelpHeader[] = "-----Idlewarden-----";
inline constexpr char HelpClosing[] = "-----------------";
const char* overviewText(OverviewLine line);

// The lowest level that may run any command `line` names; HighestLevel + 1
// when it names none.
int32_t overviewLowest(OverviewLine line);

// The lowest level that has a help topic: it gets the listing's header.
int32_t lowestWithHelp();

// True when the command's word equals `literal` exactly (case matters).
bool isCommand(const CommandRecord& command, const char* literal);

// True when the command's parameter text, lowered by toLowerAscii, equals
// `literal` (which must be all small letters).
bool isTopic(const CommandRecord& command, const char* literal);

}  // namespace idlewarden
