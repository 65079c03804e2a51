/*
 * Carries out the operator commands that the command table names, and hands a typed command to one
 * of them. handleCommand drops a null player or command and any access level outside
 * 0..HighestLevel. It then walks commandTable() in order and runs the first entry whose word
 * matches exactly and whose lowest level the player reaches. Each run function that reads its
 * parameter first copies it into a String, so a copy that fails for want of memory ends the
 * command without a reply. The afktime and afkstatus commands share the instance's afkTime,
 * enabled, watchTable and notices.
 */
#include "commands/command_runs.h"
#include "commands/command_table.h"
#include "host/bot_instance.h"
#include "idlewarden/status_replies.h"
#include "kit/text.h"
#include "kit/text_string.h"

namespace idlewarden {

namespace {
const char* const AboutLine = "Dozeguard v1 by Pellucan(pellucan@idlewarden.example)";

const char* const TimeChangedHead = "AFK Time Limit Changed to ";
const char* const TimeFormat = "You must specify a number! Format- !afktime #";

const char* const AlreadyEnabled = "AFK Checking Is Already Enabled";
const char* const NeedTimeLimit = "A Bot-Sysop must set a value for !afktime before this bot can be activated!";
const char* const TurnedOn = "AFK Checking Turned ON Successfully";
const char* const TurnedOff = "AFK Checking Turned OFF Successfully";
const char* const AlreadyDisabled = "AFK Checking Is Already Disabled";
const char* const StatusFormat = "Invalid command for !afkstatus , use ON or OFF. Ex- !afkstatus on";

// `head`, the number and " Mins"; nothing when memory is short.
void replyMinutes(BotInstance& bot, const PlayerRecord* player, const char* head, uint16_t minutes) {
    String reply;
    // Each step returns false on failure and && stops at the first one, so a reply is sent only
    // when it was composed whole.
    if (reply.assign(head) && reply.append(static_cast<int32_t>(minutes)) && reply.append(MinutesTail)) {
        bot.sendPrivate(player, reply.c_str());
    }
}

}  // namespace

void runAfkTime(BotInstance& bot, const PlayerRecord* issuer, const char* parameter) {
    String text;
    if (!text.assign(parameter)) return;
    if (text.isEmpty()) {
        // A limit of 0 stands for "no limit set"; afkstatus on refuses to switch on while it
        // holds.
        if (bot.afkTime == 0) {
            String reply;
            if (reply.assign(TimeLimitHead) && reply.append(TimeLimitNotSet)) bot.sendPrivate(issuer, reply.c_str());
        } else {
            replyMinutes(bot, issuer, TimeLimitHead, bot.afkTime);
        }
        return;
    }
    if (!isNumeric(text.c_str())) {
        bot.sendPrivate(issuer, TimeFormat);
        return;
    }
    // Only the low 16 bits are kept: "70000" gives 70000 & 0xFFFF = 4464, and the reply says 4464
    // Mins.
    bot.afkTime = static_cast<uint16_t>(static_cast<uint32_t>(text.toInt()) & 0xFFFFu);
    replyMinutes(bot, issuer, TimeChangedHead, bot.afkTime);
}

void runAfkStatus(BotInstance& bot, const PlayerRecord* issuer, const char* parameter) {
    String text;
    if (!text.assign(parameter)) return;
    if (text.isEmpty()) {
        bot.sendPrivate(issuer, bot.enabled ? StatusOnReply : StatusOffReply);
    } else if (text.equalsIgnoreCase("on")) {
        if (bot.enabled) {
            bot.sendPrivate(issuer, AlreadyEnabled);
        } else if (bot.afkTime == 0) {
            bot.sendPrivate(issuer, NeedTimeLimit);
        } else {
            // The table is emptied and enabled is set before rescanRoster, so the rescan starts
            // from an empty table with checking already on.
            bot.watchTable.clear();
            bot.enabled = true;
            bot.rescanRoster();
            bot.sendPrivate(issuer, TurnedOn);
        }
    } else if (text.equalsIgnoreCase("off")) {
        if (bot.enabled) {
            bot.enabled = false;
            // Emptying the watch table drops every kept PlayerRecord pointer while checking is
            // off.
            bot.watchTable.clear();
            bot.notices.clear();  // a sweep that this command interrupted ends
            bot.sendPrivate(issuer, TurnedOff);
        } else {
            bot.sendPrivate(issuer, AlreadyDisabled);
        }
    } else {
        bot.sendPrivate(issuer, StatusFormat);
    }
}

void runAbout(BotInstance& bot, const PlayerRecord* issuer, const char*) { bot.sendPrivate(issuer, AboutLine); }

void runAddExempt(BotInstance& bot, const PlayerRecord* issuer, const char* parameter) {
    bot.addExempt(issuer, parameter);
}

void runDelExempt(BotInstance& bot, const PlayerRecord* issuer, const char* parameter) {
    bot.removeExempt(issuer, parameter);
}

void runListExempt(BotInstance& bot, const PlayerRecord* issuer, const char*) { bot.listExempt(issuer); }

void runSaveSettings(BotInstance& bot, const PlayerRecord* issuer, const char*) { bot.saveSettings(issuer); }

void BotInstance::handleCommand(const PlayerRecord* player, const CommandRecord* command) {
    if (player == nullptr || command == nullptr) return;
    const int32_t level = player->access;
    // Negative levels and levels above HighestLevel run nothing, even though a level of 13 is
    // above every entry's lowest.
    if (level < 0 || level > HighestLevel) return;
    for (const CommandEntry& entry : commandTable()) {
        // Words are unique, so at most one entry matches; a player below that entry's lowest falls
        // through with no reply, e.g. level 2 typing afktime.
        if (level >= entry.lowest && isCommand(*command, entry.word)) return entry.run(*this, player, command->params);
    }
}

}  // namespace idlewarden
