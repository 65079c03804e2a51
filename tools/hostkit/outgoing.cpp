/*
 * Reads the text of events the module sends and checks their shape: the code-specific words first,
 * then the text word through outgoingText.
 */
#include "outgoing.h"

#include "wire.h"

namespace hostkit {

const char* outgoingText(const BotEvent& e) {
    if (e.code == wire::HostLog) return reinterpret_cast<const char*>(e.p[0]);
    if (e.code == wire::SendChat) return reinterpret_cast<const char*>(e.p[3]);
    return nullptr;
}

const char* outgoingProblem(const BotEvent& e) {
    if (e.code == wire::HostLog) {
        for (int i = 1; i < 6; ++i) {
            if (e.p[i] != 0) return "log event with a parameter set";
        }
    } else if (e.code == wire::SendChat) {
        if (e.p[0] != wire::PrivateChat || e.p[1] != 0 || e.p[4] != 0 || e.p[5] != 0) return "chat words";
    } else {
        return "unknown outgoing code";
    }
    // So a zero text word fails even when every other word is right.
    return outgoingText(e) == nullptr ? "event without text" : nullptr;
}

}  // namespace hostkit
