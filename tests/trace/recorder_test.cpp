// The recorder against a small stand-in module: what a trace says about a
// session, how nesting, the size limit and an unwritable folder are met.
#include "recorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_host.h"
#include "hostkit/virtual_clock.h"
#include "idlewarden/module_facts.h"
#include "scratch_dir.h"

namespace {

using test::event;
using test::word;

// ---- a stand-in module: answers a few events in a fixed way ----
HostCallback moduleCallback = nullptr;
bool answerTicks = false;
BotEvent rawAnswer{};  // the answer to the command "raw", sent as it is

void post(uintptr_t handle, uint32_t code, uintptr_t ident, const char* text) {
    BotEvent e{};
    e.handle = handle;
    e.code = code;
    if (code == HostLog) {
        e.p[0] = word(text);
    } else {
        e.p[0] = PrivateChat;
        e.p[2] = ident;
        e.p[3] = word(text);
    }
    moduleCallback(e);
}

void IDLEWARDEN_CDECL standInTalk(BotEvent& e) {
    const auto* player = reinterpret_cast<const PlayerRecord*>(e.p[0]);
    if (e.code == Connect) {
        moduleCallback = reinterpret_cast<HostCallback>(e.p[1]);
        if (moduleCallback != nullptr) post(e.handle, HostLog, 0, "connected.");
    } else if (e.code == CommandIssued) {
        const auto* command = reinterpret_cast<const CommandRecord*>(e.p[1]);
        if (std::string(command->name) == "raw") {
            BotEvent answer = rawAnswer;
            moduleCallback(answer);
            return;
        }
        const std::string reply = std::string("you typed ") + command->name + "|" + command->params;
        post(e.handle, SendChat, player->ident, reply.c_str());
    } else if (e.code == Tick && answerTicks) {
        post(e.handle, SendChat, 7, "*spec");
    }
}

// ---- the host side ----
struct Session {
    test::ScratchDir dir;
    test::AnswerLog host;  // what reaches the host's callback
    virtual_clock::Scope clock{0};
    trace::Recorder recorder;

    explicit Session(const char* lineEnd = trace::platform::LineEnd, const char* path = "traces/t.scn") {
        answerTicks = false;
        recorder.lineEnd = lineEnd;
        recorder.start(&standInTalk, path, "# header\n");
    }
    void send(BotEvent e) { recorder.deliver(e); }
    void connect(uintptr_t handle, const HostPlayerList* roster) {
        send(test::connectEvent(handle, test::version(6, 6), test::AnswerLog::callback(), roster));
    }
    void ticks(int count, uint64_t every) {
        for (int i = 0; i < count; ++i) {
            virtual_clock::advance(every);
            send(event(1, Tick));
        }
    }
    std::string finish(const char* file = "traces/t.scn") {
        recorder.finish("# end\n");
        return read(file);
    }
    // The trace file with its line ends as LF; every line must end as the
    // recorder ends lines.
    std::string read(const char* file = "traces/t.scn") const {
        const std::string text = test::ScratchDir::read(file);
        if (std::string(recorder.lineEnd) == "\n") {
            return text.find('\r') == std::string::npos ? text : "<CR in the file>" + text;
        }
        std::string lines;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) return "<LF without CR>" + text;
            if (text[i] != '\r' || i + 1 == text.size() || text[i + 1] != '\n') lines += text[i];
        }
        return lines;
    }
};

TEST(Recorder, WritesASessionAsAScenarioThatPlaysItAgain) {
    Session s;
    test::ScratchDir::write("Idlewarden.ini", "[Settings]\nAfkTime=5\n");
    test::Players players;
    PlayerRecord* ann = players.join(3, 0, "Ann", 1);
    players.join(4, 12, "Big Bob", 8);
    s.connect(1, &players.list);
    s.send(event(1, RosterReset));
    s.ticks(3, 1000);
    s.ticks(2, 250);
    s.send(event(1, WeaponFired, word(ann)));
    answerTicks = true;
    s.ticks(1, 250);
    answerTicks = false;
    test::Command about("about", "me  ");
    s.send(event(1, CommandIssued, word(ann), word(about.get())));
    virtual_clock::advance(5);
    s.send(event(1, HelpRequested, word(ann), word(about.get())));
    s.send(event(1, 27, 5, 0, 9));
    players.leave(ann);
    s.send(event(1, PlayerLeft, word(ann)));
    s.send(event(1, Disconnect));
    EXPECT_EQ(s.finish(), R"(# header
autospec off
file Idlewarden.ini <<END
[Settings]
AfkTime=5
END
connect 6.6 noreset
expect log connected.
reset with <<END
3 Ann access 0 ship 1
4 "Big Bob" access 12 ship 8
END
expect nothing
tick 3 every 1s
tick 2 every 250ms
expect nothing
fire Ann
expect nothing
tick 1 every 250ms
expect #7 *spec
type Ann !about me  
expect #3 you typed about|me  
clock 3755
help Ann me  
expect nothing
event 27 5 0 9
expect nothing
leave Ann
expect nothing
disconnect
expect nothing
# end
)");
    // Everything reached the host unchanged.
    EXPECT_EQ(s.host.takeLines(), (std::vector<std::string>{"log: connected.", "7: *spec", "3: you typed about|me  "}));
}

// What the host changed without an event is set before the event, and what
// no typed line or expect line can carry takes its general form.
TEST(Recorder, WritesChangesWithoutEventsAndTheGeneralForms) {
    Session s;
    test::Players players;
    PlayerRecord* ann = players.join(3, 0, "#Ann", 1);
    s.connect(1, &players.list);
    s.send(event(1, RosterReset));
    PlayerRecord* cid = players.join(5, 2, "Cid", 1);  // joined without an event
    ann->access = 4;
    ann->ship = 8;
    test::Command control("about", "a\x01");
    s.send(event(1, CommandIssued, word(ann), word(control.get())));
    cid->ship = 3;
    s.send(event(1, ShipChanged, word(cid), 1));        // the ship the replay knows: the short form
    s.send(event(1, ShipChanged, word(cid), 0x10008));  // high bits: the general form
    s.send(event(1, PlayerSpectated, word(ann)));       // already spectating
    s.send(event(1, Disconnect));
    const std::string trace = s.finish();
    const std::string tail = trace.substr(trace.find("expect nothing\n") + 15);
    EXPECT_EQ(tail, R"(set "#Ann" access 4 ship 8
player 5 Cid access 2 ship 1
event 20 @"#Ann" "about a\x01"
# expect #3 you typed about|a\x01
ignore
)" +
                        std::string("ship Cid 3\nexpect nothing\nevent 15 @Cid 65544\nexpect nothing\nevent 16 "
                                    "@\"#Ann\"\nexpect nothing\n") +
                        "disconnect\nexpect nothing\n# end\n");
}

// One event or a few, each with the statements it must become. The roster
// at the reset: Ann (3, ship 1), Bob (4, ship 2), Cid (5, ship 1).
struct Players3 {
    test::Players list;
    PlayerRecord* ann = list.join(3, 0, "Ann", 1);
    PlayerRecord* bob = list.join(4, 0, "Bob", 2);
    PlayerRecord* cid = list.join(5, 0, "Cid", 1);
};

BotEvent sixWords(uint32_t code) {
    BotEvent e = event(1, code);
    for (int i = 0; i < 6; ++i) e.p[i] = static_cast<uintptr_t>(1000 + i);
    return e;
}

TEST(Recorder, WritesEachEventAsTheStatementThatPlaysItAgain) {
    static const char HelpControl[] = "af\x01k";
    struct Case {
        const char* what;
        std::function<void(Session&, Players3&)> send;
        const char* trace;
    };
    const Case cases[] = {
        {"a player leaves the roster, then another fires",
         [](Session& s, Players3& p) {
             p.list.leave(p.ann);
             s.send(event(1, PlayerLeft, word(p.ann)));
             s.send(event(1, WeaponFired, word(p.cid)));
         },
         "leave Ann\nexpect nothing\nfire Cid\nexpect nothing\n"},
        {"an event the module does not know, with all six words", [](Session& s, Players3&) { s.send(sixWords(27)); },
         "event 27 1000 1001 1002 1003 1004 1005\nexpect nothing\n"},
        {"a help topic with a control byte",
         [](Session& s, Players3& p) {
             test::Command topic("", HelpControl);  // the host names no command for help
             s.send(event(1, HelpRequested, word(p.bob), word(topic.get())));
         },
         "event 21 @Bob \"help af\\x01k\"\nexpect nothing\n"},
        {"a player event without a player", [](Session& s, Players3&) { s.send(event(1, WeaponFired, 0)); },
         "# the host sent event 36 without a player; not played again\nexpect nothing\n"},
        {"a ship changed without an event, then a shot",
         [](Session& s, Players3& p) {
             p.bob->ship = 3;
             s.send(event(1, WeaponFired, word(p.bob)));
         },
         "set Bob ship 3\nfire Bob\nexpect nothing\n"},
        {"two Ticks at the same instant",
         [](Session& s, Players3&) {
             s.send(event(1, Tick));
             s.send(event(1, Tick));
         },
         "tick 2 every 0ms\nexpect nothing\n"},
        {"a command with a tilde: the typed form",
         [](Session& s, Players3& p) {
             test::Command c("about", "~x~");
             s.send(event(1, CommandIssued, word(p.ann), word(c.get())));
         },
         "type Ann !about ~x~\nexpect #3 you typed about|~x~\n"},
        {"a command with DEL: the general form",
         [](Session& s, Players3& p) {
             test::Command c("about", "x\x7f");
             s.send(event(1, CommandIssued, word(p.ann), word(c.get())));
         },
         "event 20 @Ann \"about x\\x7f\"\n# expect #3 you typed about|x\\x7f\nignore\n"},
    };
    // Either way of ending lines: each line of the file ends so.
    for (const Case& c : cases) {
        for (const char* lineEnd : {"\n", "\r\n"}) {
            SCOPED_TRACE(c.what);
            Session s(lineEnd);
            Players3 p;
            s.connect(1, &p.list.list);
            s.send(event(1, RosterReset));
            c.send(s, p);
            const std::string trace = s.finish();
            const size_t reset = trace.find("END\nexpect nothing\n");
            ASSERT_NE(reset, std::string::npos) << trace;
            EXPECT_EQ(trace.substr(reset + 19), std::string(c.trace) + "# end\n");
        }
    }
}

// An answer that no expect line states: the whole answer as a comment,
// then `ignore`.
TEST(Recorder, WritesAnswersThatNoExpectLineStatesAsComments) {
    static const char Text[] = "hello";
    const uintptr_t text = word(Text);
    struct Case {
        const char* what;
        BotEvent answer;
    };
    const Case cases[] = {
        {"a chat that is not private", {1, SendChat, {2, 0, 3, text, 0, 0}}},
        {"a private chat to an ident over 16 bits", {1, SendChat, {PrivateChat, 0, 0x10003, text, 0, 0}}},
        {"a log line with a word more", {1, HostLog, {text, 0, 0, 0, 0, 7}}},
        {"an answer for another bot", {2, HostLog, {text, 0, 0, 0, 0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Session s;
        test::Players players;
        PlayerRecord* ann = players.join(3, 0, "Ann", 1);
        s.connect(1, &players.list);
        rawAnswer = c.answer;
        test::Command raw("raw", "");
        s.send(event(1, CommandIssued, word(ann), word(raw.get())));
        std::string comment =
            "# answer to bot " + std::to_string(c.answer.handle) + ": code " + std::to_string(c.answer.code);
        for (const uintptr_t w : c.answer.p) {
            char hex[32];
            std::snprintf(hex, sizeof hex, " 0x%llx", static_cast<unsigned long long>(w));
            comment += hex;
        }
        const std::string trace = s.finish();
        EXPECT_NE(trace.find("type Ann !raw\n" + comment + "\nignore\n# end\n"), std::string::npos) << trace;
        EXPECT_EQ(s.host.take().size(), 2u) << "the answer reached the host";
    }
}

// A trace file of that name is there already (a reload within the same
// second): the trace takes the next free name and leaves the old file be.
TEST(Recorder, TakesTheNextNameWhenTheFileIsThere) {
    Session s;
    std::filesystem::create_directory("traces");
    test::ScratchDir::write("traces/t.scn", "an older trace\n");
    s.connect(1, nullptr);
    EXPECT_EQ(s.finish("traces/t-2.scn"),
              "# header\nautospec off\nremove Idlewarden.ini\nconnect 6.6 noroster noreset\nexpect log "
              "connected.\n# end\n");
    EXPECT_EQ(test::ScratchDir::read("traces/t.scn"), "an older trace\n");
}

// A host that calls `talk` from its callback: the nested event is served
// at once and written after the event it interrupted, under a comment.
Session* reentered = nullptr;
PlayerRecord* spectatedPlayer = nullptr;
void IDLEWARDEN_CDECL reenteringHost(BotEvent& e) {
    if (e.code == SendChat && reentered != nullptr && spectatedPlayer != nullptr) {
        PlayerRecord* p = spectatedPlayer;
        spectatedPlayer = nullptr;  // once
        p->ship = SpectatorShip;
        reentered->send(event(1, PlayerSpectated, word(p)));
        reentered->send(event(2, Disconnect));
    }
}

TEST(Recorder, WritesEventsFromInsideTheCallbackAfterTheEventTheyInterrupted) {
    Session s;
    reentered = &s;
    test::Players players;
    PlayerRecord* ann = players.join(3, 0, "Ann", 1);
    s.send(test::connectEvent(1, test::version(6, 6), &reenteringHost, &players.list));
    s.send(event(1, RosterReset));
    spectatedPlayer = ann;
    answerTicks = true;
    s.ticks(1, 1000);
    reentered = nullptr;
    const std::string trace = s.finish();
    EXPECT_NE(trace.find(R"(tick 1 every 1s
expect #7 *spec
# sent by the host from its callback while the module answered the event above
spectate Ann
expect nothing
# sent by the host from its callback while the module answered the event above
bot 2
disconnect
expect nothing
# end
)"),
              std::string::npos)
        << trace;
}

// A settings file larger than the module reads is no file to the module:
// the replay removes the one an earlier connect gave it.
TEST(Recorder, WritesASettingsFileLargerThanTheModuleReadsAsNone) {
    Session s;
    test::Players players;
    test::ScratchDir::write("Idlewarden.ini", "[Settings]\nAfkTime=5\n");
    s.connect(1, &players.list);
    test::ScratchDir::write("Idlewarden.ini",
                            "[Settings]\nAfkTime=7\n;" + std::string(idlewarden::SettingsFileMaxSize, 'x') + "\n");
    s.connect(1, &players.list);
    const std::string trace = s.finish();
    EXPECT_NE(trace.find("expect log connected.\nremove Idlewarden.ini\nconnect 6.6"), std::string::npos)
        << trace.substr(0, 400);
    EXPECT_EQ(trace.find("AfkTime=7"), std::string::npos);
}

// The limit: a last comment, and the events still reach the module. The
// limit is of the file's bytes, line ends as written included.
TEST(Recorder, StopsAtItsLimitWithALastComment) {
    size_t recorded[2] = {};
    const char* const lineEnds[2] = {"\n", "\r\n"};
    for (int e = 0; e < 2; ++e) {
        Session s(lineEnds[e]);
        s.recorder.limit = 2000;
        test::Players players;
        PlayerRecord* ann = players.join(3, 0, "Ann", 1);
        s.connect(1, &players.list);
        test::Command about("about", "");
        for (int i = 0; i < 100; ++i) s.send(event(1, CommandIssued, word(ann), word(about.get())));
        EXPECT_FALSE(s.recorder.recording());
        EXPECT_EQ(s.host.take().size(), 101u);
        const std::string trace = s.finish();
        EXPECT_LE(test::ScratchDir::read("traces/t.scn").size(), 2000u);
        EXPECT_TRUE(
            trace.ends_with("expect #3 you typed about|\n# the trace stops here: it has reached its limit of 64 MiB\n"))
            << trace;
        for (size_t at = 0; (at = trace.find("type Ann", at)) != std::string::npos; ++at) ++recorded[e];
    }
    EXPECT_LT(recorded[1], recorded[0]) << "CR LF line ends take room of the limit";
    // One statement of many lines, a settings file of 1000 blank lines,
    // fits with LF line ends and not with CR LF.
    for (int e = 0; e < 2; ++e) {
        Session s(lineEnds[e]);
        s.recorder.limit = 2000;
        test::ScratchDir::write("Idlewarden.ini", std::string(1000, '\n'));
        s.connect(1, nullptr);
        EXPECT_EQ(s.recorder.recording(), e == 0);
        s.finish();
        EXPECT_LE(test::ScratchDir::read("traces/t.scn").size(), 2000u);
    }
}

// A file body is escaped where a reader would take it otherwise, and no
// more: control bytes, blanks at a line's edge, and the terminator's E
// only on a line that would read as the terminator.
TEST(Recorder, EscapesAFileBodyOnlyWhereAReaderWouldMisreadIt) {
    Session s;
    test::ScratchDir::write("Idlewarden.ini", "[Settings]\r\nEnabled=0\r\n END \r\nEND\r\nEnd\tE\nEND");
    s.connect(1, nullptr);
    const std::string trace = s.finish();
    EXPECT_NE(trace.find("file Idlewarden.ini escaped <<END\n"
                         "[Settings]\\r\\n\n"
                         "Enabled=0\\r\\n\n"
                         "\\x20END \\r\\n\n"
                         "END\\r\\n\n"
                         "End\\tE\\n\n"
                         "\\x45ND\n"
                         "END\nconnect 6.6 noroster noreset\n"),
              std::string::npos)
        << trace;
}

// Nothing can be written (a file where the folder should be): the host
// sees exactly what it sees without a trace.
TEST(Recorder, UnwritableFolderChangesNothingForTheHost) {
    std::vector<test::Sent> seen[2];
    for (int unwritable = 0; unwritable < 2; ++unwritable) {
        Session s;
        if (unwritable) test::ScratchDir::write("traces", "a file");
        test::Players players;
        PlayerRecord* ann = players.join(3, 0, "Ann", 1);
        s.connect(1, &players.list);
        test::Command about("about", "x");
        answerTicks = true;
        for (int i = 0; i < 5; ++i) {
            s.ticks(1, 1500);  // a flush each time
            s.send(event(1, CommandIssued, word(ann), word(about.get())));
        }
        EXPECT_EQ(s.recorder.recording(), unwritable == 0);
        seen[unwritable] = s.host.take();
        s.finish();
        if (unwritable) {
            EXPECT_EQ(test::ScratchDir::read("traces"), "a file");
        }
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); ++i) {
        EXPECT_EQ(seen[0][i].text, seen[1][i].text);
        EXPECT_EQ(seen[0][i].handle, seen[1][i].handle);
    }
}

// The file holds what happened up to a second of module time ago, before
// the trace ends.
TEST(Recorder, WritesAtLeastOnceASecondOfModuleTime) {
    Session s;
    s.connect(1, nullptr);
    EXPECT_EQ(test::ScratchDir::read("traces/t.scn"), "<missing>");
    virtual_clock::advance(1000);
    s.send(event(1, 30));
    EXPECT_NE(s.read().find("event 30\nexpect nothing\n"), std::string::npos);
}

}  // namespace
