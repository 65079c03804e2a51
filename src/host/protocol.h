// The module's side of the host records (idlewarden/protocol.h): building
// the events it sends.
#pragma once

#include "idlewarden/protocol.h"

// Outgoing event constructors. Neither sets `handle`: it is written when the
// event is posted, so an event never posted is never seen by the host.
BotEvent makeLogEvent(const char* text);
BotEvent makeChatEvent(uintptr_t mode, uintptr_t p1, uintptr_t target, const char* text);
