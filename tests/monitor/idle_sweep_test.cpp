// The idle sweep: when it runs, whom it spectates, what it says.
#include <gtest/gtest.h>

#include "monitor_fixture.h"

using test::joined;
using test::Minute;
using test::spectated;
using Lines = std::vector<std::string>;

namespace {

struct IdleSweepTest : test::MonitorTest {};

TEST_F(IdleSweepTest, SweepsComeOnThe16thCountedTickThenEvery60WithAShortGapAtTheWrap) {
    auto* idle = players.join(2, 0, "Idle", 1);
    // These 100 ticks come while checking is off, so they do not count toward a sweep.
    ticks(100);  // not counted: checking is off
    switchOn(1);
    // Every tick comes a minute after the last, so each sweep spectates the
    // player, who is then watched again at once.
    std::vector<int> sweptAt;
    // 65552 counted ticks reach past counted tick 65536.
    for (int counted = 1; counted <= 65552; ++counted) {
        virtual_clock::advance(Minute);
        send(Tick);
        Lines sent = host.takeLines();
        if (sent.empty()) continue;
        ASSERT_EQ(sent, spectated(idle->ident, 1)) << "tick " << counted;
        sweptAt.push_back(counted);
        // The ship change after each sweep watches the player again, so the next sweep finds them
        // idle once more.
        send(ShipChanged, idle, SpectatorShip);
    }
    std::vector<int> expected;
    // 16 + 60 × 1092 = 65536. After that sweep the next comes 16 ticks later, at 65552, not at
    // 65596.
    for (int at = 16; at <= 65536; at += 60) expected.push_back(at);
    expected.push_back(65552);
    EXPECT_EQ(sweptAt, expected);
    ASSERT_GE(sweptAt.size(), 3u);
    EXPECT_EQ(std::vector<int>(sweptAt.begin(), sweptAt.begin() + 3), (std::vector<int>{16, 76, 136}));
}

TEST_F(IdleSweepTest, TicksWhileCheckingIsOffAreNotCounted) {
    auto* idle = players.join(2, 0, "Idle", 1);
    switchOn(1);
    // 10 counted ticks.
    ticks(10);
    switchOff();
    virtual_clock::advance(10 * Minute);
    // The 10 minutes and 100 ticks while off neither count nor spectate.
    ticks(100);
    EXPECT_TRUE(host.take().empty());
    switchOn(1);  // watches the player again from now
    virtual_clock::advance(Minute);
    // 10 + 5 = 15 counted ticks, one short of a sweep.
    ticks(5);
    EXPECT_TRUE(host.take().empty());
    ticks(1);  // the 16th counted tick
    EXPECT_EQ(host.takeLines(), spectated(idle->ident, 1));
}

TEST_F(IdleSweepTest, AMinuteLimitIsReachedAt60000MillisecondsAcrossAClockWrapToo) {
    auto* first = players.join(2, 0, "First", 1);
    auto* second = players.make(3, 0, "Second", 1);
    // The second start is 296 ms below 2^32, so the limit falls after the 32-bit wrap.
    for (uint64_t start : {test::StartMs, uint64_t{4'294'967'000}}) {
        SCOPED_TRACE(start);
        virtual_clock::set(start);
        switchOn(1);  // watches `first` from `start`
        virtual_clock::advance(1);
        send(PlayerArrived, second);
        virtual_clock::advance(59'999);  // 59,704 past the wrap in the second case
        EXPECT_EQ(sweep(), spectated(first->ident, 1));
        virtual_clock::advance(1);
        EXPECT_EQ(sweep(), spectated(second->ident, 1));
        // Switching off ends the round, so the next round starts checking afresh.
        switchOff();
    }
}

TEST_F(IdleSweepTest, TheLimitIsReadAtEachSweepAndNamedInTheExplanation) {
    auto* early = players.join(2, 0, "Early", 1);
    switchOn(5);
    virtual_clock::advance(2 * Minute);
    EXPECT_TRUE(sweep().empty());
    // The sweep reads the new 2-minute limit at once and names it in its explanation.
    EXPECT_EQ(say("afktime", "2"), Lines{"1: AFK Time Limit Changed to 2 Mins"});
    EXPECT_EQ(sweep(), spectated(early->ident, 2));

    auto* late = players.make(3, 0, "Late", 1);
    send(PlayerArrived, late);
    // -1 is taken as 65535 minutes.
    EXPECT_EQ(say("afktime", "-1"), Lines{"1: AFK Time Limit Changed to 65535 Mins"});
    virtual_clock::advance(65535 * Minute - 1);
    // One millisecond short of the limit, nothing happens; exactly at the limit, the player is
    // spectated.
    EXPECT_TRUE(sweep().empty());
    virtual_clock::advance(1);
    EXPECT_EQ(sweep(), spectated(late->ident, 65535));
}

TEST_F(IdleSweepTest, WithTheLimitAtZeroNobodyIsSpectatedButTicksAreCounted) {
    auto* idle = players.join(2, 0, "Idle", 1);
    switchOn(1);
    ticks(10);
    // 10 ticks counted so far.
    EXPECT_EQ(say("afktime", "0"), Lines{"1: AFK Time Limit Changed to 0 Mins"});
    virtual_clock::advance(10 * Minute);
    ticks(10);  // passes the 16th counted tick
    EXPECT_TRUE(host.take().empty());
    EXPECT_EQ(say("afktime", "1"), Lines{"1: AFK Time Limit Changed to 1 Mins"});
    // 20 + 55 = 75 counted ticks.
    ticks(55);
    EXPECT_TRUE(host.take().empty());
    ticks(1);  // the 76th counted tick
    EXPECT_EQ(host.takeLines(), spectated(idle->ident, 1));
}

TEST_F(IdleSweepTest, ASweepTestsEveryEntryInTableOrderAroundTheOnesItRemoves) {
    switchOn(1);
    PlayerRecord* p[4];
    for (uint16_t i = 0; i < 4; ++i) {
        p[i] = players.join(static_cast<uint16_t>(2 + i), 0, "P" + std::to_string(i), 1);
        send(PlayerArrived, p[i]);
    }
    virtual_clock::advance(Minute / 2);
    // Firing at half a minute resets the idle time of p0 and p2 only.
    send(WeaponFired, p[0]);
    send(WeaponFired, p[2]);
    virtual_clock::advance(Minute / 2);
    // Each sweep lists the idle entries in table order, skipping those that are still active.
    EXPECT_EQ(sweep(), joined({spectated(p[1]->ident, 1), spectated(p[3]->ident, 1)}));
    virtual_clock::advance(Minute / 2);
    EXPECT_EQ(sweep(), joined({spectated(p[0]->ident, 1), spectated(p[2]->ident, 1)}));
}

TEST_F(IdleSweepTest, WithoutACallbackIdleEntriesAreRemovedSilently) {
    players.join(2, 0, "Silent", 1);
    switchOn(1);
    // With no callback connected, the sweep sends nothing but still removes the idle entry.
    connect(nullptr);
    virtual_clock::advance(Minute);
    ticks(60);
    EXPECT_TRUE(host.take().empty());
    connect(test::AnswerLog::callback());
    // Connecting a callback sends a log line.
    EXPECT_EQ(host.takeLines(), Lines{"log: DLL plugin connected."});
    auto* later = players.join(3, 0, "Later", 1);
    send(PlayerArrived, later);
    virtual_clock::advance(10 * Minute);
    // Only Later is spectated, which shows that Silent's entry was removed by the earlier silent
    // sweep.
    EXPECT_EQ(sweep(), spectated(later->ident, 1));  // Silent's entry went
}

}  // namespace
