/*
 * Defines the command table and the help facts derived from it. Commands pairs each word with its
 * run function, topic line, lowest level and overview line, and the handler and help listing walk
 * it in this order. overviewLowest and lowestWithHelp scan it on each call for the lowest level
 * that reaches a listing line or any topic. isCommand and isTopic compare a CommandRecord's word
 * or parameter text against a literal.
 */
#include "commands/command_table.h"

#include "commands/command_runs.h"
#include "idlewarden/module_facts.h"
#include "kit/text.h"

namespace idlewarden {

namespace {
// In the order the handler tests a word and the help tests a topic.
const CommandEntry Commands[] = {
    {"afktime", runAfkTime,
     "Command !afktime #: Change the time limit that a player has before they are considered AFK", BotSysopLevel,
     OverviewLine::SysopFirst},
    {"addexempt", runAddExempt,
     "Command !addexempt <PlayerName>: Add a player's name to the list of players that are not checked for AFK",
     BotSysopLevel, OverviewLine::SysopSecond},
    {"delexempt", runDelExempt,
     "Command !delexempt <PlayerName>: Deleted a players's name from the list of exempt players", BotSysopLevel,
     OverviewLine::SysopSecond},
    {"listexempt", runListExempt,
     "Command !listexempt: List the names of the players that are exempt from AFK checking", BotSysopLevel,
     OverviewLine::SysopFirst},
    {SaveCommandWord, runSaveSettings, "Command !afksavesetts: Save all of the settings of the bot into its file!",
     BotSysopLevel, OverviewLine::SysopFirst},
    {"afkstatus", runAfkStatus, "Command !afkstatus [on/off]: Turn on or off the AFK checking status", BotModLevel,
     OverviewLine::Mod},
    {"about", runAbout, nullptr, EveryoneLevel, OverviewLine::None},
    {"version", runAbout, nullptr, EveryoneLevel, OverviewLine::None},
};

// Sysop lines are sent first, then the Mod line.
const OverviewLine Overviews[] = {OverviewLine::SysopFirst, OverviewLine::SysopSecond, OverviewLine::Mod};
}  // namespace

std::span<const CommandEntry> commandTable() { return Commands; }

std::span<const OverviewLine> overviewLines() { return Overviews; }

const char* overviewText(OverviewLine line) {
    switch (line) {
        case OverviewLine::SysopFirst: return "Bot-Sysop Commands: !afktime <#> !listexempt !afksavesetts";
        case OverviewLine::SysopSecond: return "Bot-Sysop Commands: !addexempt <Player> !delexempt <Player>";
        case OverviewLine::Mod: return "Bot-Mod Commands: !afkstatus [on/off]";
        case OverviewLine::None: break;
    }
    // None has no listing text.
    return nullptr;
}

int32_t overviewLowest(OverviewLine line) {
    // Starts above every valid level and keeps the smallest lowest found: SysopSecond gives 4 from
    // addexempt and delexempt, Mod gives 2.
    int32_t lowest = HighestLevel + 1;
    for (const CommandEntry& c : Commands) {
        if (c.overview == line && c.lowest < lowest) lowest = c.lowest;
    }
    return lowest;
}

int32_t lowestWithHelp() {
    // about and version have no topic line, so the result is 2, from afkstatus.
    int32_t lowest = HighestLevel + 1;
    for (const CommandEntry& c : Commands) {
        if (c.topicLine != nullptr && c.lowest < lowest) lowest = c.lowest;
    }
    return lowest;
}

bool isCommand(const CommandRecord& command, const char* literal) {
    const char* name = command.name;
    for (uint32_t i = 0;; ++i) {
        // Bytes are compared before the end test, so the loop stops at the first difference or at
        // a shared terminator; a name longer or shorter than the literal differs at some byte and
        // fails.
        if (name[i] != literal[i]) return false;
        if (name[i] == '\0') return true;
    }
}

bool isTopic(const CommandRecord& command, const char* literal) {
    const char* params = command.params;
    for (uint32_t i = 0;; ++i) {
        // Only the parameter is lowered, so "AfkTime" matches "afktime", while a literal with
        // capitals never matches; extra text such as "afktime x" fails at the blank.
        if (literal[i] != toLowerAscii(params[i])) return false;
        if (literal[i] == '\0') return true;
    }
}

}  // namespace idlewarden
