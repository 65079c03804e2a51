/*
 * Runs one bot's side of the host protocol. dispatch routes each incoming event by code to its
 * handler, and postToHost stamps outgoing log and chat events with the bot's handle and passes
 * them to the host callback. onConnect stores the callback and roster, checks the host's version,
 * and then either refuses, which sets disabled so dispatch drops later events, or logs, loads
 * settings and logs the rules. Addressee objects form a stack through addressees, so refuse can
 * null the player of every operation under way; sendPrivate through such an Addressee then sends
 * nothing.
 */
#include "host/bot_instance.h"

namespace idlewarden {

namespace {
const char* const LogOutOfDate = "DLL plugin cannot connect.  This plugin is out of date.";
const char* const LogHostTooOld = "DLL plugin cannot connect.  This plugin requires the latest version of Quorvane.";
const char* const LogConnected = ConnectedLog;
const char* const LogDisconnected = "DLL plugin disconnected.";

PlayerRecord* playerIn(uintptr_t word) { return reinterpret_cast<PlayerRecord*>(word); }
}  // namespace

BotInstance::~BotInstance() {
    exemptList.clear();
    watchTable.clear();
}

void BotInstance::dispatch(const BotEvent& event) {
    // Once refused, every event is dropped, a later Connect included.
    if (disabled) return;
    if (event.code > HighestCode) return;
    switch (event.code) {
        case Connect: onConnect(event); break;
        case Disconnect: onDisconnect(); break;
        case Tick: onTick(); break;
        case RosterReset: onRosterReset(); break;
        case PlayerArrived: onPlayerArrived(playerIn(event.p[0])); break;
        case ShipChanged: onShipChanged(playerIn(event.p[0]), static_cast<uint16_t>(event.p[1] & 0xFFFFu)); break;
        case PlayerSpectated: onPlayerSpectated(playerIn(event.p[0])); break;
        case PlayerLeft: onPlayerLeft(playerIn(event.p[0])); break;
        case CommandIssued:
            handleCommand(playerIn(event.p[0]), reinterpret_cast<const CommandRecord*>(event.p[1]));
            break;
        case HelpRequested: handleHelp(playerIn(event.p[0]), reinterpret_cast<const CommandRecord*>(event.p[1])); break;
        case WeaponFired: onWeaponFired(playerIn(event.p[0])); break;
        default: break;
    }
}

void BotInstance::onConnect(const BotEvent& event) {
    // Stored before the version test, so that a refusal reaches the new log.
    callback = reinterpret_cast<HostCallback>(event.p[1]);
    roster = reinterpret_cast<HostPlayerList*>(event.p[2]);
    // The low 32 bits carry the major above the minor: 0x00020005 gives major 2, minor 5.
    const uint32_t version = static_cast<uint32_t>(event.p[0] & 0xFFFFFFFFu);
    const uint16_t major = static_cast<uint16_t>(version >> 16);
    const uint16_t minor = static_cast<uint16_t>(version & 0xFFFFu);
    // A host major above the required one means this module is out of date; a lower major, or a
    // lower minor, means the host is too old.
    if (major > RequiredMajor) {
        hostLog(LogOutOfDate);
        refuse();
        return;
    }
    if (major < RequiredMajor || minor < MinimumMinor) {
        hostLog(LogHostTooOld);
        refuse();
        return;
    }
    hostLog(LogConnected);
    loadSettings();
    logRules();
}

void BotInstance::refuse() {
    disabled = true;
    // Nothing is read again; an operation that this refusal interrupted
    // (a re-entered Connect) stops sending.
    notices.clear();
    // Walks from the innermost Addressee outward through outer.
    for (Addressee* a = addressees; a != nullptr; a = a->outer) a->player = nullptr;
}

void BotInstance::onDisconnect() { hostLog(LogDisconnected); }

void BotInstance::postToHost(BotEvent& event) {
    // `disabled` can be set here only by a Connect re-entered from an
    // earlier call of this operation.
    if (callback == nullptr || handle == 0 || disabled) return;
    event.handle = handle;
    callback(event);
}

void BotInstance::hostLog(const char* text) {
    BotEvent event = makeLogEvent(text);
    postToHost(event);
}

void BotInstance::sendPrivate(const PlayerRecord* player, const char* text) {
    // Reads player->ident at the call, unlike the Addressee overload, which uses the ident copied
    // when the Addressee was made.
    BotEvent event = makeChatEvent(PrivateChat, 0, player->ident, text);
    postToHost(event);
}

void BotInstance::sendPrivate(const Addressee& to, const char* text) {
    if (to.player == nullptr) return;
    BotEvent event = makeChatEvent(PrivateChat, 0, to.ident, text);
    postToHost(event);
}

Addressee::Addressee(BotInstance& owner, const PlayerRecord* to)
    : bot(&owner), player(to), ident(to->ident), outer(owner.addressees) {
    owner.addressees = this;
}

Addressee::~Addressee() { bot->addressees = outer; }

}  // namespace idlewarden
