#include <new>

#include "host/bot_instance.h"
#include "kit/text_string.h"
#include "platform/platform.h"

namespace idlewarden {

namespace {
const char* const SpecCommand = "*spec";
const char* const ExplanationHead = "You have been spectated becuase you have not fired a weapon for the past ";
const char* const ExplanationTail = " mins and are believed to be away from your keyboard!";
const char* const WarningHead = "You will be spectated in ";
const char* const WarningTail = " mins unless you fire a weapon.";
// The host log lines of the operator rules, by notice: head, NAME, middle,
// M, tail, L, ")".
const char* const SpectatedHead = "Idlewarden: spectated ";
const char* const WouldSpectateHead = "Idlewarden: would spectate ";
const char* const WouldWarnHead = "Idlewarden: would warn ";
const char* const IdleMiddle = " after ";
const char* const IdleTail = " mins without firing (limit ";
constexpr uint16_t SweepPeriod = 60;  // counted ticks between sweeps

// "HEAD NAME after M mins without firing (limit L)", the name's control
// bytes escaped so that it cannot start a log line of its own.
bool composeIdleLine(const char* head, const char* name, uint32_t idleMinutes, uint16_t limit, String& line) {
    return line.assign(head) && appendEscaped(line, name) && line.append(IdleMiddle) &&
           line.append(static_cast<int32_t>(idleMinutes)) && line.append(IdleTail) &&
           line.append(static_cast<int32_t>(limit)) && line.append(")");
}
}  // namespace

void BotInstance::onTick() {
    if (!enabled) return;
    --tickCounter;
    if (tickCounter % SweepPeriod != 0) return;
    if (watchTable.nodeCount == 0) return;
    // A limit of 0 means none is set: nobody is idle against it.
    if (afkTime == 0) return;
    sweep();
}

bool BotInstance::enoughInShips(uint32_t wanted) const {
    uint32_t flying = 0;
    for (const HostPlayerNode* node = roster == nullptr ? nullptr : roster->first; node != nullptr && flying < wanted;
         node = node->next) {
        if (node->item->ship != SpectatorShip) ++flying;
    }
    return flying >= wanted;
}

void BotInstance::sweep() {
    // Too few pilots: nobody is warned or spectated; idle times go on.
    if (rules.on(Rule::MinPlayers) && !enoughInShips(rules[Rule::MinPlayers])) return;
    collectNotices(platform::tickCount());
    // A sweep re-entered while one is sending leaves its notices to it.
    if (sweeping) return;
    sweeping = true;
    sendNotices();
    sweeping = false;
}

void BotInstance::collectNotices(uint32_t now) {
    const uint32_t threshold = static_cast<uint32_t>(afkTime) * 60u;
    const uint16_t warnTime = rules[Rule::WarnTime];
    const uint32_t warnAt = warnTime != 0 && warnTime < afkTime ? threshold - warnTime * 60u : threshold;
    const int32_t sparedFrom = rules[Rule::ExemptLevel];
    const bool dryRun = rules.on(Rule::DryRun);
    // Every idle entry leaves the table first, in table order, before the
    // host is called at all: a host that re-enters `talk` from its callback
    // may change the table while the messages go out. Moving a node
    // allocates nothing; a warning or a dry run's log line takes a copy of
    // the entry, which stays, and is skipped when it cannot be had.
    WatchTable::Node* node = watchTable.firstNode;
    while (node != nullptr) {
        WatchTable::Node* next = node->nextNode;
        WatchEntry& entry = *node->item;
        const uint32_t elapsed = (now - entry.lastActive) / 1000u;  // modulo 2^32
        if (elapsed >= warnAt && (sparedFrom == 0 || entry.player->access < sparedFrom)) {
            const bool due = elapsed >= threshold;
            const uint8_t told = due ? WatchEntry::Reported : WatchEntry::Warned;
            if (due && !dryRun) {
                entry.lastActive = elapsed;  // leaving the table: what it keeps is the idle time
                notices.appendNode(watchTable.unlink(node));
            } else if ((entry.told & told) == 0) {
                const auto notice = due ? WatchEntry::WouldSpectate : dryRun ? WatchEntry::WouldWarn : WatchEntry::Warn;
                auto* copy = new (std::nothrow) WatchEntry{entry.player, elapsed, 0, notice};
                if (copy != nullptr && notices.append(copy)) entry.told |= told;
            }
        }
        node = next;
    }
}

void BotInstance::sendNotices() {
    // A notice's record is valid: its departure would have removed it.
    while (notices.firstNode != nullptr) {
        const WatchEntry notice = *notices.firstNode->item;
        const Addressee to(*this, notice.player);
        if (notice.notice == WatchEntry::Spectate && !rules.on(Rule::LogSpectated)) {
            notices.remove(notices.firstNode);
            spectate(to);
            continue;
        }
        // Composed afresh per player (a sweep that finds nobody idle
        // allocates nothing), before anything is sent: the name is read
        // while the record is surely valid. Skipped whole if memory is short.
        const uint32_t idleSeconds = notice.lastActive;
        String line;
        bool composed = false;
        if (notice.notice == WatchEntry::Warn) {
            // The whole minutes left, rounded up, at least 1.
            const uint32_t limit = static_cast<uint32_t>(afkTime) * 60u;
            const uint32_t left = limit > idleSeconds ? (limit - idleSeconds + 59u) / 60u : 1u;
            composed = line.assign(WarningHead) && line.append(static_cast<int32_t>(left)) && line.append(WarningTail);
        } else {
            const char* head = notice.notice == WatchEntry::Spectate        ? SpectatedHead
                               : notice.notice == WatchEntry::WouldSpectate ? WouldSpectateHead
                                                                            : WouldWarnHead;
            composed = composeIdleLine(head, notice.player->name, idleSeconds / 60u, afkTime, line);
        }
        notices.remove(notices.firstNode);
        if (notice.notice == WatchEntry::Spectate) {
            spectate(to);
            // Logged only when the player was there for all of it.
            if (composed && to.player != nullptr) hostLog(line.c_str());
        } else if (composed && notice.notice == WatchEntry::Warn) {
            sendPrivate(to, line.c_str());
        } else if (composed) {
            hostLog(line.c_str());
        }
    }
}

void BotInstance::spectate(const Addressee& to) {
    sendPrivate(to, SpecCommand);
    sendPrivate(to, SpecCommand);
    String explanation;
    if (explanation.assign(ExplanationHead) && explanation.append(static_cast<int32_t>(afkTime)) &&
        explanation.append(ExplanationTail)) {
        sendPrivate(to, explanation.c_str());
    }
}

}  // namespace idlewarden
