#include "commands/command_table.h"
#include "host/bot_instance.h"

namespace idlewarden {

void BotInstance::handleHelp(const PlayerRecord* player, const CommandRecord* command) {
    if (player == nullptr || command == nullptr) return;
    const Addressee to(*this, player);
    const int32_t level = player->access;
    const bool listed = level >= lowestWithHelp() && level <= HighestLevel;
    if (command->params[0] == '\0') {
        // The header alone goes to levels above the highest as well.
        if (level >= lowestWithHelp()) sendPrivate(to, HelpHeader);
        for (OverviewLine line : overviewLines()) {
            if (level >= overviewLowest(line) && level <= HighestLevel) sendPrivate(to, overviewText(line));
        }
        if (listed) sendPrivate(to, HelpClosing);
        return;
    }
    if (!listed) return;
    // One line at most (no two topics are alike), chosen before it is sent.
    for (const CommandEntry& entry : commandTable()) {
        if (entry.topicLine != nullptr && level >= entry.lowest && isTopic(*command, entry.word)) {
            return sendPrivate(to, entry.topicLine);
        }
    }
}

}  // namespace idlewarden
