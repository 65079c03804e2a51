// What each operator command does, for the command table (command_table.cpp)
// that names them. Each answers `issuer` privately through the instance;
// `parameter` is the command's text, byte for byte. None can fail: a reply
// that cannot be composed for want of memory is not sent.
#pragma once

#include "host/protocol.h"

namespace idlewarden {

struct BotInstance;

// "about", "version": the about line. The parameter is not read.
void runAbout(BotInstance& bot, const PlayerRecord* issuer, const char* parameter);
// "afkstatus": shows, or with "on"/"off" in any case switches, idle checking.
void runAfkStatus(BotInstance& bot, const PlayerRecord* issuer, const char* parameter);
// "afktime": shows the limit, or stores the low 16 bits of a whole number.
void runAfkTime(BotInstance& bot, const PlayerRecord* issuer, const char* parameter);
// "addexempt", "delexempt", "listexempt" (the exemption list) and
// "afksavesetts" (the settings file).
void runAddExempt(BotInstance& bot, const PlayerRecord* issuer, const char* parameter);
void runDelExempt(BotInstance& bot, const PlayerRecord* issuer, const char* parameter);
void runListExempt(BotInstance& bot, const PlayerRecord* issuer, const char* parameter);
void runSaveSettings(BotInstance& bot, const PlayerRecord* issuer, const char* parameter);

}  // namespace idlewarden
