/*
 * Writes each bot event the host sends as scenario statements, so that replaying them gives the
 * module the same events and roster. A ModelBot holds the replay's roster in two parallel arrays,
 * the host records and what the replay knows of each, and every writer updates it as it writes.
 * Before a statement names a player, ensure and syncRecord add unknown players with player lines
 * and fix a changed access or ship with set lines. afterEvent removes a departed player, and
 * writeSettingsFile writes the settings file as file, remove or mkdir statements.
 */
#include "event_writer.h"

#include <cstring>

#include "scenario_text.h"
#include "trace_platform.h"

namespace trace {

namespace {
// Returned by find and ensure for a missing player or a failed write; no roster index reaches it.
constexpr uint32_t NotFound = UINT32_MAX;

// Players are matched by their host record's address, not by ident or name.
uint32_t find(const ModelBot& bot, const PlayerRecord* record) {
    for (uint32_t i = 0; i < bot.records.size; ++i) {
        if (bot.records[i] == record) return i;
    }
    return NotFound;
}

uint32_t hashOf(const char* name) {
    // 32-bit FNV-1a, so that add can skip strcmp for most pairs of names.
    uint32_t h = 2166136261u;
    for (const char* p = name; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
    return h;
}

// The replay's roster gets `record` at its end (the host's record is valid
// now). False when memory ran out.
bool add(ModelBot& bot, const PlayerRecord* record) {
    // The trailing {} zeroes the name, so the copy below, cut at sizeof m.name - 1 bytes, stays
    // NUL-ended.
    ModelPlayer m{record->ident, record->access, record->ship, false, hashOf(record->name), {}};
    for (size_t i = 0; i + 1 < sizeof m.name && record->name[i] != '\0'; ++i) m.name[i] = record->name[i];
    for (uint32_t i = 0; i < bot.players.size; ++i) {
        ModelPlayer& other = bot.players[i];
        // Both players are marked and the mark is never cleared, so a shared name keeps using
        // #IDENT after the other player leaves.
        if (other.nameHash == m.nameHash && std::strcmp(other.name, m.name) == 0) other.shared = m.shared = true;
    }
    if (!bot.records.push(record)) return false;
    if (bot.players.push(m)) return true;
    // Undo the record push so the two arrays keep one length and one index.
    --bot.records.size;
    return false;
}

void remove(ModelBot& bot, uint32_t at) {
    bot.records.erase(at);
    bot.players.erase(at);
}

// The player as statements name it: the name, or #IDENT when another player
// of the bot has had the same name.
bool appendPlayer(TextBuffer& to, const ModelPlayer& m) {
    // Example: a shared player with ident 12 is written as "#12"; otherwise the name, quoted by
    // appendWord when needed.
    if (m.shared) return to.append('#') && to.appendNumber(m.ident);
    return appendWord(to, m.name);
}

bool appendFields(TextBuffer& to, const PlayerRecord* record) {
    // Example: access -1 and ship 3 give " access -1 ship 3".
    return to.append(" access ") && to.appendSigned(record->access) && to.append(" ship ") &&
           to.appendNumber(record->ship);
}

bool appendPlayerLine(TextBuffer& to, const PlayerRecord* record) {
    // Example: "7 Bob access -1 ship 3" plus LF; the same line serves player, arrive and the reset
    // here-document.
    return to.appendNumber(record->ident) && to.append(' ') && appendWord(to, record->name) &&
           appendFields(to, record) && to.append('\n');
}

// A player the replay does not know yet joins its roster silently. Returns
// where the player is, or NotFound when memory ran out.
uint32_t ensure(ModelBot& bot, const PlayerRecord* record, TextBuffer& to) {
    const uint32_t at = find(bot, record);
    if (at != NotFound) return at;
    // The new player goes at the end of both arrays, so its index is size - 1.
    const bool ok = to.append("player ") && appendPlayerLine(to, record) && add(bot, record);
    return ok ? bot.players.size - 1 : NotFound;
}

// The record's access and ship as the host has them now.
bool syncRecord(ModelBot& bot, uint32_t at, TextBuffer& to) {
    ModelPlayer& m = bot.players[at];
    const PlayerRecord* r = bot.records[at];
    // Nothing is written when both fields already match.
    if (r->access == m.access && r->ship == m.ship) return true;
    bool ok = to.append("set ") && appendPlayer(to, m);
    // Only differing fields are named: ship 2 to 5 with the same access writes "set Bob ship 5".
    if (r->access != m.access) ok = ok && to.append(" access ") && to.appendSigned(r->access);
    if (r->ship != m.ship) ok = ok && to.append(" ship ") && to.appendNumber(r->ship);
    // The model takes the host's values, so the next comparison starts from what the replay now
    // holds.
    m.access = r->access;
    m.ship = r->ship;
    return ok && to.append('\n');
}

// The host's roster as the replay's: players who joined it silently are
// added, records changed without an event are set. A roster that still
// differs (a player taken off it, or another order, without an event) is
// said in a comment: no statement can make it so.
}  // namespace

bool syncRoster(ModelBot& bot, TextBuffer& to) {
    // With no roster pointer from connect there is nothing to compare.
    if (bot.roster == nullptr) return true;
    bool ok = true;
    // First pass: walk the host's list in order, adding and setting, and stop at the first failed
    // write.
    for (const HostPlayerNode* n = bot.roster->first; n != nullptr && ok; n = n->next) {
        const uint32_t at = ensure(bot, n->item, to);
        ok = at != NotFound && syncRecord(bot, at, to);
    }
    uint32_t i = 0;
    bool same = true;
    // Second pass: the model must hold the host's records in the same places. Example: host A, C
    // against model A, B, C fails at the second place, so only the comment is written.
    for (const HostPlayerNode* n = bot.roster->first; n != nullptr && same; n = n->next, ++i) {
        same = i < bot.records.size && bot.records[i] == n->item;
    }
    // i counts the host's players; matching every place with the same count means no difference.
    if (same && i == bot.players.size) return ok;
    return ok && to.append("# the host's roster differs from the replay's in order or departures\n");
}

bool rosterChanged(const ModelBot& bot) {
    if (bot.roster == nullptr) return false;
    // In step with the replay's roster, the common case: one walk.
    uint32_t i = 0;
    bool changed = false;
    for (const HostPlayerNode* n = bot.roster->first; n != nullptr && !changed; n = n->next, ++i) {
        // The first mismatch of place leaves the rest to the second walk.
        if (i >= bot.records.size || bot.records[i] != n->item) break;
        changed = n->item->access != bot.players[i].access || n->item->ship != bot.players[i].ship;
    }
    if (changed) return true;
    // Out of step (a silent departure or order): each record by its own.
    for (const HostPlayerNode* n = bot.roster->first; n != nullptr; n = n->next) {
        const uint32_t at = find(bot, n->item);
        // A host record the model lacks, or whose access or ship differs, is a change; model
        // players the host no longer lists do not count.
        if (at == NotFound || n->item->access != bot.players[at].access || n->item->ship != bot.players[at].ship)
            return true;
    }
    return false;
}

namespace {

bool writeReset(ModelBot& bot, TextBuffer& to) {
    // With no roster, the replay's reset lists no players.
    if (bot.roster == nullptr) return to.append("reset\n");
    // The model is emptied and refilled in the host's order, the same order the reset statement
    // lists.
    bot.records.size = bot.players.size = 0;
    bool ok = to.append("reset with <<END\n");
    for (const HostPlayerNode* n = bot.roster->first; n != nullptr && ok; n = n->next) {
        ok = appendPlayerLine(to, n->item) && add(bot, n->item);
    }
    return ok && to.append("END\n");
}

bool writeConnect(ModelBot& bot, const BotEvent& event, TextBuffer& to) {
    // p[2] is kept as the roster for later syncs; zero leaves it null.
    bot.roster = reinterpret_cast<const HostPlayerList*>(event.p[2]);
    // p[0] holds two 16-bit halves: 0x00020005 is written as 2.5.
    const auto version = static_cast<uint32_t>(event.p[0]);
    bool ok =
        to.append("connect ") && to.appendNumber(version >> 16) && to.append('.') && to.appendNumber(version & 0xFFFF);
    if (event.p[1] == 0) ok = ok && to.append(" nocallback");
    if (event.p[2] == 0) ok = ok && to.append(" noroster");
    // Every connect is written with noreset.
    return ok && to.append(" noreset\n");
}

// Any event, as numbers; words after the last non-zero one are left out.
bool writeRaw(const BotEvent& event, TextBuffer& to) {
    // Example: p = 5, 0, 7, 0, 0, 0 gives "event CODE 5 0 7"; all zeros give "event CODE".
    int words = 6;
    while (words > 0 && event.p[words - 1] == 0) --words;
    bool ok = to.append("event ") && to.appendNumber(event.code);
    for (int i = 0; i < words && ok; ++i) ok = to.append(' ') && to.appendNumber(event.p[i]);
    return ok && to.append('\n');
}

bool isWord(const char* text) {
    // A command name must be one word with no blanks or control bytes to follow ! in a type line.
    if (text[0] == '\0' || !isLineText(text)) return false;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == ' ' || *p == '\t') return false;
    }
    return true;
}

bool writeCommand(ModelBot& bot, const BotEvent& event, TextBuffer& to) {
    // The roster is synced first, so ensure below adds only a player the host's roster does not
    // hold.
    bool ok = syncRoster(bot, to);
    const auto* player = reinterpret_cast<const PlayerRecord*>(event.p[0]);
    const auto* command = reinterpret_cast<const CommandRecord*>(event.p[1]);
    uint32_t at = NotFound;
    if (ok && player != nullptr) {
        at = ensure(bot, player, to);
        ok = at != NotFound && syncRecord(bot, at, to);
    }
    if (!ok) return false;
    const bool help = event.code == HelpRequested;
    // The typed form needs a player, a command, printable params and, for type, a one-word name.
    if (player != nullptr && command != nullptr && isLineText(command->params) && (help || isWord(command->name))) {
        ok = to.append(help ? "help " : "type ") && appendPlayer(to, bot.players[at]);
        if (!help) ok = ok && to.append(" !") && to.append(command->name);
        // Empty params add nothing, so "type Bob !save" has no trailing blank.
        if (command->params[0] != '\0') ok = ok && to.append(' ') && to.append(command->params);
        return ok && to.append('\n');
    }
    // The typed form cannot hold it: the event with a command record that
    // is split like a typed line.
    ok = to.append("event ") && to.appendNumber(event.code) && to.append(' ');
    // A null player is written as 0, any other as @ and the player's word.
    ok = ok && (player == nullptr ? to.append('0') : to.append('@') && appendPlayer(to, bot.players[at]));
    if (command == nullptr) return ok && to.append(" 0\n");
    ok = ok && to.append(' ');
    // Name, blank and params are joined and NUL-ended so appendWord reads them as one string,
    // quoting it when it cannot stand bare.
    TextBuffer line;
    ok = ok && line.append(help ? "help" : command->name) && line.append(' ') && line.append(command->params) &&
         line.append('\0');
    return ok && appendWord(to, line.data) && to.append('\n');
}

// PlayerArrived, ShipChanged, PlayerSpectated, PlayerLeft, WeaponFired.
bool writePlayerEvent(ModelBot& bot, const BotEvent& event, TextBuffer& to) {
    const auto* player = reinterpret_cast<const PlayerRecord*>(event.p[0]);
    // Without a player record no statement can name one, so only a comment is written.
    if (player == nullptr)
        return to.append("# the host sent event ") && to.appendNumber(event.code) &&
               to.append(" without a player; not played again\n");
    // An unknown arriving player gets an arrive line; a known one falls through like any other
    // event.
    if (event.code == PlayerArrived && find(bot, player) == NotFound) {
        return to.append("arrive ") && appendPlayerLine(to, player) && add(bot, player);
    }
    const uint32_t at = ensure(bot, player, to);
    if (at == NotFound) return false;
    ModelPlayer& m = bot.players[at];
    bool ok = true;
    // The short spectate form is used only when it alone explains the change: the host moved to
    // SpectatorShip from another ship and access is unchanged.
    if (event.code == PlayerSpectated && player->ship == SpectatorShip && m.ship != SpectatorShip &&
        player->access == m.access) {
        m.ship = SpectatorShip;
        return ok && to.append("spectate ") && appendPlayer(to, m) && to.append('\n');
    }
    // Likewise for ship: the event's old ship (p[1]) matches the model, the new ship differs and
    // is not SpectatorShip, and access is unchanged.
    if (event.code == ShipChanged && event.p[1] == m.ship && player->ship != m.ship && player->ship != SpectatorShip &&
        player->access == m.access) {
        m.ship = player->ship;
        return ok && to.append("ship ") && appendPlayer(to, m) && to.append(' ') && to.appendNumber(player->ship) &&
               to.append('\n');
    }
    // Any other case first sets the record to the host's values, then writes the statement.
    ok = ok && syncRecord(bot, at, to);
    if (event.code == PlayerLeft) return ok && to.append("leave ") && appendPlayer(to, m) && to.append('\n');
    if (event.code == WeaponFired) return ok && to.append("fire ") && appendPlayer(to, m) && to.append('\n');
    // Fallback: the raw event naming the player as @word; ShipChanged keeps its p[1].
    ok = ok && to.append("event ") && to.appendNumber(event.code) && to.append(" @") && appendPlayer(to, m);
    if (event.code == ShipChanged) ok = ok && to.append(' ') && to.appendNumber(event.p[1]);
    return ok && to.append('\n');
}
}  // namespace

bool writeEvent(ModelBot& bot, const BotEvent& event, TextBuffer& to) {
    switch (event.code) {
        case Connect: return writeConnect(bot, event, to);
        case Disconnect: return to.append("disconnect\n");
        case RosterReset: return writeReset(bot, to);
        case PlayerArrived:
        case ShipChanged:
        case PlayerSpectated:
        case PlayerLeft:
        case WeaponFired: return writePlayerEvent(bot, event, to);
        case CommandIssued:
        case HelpRequested: return writeCommand(bot, event, to);
        default: return writeRaw(event, to);
    }
}

void afterEvent(ModelBot& bot, const BotEvent& event) {
    // Only PlayerLeft changes the model here; writePlayerEvent still needed the player in order to
    // name it.
    if (event.code != PlayerLeft) return;
    const uint32_t at = find(bot, reinterpret_cast<const PlayerRecord*>(event.p[0]));
    if (at != NotFound) remove(bot, at);
}

bool usesSettingsFile(const BotEvent& event) {
    if (event.code == Connect) return true;
    // p[1] is read for every code but used as a command only for CommandIssued.
    const auto* command = reinterpret_cast<const CommandRecord*>(event.p[1]);
    return event.code == CommandIssued && command != nullptr &&
           std::strcmp(command->name, idlewarden::SaveCommandWord) == 0;
}

bool writeSettingsFile(TextBuffer& to, bool& folder) {
    TextBuffer bytes;
    // The file is read up to SettingsFileMaxSize bytes.
    const platform::FileRead read =
        platform::readFile(idlewarden::SettingsFileName, bytes, idlewarden::SettingsFileMaxSize);
    if (read == platform::FileRead::Unreadable) return to.append("# the settings file could not be read\n");
    // folder remembers across calls whether the last state written was a folder.
    const bool wasFolder = folder;
    folder = read == platform::FileRead::Folder;
    if (read == platform::FileRead::Read) {
        // Where the replay last had a folder, that folder is removed before the file block.
        return (!wasFolder || (to.append("remove ") && to.append(idlewarden::SettingsFileName) && to.append('\n'))) &&
               appendFileBlock(to, idlewarden::SettingsFileName, bytes.data, bytes.size);
    }
    // Missing, a folder, or too large: the module reads no file (and a save
    // replaces a too large one), so the replay has none.
    bool ok = to.append("remove ") && to.append(idlewarden::SettingsFileName) && to.append('\n');
    // A folder is recreated empty after the remove, so the replay's path is a folder too.
    if (folder) ok = ok && to.append("mkdir ") && to.append(idlewarden::SettingsFileName) && to.append('\n');
    return ok;
}

}  // namespace trace
