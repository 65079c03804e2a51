// The settings file: what a load takes from it, what a save writes, and
// that a save never leaves a broken or missing file behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

#include "settings_fixture.h"

namespace {

using namespace settings_test;

// The scratch directory holds no settings file, so the load must leave every field as it was,
// including a name added before it, and send nothing to the host.
TEST_F(SettingsTest, NoFileChangesNothing) {
    addNames({"Kept"});
    bot.loadSettings();
    EXPECT_FALSE(bot.enabled);
    EXPECT_EQ(bot.afkTime, 0);
    EXPECT_EQ(names(), Lines{"Kept"});
    EXPECT_TRUE(host.take().empty());
}

// Each value that sets the flag starts, once blanks are trimmed, with a digit 1 to 9, as in "7",
// "10", "1x" and " 1 ". Values starting with "0", "-" or a letter, and the empty value, leave it
// off.
TEST_F(SettingsTest, EnabledReadsItsFirstCharacterAndNeverClears) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},   {"7", true},    {"10", true}, {"1x", true},  {" 1 ", true}, {"0", false},
        {"-1", false}, {"yes", false}, {"", false},  {"01", false}, {"-", false},
    };
    for (const auto& [value, sets] : cases) {
        SCOPED_TRACE(std::string("Enabled=") + value);
        bot.enabled = false;
        load(std::string("[Settings]\nEnabled=") + value + "\nAfkTime=3\n");
        EXPECT_EQ(bot.enabled, sets);
        // With the flag already on, reloading the same file, even one with Enabled=0, must keep it
        // on: a load only ever turns it on.
        bot.enabled = true;
        bot.loadSettings();
        EXPECT_TRUE(bot.enabled);
    }
    bot.enabled = false;
    // A file without an Enabled key leaves the flag off.
    load("[Settings]\nAfkTime=3\n");
    EXPECT_FALSE(bot.enabled);
    EXPECT_TRUE(host.take().empty());
}

// The whole value must be an optional "-" and digits, or the same in double quotes; anything else
// keeps the earlier 9. Numbers wrap modulo 65536: "-5" gives 65536 - 5 = 65531, "65536" gives 0,
// and "70000" gives 70000 - 65536 = 4464.
TEST_F(SettingsTest, AfkTimeIsReadWholeAndWrapsTo16Bits) {
    const std::pair<const char*, uint16_t> cases[] = {
        {"15", 15}, {"0015", 15}, {"12345", 12345}, {"65531", 65531}, {"65535", 65535}, {"-5", 65531},
        {"0", 0},   {"65536", 0}, {"70000", 4464},  {"\"20\"", 20},   {"-", 9},         {"5 min", 9},
        {"", 9},    {"+5", 9},    {"1.5", 9},       {"five", 9},
    };
    for (const auto& [value, limit] : cases) {
        SCOPED_TRACE(std::string("AfkTime=") + value);
        bot.afkTime = 9;
        load(std::string("[Settings]\nAfkTime=") + value + "\n");
        EXPECT_EQ(bot.afkTime, limit);
    }
    bot.afkTime = 9;
    load("[Settings]\nEnabled=1\n");
    EXPECT_EQ(bot.afkTime, 9);
}

// Each operator rule takes a whole number within its range; 0 switches it
// off, and anything else leaves it as it was (here 1).
TEST_F(SettingsTest, RulesTakeOnlyUsableValuesAndNeverClearOtherwise) {
    using idlewarden::RuleTable;
    // Every rule of the table is checked against its own highest value from RuleTable, and one
    // past it.
    for (uint32_t rule = 0; rule < idlewarden::RuleCount; ++rule) {
        const uint16_t highest = RuleTable[rule].highest;
        const std::string top = std::to_string(highest), over = std::to_string(highest + 1u);
        const std::pair<std::string, uint16_t> cases[] = {
            {top, highest}, {"0", 0}, {"-0", 0}, {"\"1\"", 1}, {"01", 1},          {over, 1},
            {"-1", 1},      {"", 1},  {"+1", 1}, {"1 min", 1}, {"99999999999", 1}, {"yes", 1},
        };
        for (const auto& [value, expected] : cases) {
            SCOPED_TRACE(std::string(RuleTable[rule].key) + "=" + value);
            bot.rules = {};
            // The rule starts at 1 rather than 0, so a rejected value shows as an unchanged 1, not
            // as a zero that could also mean "switched off".
            bot.rules.value[rule] = 1;
            load(std::string("[Settings]\n") + RuleTable[rule].key + "=" + value + "\n");
            EXPECT_EQ(bot.rules.value[rule], expected);
            // Loading one rule's key must leave every other rule at the 0 it was reset to.
            for (uint32_t other = 0; other < idlewarden::RuleCount; ++other) {
                if (other != rule) {
                    EXPECT_EQ(bot.rules.value[other], 0) << RuleTable[other].key;
                }
            }
        }
        bot.rules.value[rule] = 1;
        load("[Settings]\nEnabled=1\n");
        EXPECT_EQ(bot.rules.value[rule], 1) << "a missing key leaves the rule";
    }
    EXPECT_TRUE(host.take().empty());
}

TEST_F(SettingsTest, NamesLoadInKeyOrderWithGapsOnce) {
    load("[Exemptions]\nName2=Bob\n");
    EXPECT_EQ(names(), Lines{"Bob"});

    // In key order 1, 4, 5 and 30, "BOB" matches the existing "Bob" with case ignored, and the
    // second Name4 line is ignored. The empty Name5 is the key's first line, so "Dee" is ignored
    // too and the empty value adds no name.
    load("[Exemptions]\nName30=Cy\nName1=ann\nName4=BOB\nName4=Second\nName5=\nName5=Dee\n");
    EXPECT_EQ(names(), (Lines{"Bob", "ann", "Cy"})) << "BOB is Bob already, and only the first line of a key counts";
    load("[Exemptions]\nName30=Cy\nName1=ann\nName2=Bob\n");
    EXPECT_EQ(names(), (Lines{"Bob", "ann", "Cy"})) << "a second load adds nothing";
}

TEST_F(SettingsTest, OnlyNameKeysWithAPlainNumberCount) {
    // Only "name3" and "NAME4" count: the prefix is matched with case ignored, but the number must
    // be plain digits with no leading zero, not zero, and of a size that fits.
    load(
        "[Exemptions]\nName0=Zero\nName01=Lead\nNameX=X\nName=None\nName-1=Minus\nName1a=Tail\n"
        "Name99999999999=Huge\nXName1=Prefix\nName 2=Space\nname3=Small\nNAME4=Caps\n");
    EXPECT_EQ(names(), (Lines{"Small", "Caps"}));
}

TEST_F(SettingsTest, ALongNameLoadsAsItsFirst19Characters) {
    // The 25-character name is cut to its first 19 characters, ending at "S".
    load("[Exemptions]\nName1=ABCDEFGHIJKLMNOPQRSTUVWXY\n");
    EXPECT_EQ(names(), Lines{"ABCDEFGHIJKLMNOPQRS"});
    // Its own 19-character save loads back as the same record, not twice.
    EXPECT_EQ(save(), Lines{SaveComplete});
    // The reloaded 19-character name equals the record already held, so it is skipped, not added a
    // second time.
    bot.loadSettings();
    EXPECT_EQ(names(), Lines{"ABCDEFGHIJKLMNOPQRS"});
}

TEST_F(SettingsTest, WindowsProfileFileWithCrlfAndBlankLines) {
    load(fixture("windows_profile.ini"));
    EXPECT_TRUE(bot.enabled);
    EXPECT_EQ(bot.afkTime, 10);
    EXPECT_EQ(names(), (Lines{"Bob", "Ann", "Cy"}));
}

TEST_F(SettingsTest, HandEditedFileWithBomCommentsCaseBlanksAndQuotes) {
    load(fixture("hand_edited.ini"));
    EXPECT_TRUE(bot.enabled);
    EXPECT_EQ(bot.afkTime, 12);
    // " Ann " keeps its surrounding spaces.
    EXPECT_EQ(names(), (Lines{"Bob", " Ann ", "Cy", "Dee"}));
}

TEST_F(SettingsTest, SaveWritesTheSettingsAndNamesInOrder) {
    bot.enabled = true;
    bot.afkTime = 10;
    addNames({"Bob", "Ann"});
    EXPECT_EQ(save(), Lines{SaveComplete});
    const std::string expected =
        withLineEnds("[Settings]\nEnabled=1\nAfkTime=10\n[Exemptions]\nName1=Bob\nName2=Ann\n");
    EXPECT_EQ(ScratchDir::read(FileName), expected);
    EXPECT_EQ(save(), Lines{SaveComplete});
    EXPECT_EQ(ScratchDir::read(FileName), expected) << "saving twice gives the same file";
    // Neither save leaves the temporary ".new" name behind.
    EXPECT_FALSE(fs::exists("Idlewarden.ini.new"));

    // Removing the first name renumbers the rest; an empty list writes no section.
    command(sysop, "delexempt", "bob");
    save();
    // After "bob" is deleted, Ann moves up from Name2 to Name1.
    EXPECT_EQ(ScratchDir::read(FileName), withLineEnds("[Settings]\nEnabled=1\nAfkTime=10\n[Exemptions]\nName1=Ann\n"));
    command(sysop, "delexempt", "ann");
    bot.enabled = false;
    bot.afkTime = 0;
    save();
    // With the list empty, the save writes no [Exemptions] header at all.
    EXPECT_EQ(ScratchDir::read(FileName), withLineEnds("[Settings]\nEnabled=0\nAfkTime=0\n"));
}

TEST_F(SettingsTest, SaveReplacesEverythingTheOldFileHeld) {
    ScratchDir::write(FileName, "[Other]\nKey=1\n[Exemptions]\nName1=Gone\nName2=AlsoGone\n");
    // A file already named like a temporary one must come through the save untouched, along with
    // its text.
    ScratchDir::write("Idlewarden.ini.new", "left over from a crash");
    bot.afkTime = 3;
    EXPECT_EQ(save(), Lines{SaveComplete});
    // The save drops the [Other] section and the old names: the new file holds only what the bot
    // has now.
    EXPECT_EQ(ScratchDir::read(FileName), withLineEnds("[Settings]\nEnabled=0\nAfkTime=3\n"));
    EXPECT_EQ(ScratchDir::read("Idlewarden.ini.new"), "left over from a crash")
        << "a file of another's name is not ours";
    EXPECT_EQ(entries(), (std::set<std::string>{FileName, "Idlewarden.ini.new"})) << "no temporary file is left";
}

TEST_F(SettingsTest, EveryLimitAndFlagRoundTrips) {
    // The limits cover both ends of the 16-bit range and the step from four to five digits.
    for (uint16_t limit : {0, 1, 9999, 10000, 65531, 65535}) {
        for (bool enabled : {false, true}) {
            SCOPED_TRACE(std::to_string(limit) + (enabled ? " on" : " off"));
            bot.afkTime = limit;
            bot.enabled = enabled;
            ASSERT_EQ(save(), Lines{SaveComplete});
            auto fresh = freshLoad();
            EXPECT_EQ(fresh->afkTime, limit);
            EXPECT_EQ(fresh->enabled, enabled);
        }
    }
}

// A save writes each rule that is on after AfkTime, in table order, and
// leaves out those that are off; a new bot reads back exactly those.
TEST_F(SettingsTest, EveryRuleRoundTripsAndARuleOffLeavesNoKey) {
    const idlewarden::RuleValues cases[] = {
        {{0, 0, 0, 0, 0}}, {{2, 4, 4, 1, 1}}, {{65535, 255, 12, 0, 1}}, {{0, 1, 0, 1, 0}}, {{1, 0, 1, 0, 0}},
    };
    bot.afkTime = 10;
    bot.enabled = true;
    for (const auto& rules : cases) {
        // The expected text lists only the nonzero rules, in table order, right after AfkTime.
        std::string expected = "[Settings]\nEnabled=1\nAfkTime=10\n";
        for (uint32_t i = 0; i < idlewarden::RuleCount; ++i) {
            if (rules.value[i] != 0)
                expected += std::string(idlewarden::RuleTable[i].key) + "=" + std::to_string(rules.value[i]) + "\n";
        }
        SCOPED_TRACE(expected);
        bot.rules = rules;
        ASSERT_EQ(save(), Lines{SaveComplete});
        EXPECT_EQ(ScratchDir::read(FileName), withLineEnds(expected));
        auto fresh = freshLoad();
        // The new bot must read back every rule, zeros included.
        EXPECT_TRUE(std::equal(std::begin(rules.value), std::end(rules.value), std::begin(fresh->rules.value)));
    }
}

TEST_F(SettingsTest, NamesThatTheReaderWouldChangeAreWrittenQuoted) {
    // Names with blanks at either end, quotes, "=", ";" or "[" must come back exactly, so the
    // writer must quote them in some form the reader undoes.
    const Lines tricky = {" Bob",   "Bob ",   " ",   "\t",    "\"Q\"", "'s'",      "\"\"",
                          "\"half", "x\"y\"", "a=b", ";semi", "[br]",  "'mixed\"", "  two  "};
    for (const std::string& n : tricky) bot.exemptList.append(idlewarden::ExemptName::make(n.c_str()));
    ASSERT_EQ(save(), Lines{SaveComplete});
    EXPECT_EQ(test::namesOf(*freshLoad()), tricky);
    // A plain name is written plainly.
    bot.exemptList.clear();
    addNames({"Plain Name"});
    save();
    EXPECT_EQ(ScratchDir::read(FileName),
              withLineEnds("[Settings]\nEnabled=0\nAfkTime=0\n[Exemptions]\nName1=Plain Name\n"));
}

TEST_F(SettingsTest, ALineBreakInANameCannotAddLinesToTheFile) {
    // Each name holds a line break. The file keeps only the text before the first break, so no
    // extra key or section line can reach it.
    addNames({"Bob\nName2=Evil\n[Settings]", "Ann\r\nAfkTime=1"});
    ASSERT_EQ(save(), Lines{SaveComplete});
    EXPECT_EQ(ScratchDir::read(FileName),
              withLineEnds("[Settings]\nEnabled=0\nAfkTime=0\n[Exemptions]\nName1=Bob\nName2=Ann\n"));
    EXPECT_EQ(test::namesOf(*freshLoad()), (Lines{"Bob", "Ann"}));
}

TEST_F(SettingsTest, A150NameListRoundTripsAndAReloadDoesNotDoubleIt) {
    Lines all;
    for (int i = 1; i <= 150; ++i) {
        all.push_back("Player" + std::to_string(i));
        ASSERT_EQ(command(sysop, "addexempt", all.back()), Lines{all.back() + " Added Successfully!"});
    }
    ASSERT_EQ(save(), Lines{SaveComplete});
    // The last of the 150 names is written as Name150.
    EXPECT_NE(ScratchDir::read(FileName).find(withLineEnds("\nName150=Player150\n")), std::string::npos);
    auto fresh = freshLoad();
    EXPECT_EQ(test::namesOf(*fresh), all);
    // Reloading into a bot that already holds the list, fresh or the original, must not double it.
    fresh->loadSettings();
    EXPECT_EQ(test::namesOf(*fresh), all);
    bot.loadSettings();
    EXPECT_EQ(names(), all);
}

TEST_F(SettingsTest, ALargeFileSkipsDuplicatesOnTheStoredFormAndKeepsKeyOrder) {
    // 20,000 keys written last to first. Every 7th repeats the name three
    // keys before it in capitals; every 11th is a 25-character name whose
    // first 19 characters are shared by all of them; Name10 has a second
    // line; the list already holds "player5" from an earlier load.
    constexpr int Count = 20000;
    // This string is exactly 19 characters, so every "k % 11" value, for example
    // "LongNameSharedBy19x-11", is cut down to it and becomes one record.
    const std::string shared19 = "LongNameSharedBy19x";
    auto valueOf = [&](int k) {
        if (k % 11 == 0) return shared19 + "-" + std::to_string(k % 100000);
        // A multiple of 7 repeats key k - 3 in capitals: for k = 7, "PLAYER4" duplicates "Player4"
        // and is skipped. For k = 14, though, key 11 held the long name, so "PLAYER11" is new and
        // is kept.
        if (k % 7 == 0) {
            std::string upper = "Player" + std::to_string(k - 3);
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return upper;
        }
        return "Player" + std::to_string(k);
    };
    std::string file = "[Exemptions]\n";
    // The keys are written from 20000 down to 1, so the load must sort by key number, not by file
    // order.
    for (int k = Count; k >= 1; --k) file += "Name" + std::to_string(k) + "=" + valueOf(k) + "\n";
    file += "Name10=NotTheFirstLine\n";
    addNames({"player5"});
    load(file);

    // What the list must hold: the first of each stored form (19
    // characters, ASCII case ignored) in key order, after what was there.
    Lines expected{"player5"};
    std::set<std::string> seen{"player5"};
    for (int k = 1; k <= Count; ++k) {
        std::string stored = valueOf(k).substr(0, 19);
        std::string form = stored;
        for (char& c : form) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Each form is kept only the first time it appears. Key 5's "Player5" is therefore
        // skipped, because "player5" was seeded into the set.
        if (seen.insert(form).second) expected.push_back(stored);
    }
    const Lines loaded = names();
    ASSERT_EQ(loaded.size(), expected.size());
    EXPECT_EQ(loaded, expected);
    // Index 0 is the name held before the load, so key 1 comes next.
    EXPECT_EQ(loaded[1], "Player1");
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), shared19), 1) << "one record for all the long names";
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "Player5"), 0) << "player5 was there first";
    EXPECT_EQ(std::count(loaded.begin(), loaded.end(), "NotTheFirstLine"), 0);

    // A second load adds nothing.
    bot.loadSettings();
    EXPECT_EQ(names().size(), expected.size());
}

TEST_F(SettingsTest, AFileOver16MiBLoadsNothing) {
    const std::string head = "[Settings]\nEnabled=1\nAfkTime=7\n[Exemptions]\nName1=Bob\n;";
    // The limit is 16 << 20 = 16,777,216 bytes. The padding sits after the ";" that ends the head,
    // so it forms a single comment line, and the file comes to exactly that size.
    const size_t limit = size_t{16} << 20;
    std::string file = head + std::string(limit - head.size() - 1, 'x') + "\n";
    ASSERT_EQ(file.size(), limit);
    load(file);
    EXPECT_TRUE(bot.enabled) << "16 MiB exactly is read";
    EXPECT_EQ(bot.afkTime, 7);
    EXPECT_EQ(names(), Lines{"Bob"});

    // A new bot is used so that values left by the first load cannot hide a second load that read
    // nothing.
    idlewarden::BotInstance other(2);
    other.callback = test::AnswerLog::callback();
    // One byte over the limit, and the whole file is ignored, including the settings at its start.
    ScratchDir::write(FileName, file + "x");
    other.loadSettings();
    EXPECT_FALSE(other.enabled);
    EXPECT_EQ(other.afkTime, 0);
    EXPECT_EQ(test::namesOf(other), Lines{});
    EXPECT_TRUE(host.take().empty());
}

TEST_F(SettingsTest, TwoBotsShareOneFileAndTheLastSaveWins) {
    idlewarden::BotInstance second(2);
    second.callback = test::AnswerLog::callback();
    bot.afkTime = 3;
    addNames({"First"});
    second.afkTime = 8;
    second.enabled = true;
    second.exemptList.append(idlewarden::ExemptName::make("Second"));
    EXPECT_EQ(save(), Lines{SaveComplete});
    second.saveSettings(sysop);
    // save() has already taken the first bot's reply, so only the second bot's reply, from handle
    // 2, is left.
    const auto sent = host.take();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].handle, 2u);
    EXPECT_EQ(sent[0].text, SaveComplete);
    EXPECT_EQ(ScratchDir::read(FileName),
              withLineEnds("[Settings]\nEnabled=1\nAfkTime=8\n[Exemptions]\nName1=Second\n"));
    auto third = freshLoad();
    EXPECT_TRUE(third->enabled);
    EXPECT_EQ(third->afkTime, 8);
    EXPECT_EQ(test::namesOf(*third), Lines{"Second"});
}

TEST_F(SettingsTest, ASaveBlockedByADirectoryFailsAndSaysSo) {
    // A directory with the file's name cannot be replaced. The save reports failure, the directory
    // stays, and no temporary file is left.
    fs::create_directory(FileName);
    bot.afkTime = 5;
    EXPECT_EQ(save(), Lines{SaveFailed});
    EXPECT_TRUE(fs::is_directory(FileName));
    EXPECT_EQ(entries(), std::set<std::string>{FileName}) << "no temporary file is left";
    // The load treats the directory as a missing file, so AfkTime keeps the 5 set above.
    bot.loadSettings();  // a directory reads as no file
    EXPECT_EQ(bot.afkTime, 5);
    EXPECT_EQ(names(), Lines{});
}

}  // namespace
