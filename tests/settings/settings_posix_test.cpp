// The settings file where only POSIX can put it: a named pipe in its place,
// a current directory that has been removed, one longer than Windows allows
// (MAX_PATH), mode bits that lock it or that a save keeps, and two processes
// that save at once. Built on POSIX only.
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "child_process.h"
#include "marked_file.h"
#include "settings_fixture.h"

namespace {

using namespace settings_test;

mode_t modeOf(const char* path) {
    struct stat info {};
    return stat(path, &info) == 0 ? info.st_mode & 07777 : 07777;
}

TEST_F(SettingsTest, APipeNamedLikeTheFileIsNeverWaitedOn) {
    ASSERT_EQ(mkfifo(FileName, 0600), 0);
    bot.loadSettings();  // returns at once: a pipe is never waited on
    EXPECT_EQ(bot.afkTime, 0);
    EXPECT_EQ(names(), Lines{});
}

TEST_F(SettingsTest, WithoutACurrentDirectoryNothingIsReadOrWritten) {
    const fs::path gone = dir.path / "gone";
    fs::create_directory(gone);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    bot.afkTime = 4;
    bot.loadSettings();
    EXPECT_EQ(bot.afkTime, 4);
    EXPECT_FALSE(bot.enabled);
    EXPECT_EQ(save(), Lines{SaveFailed});
    ASSERT_EQ(chdir(dir.path.c_str()), 0);
    EXPECT_TRUE(fs::is_empty(dir.path)) << "nothing was written next to the vanished directory";
}

TEST_F(SettingsTest, ADeepDirectoryWorks) {
    fs::path deep = dir.path;
    for (int i = 0; i < 6; ++i) deep /= std::string(100, static_cast<char>('a' + i));
    fs::create_directories(deep);
    ASSERT_GT(deep.string().size(), 600u);
    fs::current_path(deep);
    bot.enabled = true;
    bot.afkTime = 6;
    addNames({"Deep"});
    EXPECT_EQ(save(), Lines{SaveComplete});
    EXPECT_EQ(ScratchDir::read(deep / FileName),
              withLineEnds("[Settings]\nEnabled=1\nAfkTime=6\n[Exemptions]\nName1=Deep\n"));
    auto fresh = freshLoad();
    EXPECT_TRUE(fresh->enabled);
    EXPECT_EQ(fresh->afkTime, 6);
    EXPECT_EQ(test::namesOf(*fresh), Lines{"Deep"});
}

// A settings file without any write bit is the operator's lock: the save
// fails and the file stays byte for byte, with its mode (root included,
// whom open() would let write it). A file with a write bit is replaced by
// one with the same mode.
TEST_F(SettingsTest, AFailedSaveKeepsTheOldFileByteForByte) {
    const std::string old = "[Settings]\r\nEnabled=1\r\nAfkTime=42\r\n\r\n[Exemptions]\r\nName1=Old\r\n";
    ScratchDir::write(FileName, old);
    fs::create_directory("Idlewarden.ini.new");  // what an older save left in the way: no matter now
    bot.afkTime = 7;
    addNames({"New"});
    for (const mode_t locked : {0444, 0400, 0}) {
        SCOPED_TRACE(locked);
        ASSERT_EQ(chmod(FileName, locked), 0);
        EXPECT_EQ(save(), Lines{SaveFailed});
        EXPECT_EQ(modeOf(FileName), locked);
        ASSERT_EQ(chmod(FileName, 0600), 0);
        EXPECT_EQ(ScratchDir::read(FileName), old);
        EXPECT_EQ(entries(), (std::set<std::string>{FileName, "Idlewarden.ini.new"}));
    }
    for (const mode_t kept : {0640, 0604, 0200, 0666}) {
        SCOPED_TRACE(kept);
        ASSERT_EQ(chmod(FileName, kept), 0);
        EXPECT_EQ(save(), Lines{SaveComplete});
        EXPECT_EQ(modeOf(FileName), kept);
        EXPECT_EQ(entries(), (std::set<std::string>{FileName, "Idlewarden.ini.new"}));
    }
    ASSERT_EQ(chmod(FileName, 0600), 0);
    EXPECT_EQ(ScratchDir::read(FileName), "[Settings]\nEnabled=0\nAfkTime=7\n[Exemptions]\nName1=New\n");
}

// Two processes save at once, each its own file, again and again, while
// this one reads: every read finds one of the two files whole, no save
// fails, and no temporary file is left behind.
TEST_F(SettingsTest, TwoProcessesSavingAtOnceNeverTearTheFile) {
    constexpr int Saves = 300;
    std::string names[2];
    for (int i = 0; i < 40; ++i) names[0] += "A", names[1] += "B";
    const auto fileOf = [&](int who) {
        std::string text =
            "[Settings]\nEnabled=" + std::to_string(who) + "\nAfkTime=" + std::to_string(10 + who) + "\n[Exemptions]\n";
        for (int k = 1; k <= 200; ++k) text += "Name" + std::to_string(k) + "=" + names[who].substr(0, 19) + "\n";
        return text;
    };
    ScratchDir::write(FileName, fileOf(0));
    pid_t savers[2];
    for (int who = 0; who < 2; ++who) {
        savers[who] = fork();
        ASSERT_GE(savers[who], 0);
        if (savers[who] == 0) {
            idlewarden::BotInstance saver(1);
            test::AnswerLog recorder;
            saver.callback = test::AnswerLog::callback();
            saver.enabled = who == 1;
            saver.afkTime = static_cast<uint16_t>(10 + who);
            for (int k = 0; k < 200; ++k) saver.exemptList.append(idlewarden::ExemptName::make(names[who].c_str()));
            int failed = 0;
            for (int i = 0; i < Saves; ++i) {
                saver.saveSettings(sysop);
                for (const auto& sent : recorder.take()) failed += sent.text == SaveFailed;
            }
            _exit(failed == 0 ? 0 : 1);
        }
    }
    const std::string whole[2] = {fileOf(0), fileOf(1)};
    int reads = 0, torn = 0, running = 2;
    while (running > 0 || reads < 100) {
        const std::string text = ScratchDir::read(FileName);
        ++reads;
        torn += text != whole[0] && text != whole[1];
        for (pid_t& saver : savers) {
            int status = 0;
            if (saver > 0 && waitpid(saver, &status, WNOHANG) == saver) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a save failed";
                saver = 0;
                --running;
            }
        }
        if (reads > 1000000) break;  // bounded, should the savers hang
    }
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    EXPECT_EQ(running, 0);
    EXPECT_EQ(entries(), std::set<std::string>{FileName});
}

// A Notepad "Unicode" file: the names arrive as the text they are (UTF-8
// here), and the operator removes each by typing it.
TEST_F(SettingsTest, UnicodeNamesOfAUtf16FileAreRemovedByTheirNames) {
    struct Case {
        const char* name;
        bool bigEndian;
    };
    for (const Case& c : {Case{"Zo\xC3\xAB", false}, Case{"J\xC3\xBCrgen", true}, Case{"Ace\xF0\x9F\x98\x80", false},
                          Case{"\xF0\x9D\x84\x9E"
                               "Clef",
                               true}}) {
        SCOPED_TRACE(c.name);
        bot.exemptList.clear();
        load(test::markedFile(std::string("[Exemptions]\r\nName1=") + c.name + "\r\nName2=Bob\r\n",
                              c.bigEndian ? test::Marked::Utf16Be : test::Marked::Utf16Le));
        EXPECT_EQ(names(), (Lines{c.name, "Bob"}));
        EXPECT_EQ(command(sysop, "delexempt", c.name), Lines{std::string(c.name) + " Deleted Successfully!"});
        EXPECT_EQ(names(), Lines{"Bob"});
    }
}

// A host that left errno at EINTR from a call of its own: the load reads
// the file as always (in a child, so that a load that never ends fails).
TEST_F(SettingsTest, ALoadStartingWithErrnoAtEintrReadsTheFile) {
    ScratchDir::write(FileName, "[Settings]\nEnabled=1\nAfkTime=9\n[Exemptions]\nName1=Ann\n");
    const int result = test::inChild([&] {
        alarm(10);
        errno = EINTR;
        bot.loadSettings();
        return bot.enabled && bot.afkTime == 9 && names() == Lines{"Ann"} ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << (result == -1 ? "the load did not end" : "the load did not read the file");
}

// The file cannot grow past a few bytes (a child with a small file-size
// limit): the save says it failed, the old file stays byte for byte and
// no new file is left beside it.
TEST_F(SettingsTest, ASaveWhoseWriteFailsSaysSoAndKeepsTheOldFile) {
    const std::string old = "[Settings]\nEnabled=0\nAfkTime=3\n";
    ScratchDir::write(FileName, old);
    bot.afkTime = 7;
    addNames({"Ann", "Bob", "Cid", "Dee", "Eve", "Fay", "Gus", "Hal"});
    EXPECT_EQ(test::inChild([&] {
                  test::FileSizeLimit limit;
                  if (!limit.set(40)) return 2;
                  return save() == Lines{SaveFailed} ? 0 : 1;
              }),
              0)
        << "the save did not say it failed";
    EXPECT_EQ(ScratchDir::read(FileName), old);
    EXPECT_EQ(entries(), std::set<std::string>{FileName});
    // Without the limit the same save works.
    EXPECT_EQ(save(), Lines{SaveComplete});
}

}  // namespace
