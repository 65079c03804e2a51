/*
 * Records each event the module hands to the host callback into the AnswerLog made most recently,
 * copying its handle, code, six words and any outgoing text at call time. Tests drain the record
 * with take or takeLines, which empty it. The module path is made absolute once, during static
 * initialization.
 */
#include "fake_host.h"

#include <cstring>
#include <filesystem>

#include "hostkit/outgoing.h"

namespace test {

namespace {
// Set by each AnswerLog's constructor and cleared only by that same log's destructor; while it is
// null, events are dropped.
AnswerLog* current = nullptr;

const std::string builtModulePath = std::filesystem::absolute(IDLEWARDEN_MODULE_PATH).string();

void record(BotEvent& e) {
    if (current == nullptr) return;
    Sent s{};
    s.handle = e.handle;
    s.code = e.code;
    std::memcpy(s.p, e.p, sizeof s.p);
    // The text is copied during the call, as Sent promises.
    if (const char* text = hostkit::outgoingText(e)) s.text = text;
    current->events.push_back(s);
}
}  // namespace

AnswerLog::AnswerLog() { current = this; }
AnswerLog::~AnswerLog() {
    if (current == this) current = nullptr;
}
HostCallback AnswerLog::callback() { return &record; }

std::vector<Sent> AnswerLog::take() {
    std::vector<Sent> out;
    // Swapping leaves events empty, so each event comes out of one take only.
    out.swap(events);
    return out;
}

std::vector<std::string> AnswerLog::takeLines() {
    std::vector<std::string> lines;
    for (const Sent& s : take()) {
        if (s.isLog()) {
            lines.push_back("log: " + s.text);
        } else {
            // Other events are keyed by p[2], the receiving ident, for example "4: text".
            lines.push_back(std::to_string(s.p[2]) + ": " + s.text);
        }
    }
    return lines;
}

std::vector<std::string> spectated(uint16_t ident, uint16_t minutes) {
    const std::string to = std::to_string(ident) + ": ";
    return {to + "*spec", to + "*spec",
            to + "You have been spectated becuase you have not fired a weapon for the past " + std::to_string(minutes) +
                " mins and are believed to be away from your keyboard!"};
}

Command::Command(std::string commandName, std::string parameter)
    : name(std::move(commandName)), params(std::move(parameter)) {}

CommandRecord* Command::get() {
    record = hostkit::commandRecord(name.c_str(), params.c_str());
    return &record;
}

const std::string& builtModule() { return builtModulePath; }

}  // namespace test
