// The module's header against the host kit's own numbers (tools/hostkit/
// wire.h): every code, record size and field offset that the two share.
// The kit never takes these from the module, so a wrong number in the
// module's header shows here.
#include <gtest/gtest.h>

#include <cstddef>

#include "host/protocol.h"
#include "hostkit/wire.h"

namespace {

namespace wire = hostkit::wire;

// Each entry pairs a label with the module's value and the host kit's value, both widened to
// uint64_t so that event codes, offsets and sizes all compare as one type; the label names the
// entry that fails.
struct Pair {
    const char* name;
    uint64_t module;
    uint64_t host;
};

TEST(WireNumbers, TheModuleUsesTheHostsEventCodes) {
    const Pair codes[] = {
        {"Connect", Connect, wire::Connect},
        {"Disconnect", Disconnect, wire::Disconnect},
        {"Tick", Tick, wire::Tick},
        {"RosterReset", RosterReset, wire::RosterReset},
        {"PlayerArrived", PlayerArrived, wire::PlayerArrived},
        {"ShipChanged", ShipChanged, wire::ShipChanged},
        {"PlayerSpectated", PlayerSpectated, wire::PlayerSpectated},
        {"PlayerLeft", PlayerLeft, wire::PlayerLeft},
        {"CommandIssued", CommandIssued, wire::CommandIssued},
        {"HelpRequested", HelpRequested, wire::HelpRequested},
        {"WeaponFired", WeaponFired, wire::WeaponFired},
        {"HostLog", HostLog, wire::HostLog},
        {"SendChat", SendChat, wire::SendChat},
        {"PrivateChat", PrivateChat, wire::PrivateChat},
        {"SpectatorShip", SpectatorShip, wire::SpectatorShip},
    };
    // EXPECT_EQ does not stop the test, so one run reports every mismatched code by its label, not
    // just the first.
    for (const Pair& p : codes) EXPECT_EQ(p.module, p.host) << p.name;
}

// Offsets come from offsetof on the module's own declarations, so any change of field order, type
// or packing in host/protocol.h moves them away from the kit's fixed numbers.
TEST(WireNumbers, TheModuleLaysOutTheRecordsAsTheHostDoes) {
    const Pair layout[] = {
        {"BotEvent.handle", offsetof(BotEvent, handle), wire::EventHandle},
        {"BotEvent.code", offsetof(BotEvent, code), wire::EventCode},
        {"BotEvent.p", offsetof(BotEvent, p), wire::EventParams},
        {"sizeof BotEvent", sizeof(BotEvent), wire::EventBytes},
        {"PlayerRecord.ident", offsetof(PlayerRecord, ident), wire::PlayerIdent},
        {"PlayerRecord.access", offsetof(PlayerRecord, access), wire::PlayerAccess},
        {"PlayerRecord.name", offsetof(PlayerRecord, name), wire::PlayerName},
        {"sizeof PlayerRecord.name", sizeof(PlayerRecord::name), wire::PlayerNameBytes},
        {"PlayerRecord.ship", offsetof(PlayerRecord, ship), wire::PlayerShip},
        {"CommandRecord.name", offsetof(CommandRecord, name), wire::CommandName},
        {"CommandRecord.params", offsetof(CommandRecord, params), wire::CommandParams},
        {"HostPlayerList.first", offsetof(HostPlayerList, first), wire::ListFirst},
        {"HostPlayerNode.item", offsetof(HostPlayerNode, item), wire::NodeItem},
        {"HostPlayerNode.next", offsetof(HostPlayerNode, next), wire::NodeNext},
    };
    for (const Pair& p : layout) EXPECT_EQ(p.module, p.host) << p.name;
    // Only the lower bound is pinned for the whole record: a PlayerRecord larger than the kit's
    // size passes, while the shared fields must still sit at the offsets checked above.
    EXPECT_GE(sizeof(PlayerRecord), wire::PlayerBytes);
}

}  // namespace
