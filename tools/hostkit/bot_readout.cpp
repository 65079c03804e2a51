/*
 * Reads a module's settings back by acting as its host. ReadoutBot connects bot 1 with a
 * one-player roster and issues operator commands through `talk`, while hostCallback gathers
 * private chat texts into `replies` and log texts into `logLines`. Both vectors live at file
 * scope, so only one readout runs at a time. readBot checks the connect's log lines first, then
 * parses three command answers, failing on any answer outside the module's forms.
 */
#include "hostkit/bot_readout.h"

#include <utility>

#include "hostkit/events.h"
#include "hostkit/host_records.h"
#include "hostkit/wire.h"
#include "idlewarden/protocol.h"
#include "idlewarden/status_replies.h"

namespace hostkit {

namespace {

// The private messages that the module sent during one call of `talk`, and
// its log lines.
std::vector<std::string> replies;
std::vector<std::string> logLines;

void hostCallback(BotEvent& event) {
    if (event.code == wire::SendChat && event.p[3] != 0)
        replies.emplace_back(reinterpret_cast<const char*>(event.p[3]));
    if (event.code == wire::HostLog && event.p[0] != 0)
        logLines.emplace_back(reinterpret_cast<const char*>(event.p[0]));
}

// A level-12 operator and the one bot, driven through `talk`.
struct ReadoutBot {
    TalkFunction talk;
    PlayerRecord op{};
    HostPlayerNode node{};
    HostPlayerList roster{};

    // The Connect carries the address of this object's `roster`, whose one node points at `op`, so
    // the roster lists exactly that player.
    explicit ReadoutBot(TalkFunction entry) : talk(entry) {
        fillRecord(op, 1, 12, "Checker", wire::SpectatorShip);
        node.item = &op;
        roster.first = &node;
        BotEvent e = connectEvent(1, CurrentVersion, &hostCallback, &roster);
        logLines.clear();
        talk(e);
        BotEvent reset = event(1, wire::RosterReset);
        talk(reset);
    }

    std::vector<std::string> command(const char* name) {
        CommandRecord record = commandRecord(name, "");
        BotEvent e = event(1, wire::CommandIssued, word(&op), word(&record));
        // Each command starts with no replies, and the vector moved out below is cleared again by
        // the next command.
        replies.clear();
        talk(e);
        return std::move(replies);
    }
};

bool startsWith(const std::string& text, const std::string& head) { return text.compare(0, head.size(), head) == 0; }

// Accepts the head followed by TimeLimitNotSet (0 minutes), or by 1 to 5 digits and the tail; five
// digits at most keeps stoul from overflowing. For the digits 70000, `minutes` becomes 4464 (70000
// mod 65536), yet the result is false. The digits 0 also give false.
bool readLimit(const std::string& answer, uint16_t& minutes) {
    const std::string head = idlewarden::TimeLimitHead, tail = idlewarden::MinutesTail;
    if (!startsWith(answer, head)) return false;
    const std::string value = answer.substr(head.size());
    minutes = 0;
    if (value == idlewarden::TimeLimitNotSet) return true;
    if (value.size() <= tail.size() || value.compare(value.size() - tail.size(), tail.size(), tail) != 0) return false;
    const std::string digits = value.substr(0, value.size() - tail.size());
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const unsigned long number = std::stoul(digits);
    minutes = static_cast<uint16_t>(number);
    return number > 0 && number <= 0xFFFF;
}

// The listing: three header lines, "| Player: NAME" padded to 30 and a bar
// for each name, a closing frame line.
bool readNames(const std::vector<std::string>& list, std::vector<std::string>& names) {
    if (list.size() == 1 && list[0] == idlewarden::NoneExemptReply) return true;
    const std::string player = idlewarden::ExemptNameHead;
    if (list.size() < 4) return false;
    for (size_t i = 3; i + 1 < list.size(); ++i) {
        const std::string& line = list[i];
        if (!startsWith(line, player) || line.back() != '|') return false;
        std::string name = line.substr(player.size(), line.size() - player.size() - 1);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        names.push_back(name);
    }
    return true;
}

// The rules line, if the connect wrote one right after its first line.
bool readRules(std::string& rules) {
    const std::string head = idlewarden::RulesLogHead;
    // Exactly one line means no rules line: the result is true and `rules` stays empty. A third
    // line, or a rules head with nothing after it, fails.
    if (logLines.empty() || logLines[0] != idlewarden::ConnectedLog) return false;
    if (logLines.size() == 1) return true;
    if (logLines.size() != 2 || !startsWith(logLines[1], head) || logLines[1].size() == head.size()) return false;
    rules = logLines[1].substr(head.size());
    return true;
}

}  // namespace

bool readBot(TalkFunction talk, BotReadout& state) {
    // Fields from an earlier readout are dropped; on a false return, the fields filled before the
    // failing step stay set.
    state = BotReadout{};
    ReadoutBot session(talk);
    // This is read before any command, since commands add their own log lines.
    if (!readRules(state.rules)) return false;
    const std::vector<std::string> status = session.command("afkstatus");
    if (status.size() != 1) return false;
    if (status[0] == idlewarden::StatusOnReply) {
        state.checking = true;
    } else if (status[0] != idlewarden::StatusOffReply) {
        return false;
    }
    const std::vector<std::string> limit = session.command("afktime");
    // The && order means !listexempt is asked only when the !afktime answer parsed.
    return limit.size() == 1 && readLimit(limit[0], state.minutes) &&
           readNames(session.command("listexempt"), state.names);
}

}  // namespace hostkit
