// The host interface in the host's own numbers: the event codes in both
// directions, the chat mode, the spectator ship, and the sizes and field
// offsets of the records on the build target, written out as a host's
// documentation gives them. A test checks that the shared header
// (idlewarden/protocol.h), whose records the kit fills, says the same.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hostkit::wire {

// Codes of the events that the host sends.
constexpr uint32_t Connect = 0;  // p[0] version word, p[1] callback, p[2] roster
constexpr uint32_t Disconnect = 1;
constexpr uint32_t Tick = 2;
constexpr uint32_t RosterReset = 3;
constexpr uint32_t PlayerArrived = 10;    // p[0] player
constexpr uint32_t ShipChanged = 15;      // p[0] player, p[1] the ship before (low 16 bits)
constexpr uint32_t PlayerSpectated = 16;  // p[0] player
constexpr uint32_t PlayerLeft = 18;       // p[0] player
constexpr uint32_t CommandIssued = 20;    // p[0] player, p[1] command record
constexpr uint32_t HelpRequested = 21;    // p[0] player, p[1] command record (params: the topic)
constexpr uint32_t WeaponFired = 36;      // p[0] player

// Codes of the events that the module sends, and the chat mode of a private
// message.
constexpr uint32_t HostLog = 0;   // p[0] text
constexpr uint32_t SendChat = 1;  // p[0] mode, p[1] 0, p[2] target ident, p[3] text
constexpr uintptr_t PrivateChat = 5;

// The ship of a spectating player.
constexpr uint8_t SpectatorShip = 8;

// A word that may hold a pointer is pointer-wide.
constexpr size_t Word = sizeof(uintptr_t);

// The event record: handle, code, six parameter words.
constexpr size_t EventHandle = 0;
constexpr size_t EventCode = Word;
constexpr size_t EventParams = 2 * Word;
constexpr size_t EventBytes = 8 * Word;

// The player record, at least 158 bytes on every target.
constexpr size_t PlayerIdent = 0;        // uint16_t
constexpr size_t PlayerAccess = 4;       // int32_t
constexpr size_t PlayerName = 21;        // NUL-terminated text
constexpr size_t PlayerNameBytes = 136;  // with the NUL
constexpr size_t PlayerShip = 157;       // uint8_t
constexpr size_t PlayerBytes = 158;

// The command record: 16 host bytes, then two text pointers.
constexpr size_t CommandHostBytes = 16;
constexpr size_t CommandName = 16;
constexpr size_t CommandParams = 16 + Word;

// The roster: a list head, and nodes of a record and the next node.
constexpr size_t ListFirst = 0;
constexpr size_t NodeItem = 0;
constexpr size_t NodeNext = Word;

}  // namespace hostkit::wire
