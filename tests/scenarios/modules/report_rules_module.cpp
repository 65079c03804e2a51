// A stand-in module that speaks the texts of the operator rules, for the
// report's reading of them: at Connect the rules line, and at its 60th
// Tick, as a sweep would, for each player on the roster by ship: 1 a
// warning, 2 a dry run's "would warn", 3 its "would spectate", 4 the
// three messages of spectating and the log line that follows them. Names
// in log lines show control bytes as \xNN, as the module's do.
#include <cstdio>
#include <string>

#include "idlewarden/protocol.h"
#include "test_module.h"

namespace {

HostCallback callback = nullptr;
const HostPlayerList* roster = nullptr;
uintptr_t bot = 0;
unsigned ticks = 0;
volatile unsigned sink = 0;

void send(BotEvent event) {
    event.handle = bot;
    if (callback != nullptr) callback(event);
}

void log(const std::string& text) {
    BotEvent e{};
    e.code = HostLog;
    e.p[0] = reinterpret_cast<uintptr_t>(text.c_str());
    send(e);
}

void tell(const PlayerRecord& p, const char* text) {
    BotEvent e{};
    e.code = SendChat;
    e.p[0] = PrivateChat;
    e.p[2] = p.ident;
    e.p[3] = reinterpret_cast<uintptr_t>(text);
    send(e);
}

std::string logged(const char* name) {
    std::string s;
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02X", byte);
        s += byte < 0x20 || byte == 0x7F ? std::string(hex) : std::string(1, *c);
    }
    return s;
}

void sweep() {
    for (const HostPlayerNode* n = roster != nullptr ? roster->first : nullptr; n != nullptr; n = n->next) {
        const PlayerRecord& p = *n->item;
        const std::string name = logged(p.name);
        if (p.ship == 1) tell(p, "You will be spectated in 2 mins unless you fire a weapon.");
        if (p.ship == 2) log("Idlewarden: would warn " + name + " after 3 mins without firing (limit 5)");
        if (p.ship == 3) log("Idlewarden: would spectate " + name + " after 5 mins without firing (limit 5)");
        if (p.ship != 4) continue;
        tell(p, "*spec");
        tell(p, "*spec");
        tell(p,
             "You have been spectated becuase you have not fired a weapon for the past 5 mins and are "
             "believed to be away from your keyboard!");
        log("Idlewarden: spectated " + name + " after 5 mins without firing (limit 5)");
    }
}

}  // namespace

TEST_MODULE_EXPORT void talk(BotEvent& event) {
    if (event.code == Connect) {
        bot = event.handle;
        callback = reinterpret_cast<HostCallback>(event.p[1]);
        roster = reinterpret_cast<const HostPlayerList*>(event.p[2]);
        log("DLL plugin connected.");
        log("Idlewarden: rules: warn 2 mins before, dry run");
    }
    if (event.code != Tick) return;
    sink = sink + readHostClock();
    if (++ticks == 60) sweep();
}
