// The settings check: one warning for each line or value that a load
// ignores or changes, none for what it reads as written, and the same
// reading as the load itself.
#include <gtest/gtest.h>

#if defined(_WIN32)
#include <windows.h>
#endif

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "bot_harness.h"
#include "marked_file.h"
#include "scratch_dir.h"
#include "settings/settings_check.h"

using test::Lines;
using test::ScratchDir;

namespace {

namespace fs = std::filesystem;
using idlewarden::platform::ReadStatus;

// Warning sink handed to the checker: `context` is the Lines the caller passed, and each warning
// is stored as its line number, a colon and the text, the "N: text" form that every expectation
// below is written in.
void collect(void* context, uint32_t line, const char* text) {
    static_cast<Lines*>(context)->push_back(std::to_string(line) + ": " + text);
}

// Runs the checker over raw file bytes, NUL bytes and byte order marks included, since the length
// is passed along with the data. The count the checker returns must equal the warnings it reported
// through collect, so a test fails if the two ever disagree.
Lines check(const std::string& fileText) {
    idlewarden::String text;
    EXPECT_TRUE(text.assign(fileText.data(), static_cast<uint32_t>(fileText.size())));
    Lines warnings;
    const int32_t n = idlewarden::checkSettingsText(text, &collect, &warnings);
    EXPECT_EQ(n, static_cast<int32_t>(warnings.size()));
    return warnings;
}

// Fixtures are found beside this source file through __FILE__, so the path does not depend on the
// working directory.
std::string fixture(const char* name) { return ScratchDir::read(fs::path(__FILE__).parent_path() / "fixtures" / name); }

// Files in the shapes a save writes, plus harmless variations that a load reads the same way: an
// empty file, a byte order mark, a comment after ']', CR LF or a lone CR, '#' comments, and a name
// in double quotes.
TEST(SettingsCheck, WhatASaveWritesIsClean) {
    EXPECT_EQ(check(""), Lines{});
    EXPECT_EQ(check("[Settings]\nEnabled=0\nAfkTime=0\n"), Lines{});
    EXPECT_EQ(check("[Settings]\nEnabled=1\nAfkTime=65535\n[Exemptions]\nName1=Bob\nName2=\"Ann\"\n"), Lines{});
    EXPECT_EQ(check("\xEF\xBB\xBF[Settings] ; main\r\nEnabled=1\rAfkTime=5\r\n# hash comment\n"), Lines{});
    EXPECT_EQ(check(fixture("windows_profile.ini")), Lines{});
    EXPECT_EQ(check("; comment\n\n[Exemptions]\nName3=Cy\nName1=Bob\n"), Lines{}) << "gaps and order are fine";
}

// Each value of `key` on line 2 of [Settings], followed by `rest`, gets the
// warning given, or none.
void expectValues(const char* key, const char* rest, std::initializer_list<std::pair<const char*, const char*>> cases) {
    for (const auto& [value, warning] : cases) {
        SCOPED_TRACE(std::string(key) + "=" + value);
        EXPECT_EQ(check(std::string("[Settings]\n") + key + "=" + value + "\n" + rest),
                  warning == nullptr ? Lines{} : Lines{std::string("2: ") + warning});
    }
}

TEST(SettingsCheck, EnabledAndAfkTimeValues) {
    // Enabled is read by its first character alone: "10" counts as '1' and "01" as '0', while
    // "true" and "-1" start with no digit and are ignored. AfkTime=5 in `rest` keeps the
    // Enabled-without-a-limit warning from appearing.
    expectValues(
        "Enabled", "AfkTime=5\n",
        {
            {"1", nullptr},
            {"7", nullptr},
            {"0", nullptr},
            {"10", "Enabled \"10\" is read as its first character \"1\""},
            {"01", "Enabled \"01\" is read as its first character \"0\""},
            {"true", "Enabled \"true\" is read as its first character \"t\", which is not a number above 0; ignored"},
            {"-1", "Enabled \"-1\" is read as its first character \"-\", which is not a number above 0; ignored"},
            {"x", "Enabled \"x\" is not a number above 0; ignored"},
            {"", "Enabled is empty; ignored"},
        });
    // AfkTime is taken modulo 65536 rather than rejected: 70000 - 65536 = 4464, -5 wraps to 65531,
    // and 99999999999 leaves 59391. "0015" and "-0" name the same number as written and pass. With
    // no Enabled line, no Enabled-without-a-limit warning can arise.
    expectValues("AfkTime", "",
                 {
                     {"15", nullptr},
                     {"0015", nullptr},
                     {"65535", nullptr},
                     {"-0", nullptr},
                     {"70000", "AfkTime \"70000\" is cut to 16 bits: 4464 minutes"},
                     {"-5", "AfkTime \"-5\" is cut to 16 bits: 65531 minutes"},
                     {"99999999999", "AfkTime \"99999999999\" is cut to 16 bits: 59391 minutes"},
                     {"5 min", "AfkTime \"5 min\" is not a whole number of minutes; ignored"},
                     {"-", "AfkTime \"-\" is not a whole number of minutes; ignored"},
                     {"", "AfkTime is empty; ignored"},
                 });
}

TEST(SettingsCheck, OperatorRuleValues) {
    // WarnTime is compared with AfkTime=5 from `rest`, so 5 and 65535 are flagged as never leading
    // to a warning. 65536 and -1 fall outside 0 to 65535 and are dropped before any comparison.
    expectValues("WarnTime", "AfkTime=5\n",
                 {
                     {"4", nullptr},
                     {"0", nullptr},
                     {"0004", nullptr},
                     {"5", "WarnTime 5 is not below AfkTime 5: no warning will ever be sent"},
                     {"65535", "WarnTime 65535 is not below AfkTime 5: no warning will ever be sent"},
                     {"65536", "WarnTime \"65536\" is out of range (0 to 65535); ignored"},
                     {"-1", "WarnTime \"-1\" is out of range (0 to 65535); ignored"},
                     {"2 mins", "WarnTime \"2 mins\" is not a whole number; ignored"},
                     {"", "WarnTime is empty; ignored"},
                 });
    // Without a usable limit in the file nothing is compared.
    EXPECT_EQ(check("[Settings]\nWarnTime=9\n"), Lines{});
    // MinPlayers accepts 0 to 255. The value 256, one past the range, is dropped rather than
    // wrapped as AfkTime is.
    expectValues("MinPlayers", "",
                 {{"255", nullptr}, {"256", "MinPlayers \"256\" is out of range (0 to 255); ignored"}});
    // ExemptLevel accepts 0 to 12. The value 1 is legal but flagged, since by the warning's own
    // text it leaves only level 0 watched.
    expectValues("ExemptLevel", "",
                 {
                     {"2", nullptr},
                     {"12", nullptr},
                     {"1", "ExemptLevel 1 spares ordinary players of level 1 too: only level 0 is watched"},
                     {"13", "ExemptLevel \"13\" is out of range (0 to 12); ignored"},
                 });
    expectValues("LogSpectated", "", {{"1", nullptr}, {"2", "LogSpectated \"2\" is out of range (0 to 1); ignored"}});
    // DryRun=1 is legal yet always reported. Words such as "yes" are not read as a switch.
    expectValues("DryRun", "",
                 {
                     {"0", nullptr},
                     {"1", "DryRun is on: nobody will be spectated or warned, the host's log only names them"},
                     {"yes", "DryRun \"yes\" is not a whole number; ignored"},
                 });
    // The warnings that every value gets apply to rules too.
    EXPECT_EQ(check("[Settings]\nMinPlayers='3'\nminplayers=4\n"),
              (Lines{"2: MinPlayers \"3\" is read without the single quotes around it",
                     "3: MinPlayers repeats line 2; this line is ignored"}));
}

// The rules that the check reports a file to turn on are those a load turns on.
TEST(SettingsCheck, RulesOfAFileAreThoseALoadSets) {
    // A lower-case section and key, a byte order mark, a repeated key and an out-of-range value
    // all go through the same reading as a load.
    idlewarden::String text;
    ASSERT_TRUE(text.assign("\xEF\xBB\xBF[settings]\nwarntime=2\nDryRun=1\nDryRun=0\nMinPlayers=300\n"));
    idlewarden::RuleValues rules;
    // A stale value placed beforehand. The expected result shows it replaced by 0, so the call
    // sets every slot, not only those the file names.
    rules.value[2] = 7;
    ASSERT_TRUE(idlewarden::rulesOfSettingsText(text, rules));
    // The 2 comes from the lower-case warntime line and the trailing 1 from the first DryRun line;
    // the later DryRun=0 is a repeat and is ignored. MinPlayers=300 is out of range, so no 300
    // appears anywhere.
    EXPECT_EQ(std::vector<uint16_t>(std::begin(rules.value), std::end(rules.value)),
              (std::vector<uint16_t>{2, 0, 0, 0, 1}));
}

// A host's roster event right after the connect switches checking off
// again while no limit is set: the Enabled line that switched it on says so.
TEST(SettingsCheck, CheckingOnWithoutALimitIsUndoneByTheRosterEvent) {
    // Every rest below leaves the limit zero or unset: no AfkTime line, an explicit 0, text that
    // is ignored, and 65536, which wraps to 65536 - 65536 = 0.
    const std::string warning =
        "2: Enabled switches checking on, but no time limit (AfkTime above 0) is set: the host's roster event after "
        "the connect switches it off again";
    for (const char* rest : {"", "AfkTime=0\n", "AfkTime=5 min\n", "AfkTime=65536\n"}) {
        SCOPED_TRACE(rest);
        const Lines warnings = check(std::string("[Settings]\nEnabled=1\n") + rest);
        ASSERT_FALSE(warnings.empty());
        EXPECT_EQ(warnings.front(), warning);
    }
    // Checking switched off needs no limit. In the next file the limit line comes before Enabled
    // and still counts, so neither file is warned.
    EXPECT_EQ(check("[Settings]\nAfkTime=0\nEnabled=0\n"), Lines{});
    EXPECT_EQ(check("[Settings]\nAfkTime=1\nEnabled=1\n"), Lines{});
}

TEST(SettingsCheck, AFlawedFileGetsOneWarningPerIgnoredLineInLineOrder) {
    const std::string file =
        "Orphan=1\n"                         // 1
        "[Settings]\n"                       // 2
        "Enabled=true\n"                     // 3
        "AfkTime=5 min\n"                    // 4
        "Colour=blue\n"                      // 5
        "afktime=7\n"                        // 6
        "[Exemptions]\n"                     // 7
        "Name2=bob\n"                        // 8
        "Name1=ABCDEFGHIJKLMNOPQRSTUVWXY\n"  // 9
        "this line has no equals sign\n"     // 10
        "Name3=Bob\n"                        // 11
        "Name1=Again\n"                      // 12
        "Name01=Lead\n"                      // 13
        "Name4=\n"                           // 14
        "Name5=abcdefghijklmnopqrsTAIL\n"    // 15
        "[Other]\n"                          // 16
        "no equals here either\n"            // 17
        "[SETTINGS]\n"                       // 18
        "Enabled=1\n";                       // 19
    // Warnings arrive in line order, and each clash names the earlier line by its key and line
    // number.
    EXPECT_EQ(check(file), (Lines{
                               "1: key \"Orphan\" is outside any section; ignored",
                               "3: Enabled \"true\" is read as its first character \"t\", which is not a number above "
                               "0; ignored",
                               "4: AfkTime \"5 min\" is not a whole number of minutes; ignored",
                               "5: key \"Colour\" is read by no setting (Enabled, AfkTime); ignored",
                               "6: AfkTime repeats line 4; this line is ignored",
                               "9: name \"ABCDEFGHIJKLMNOPQRSTUVWXY\" is cut to 19 characters: \"ABCDEFGHIJKLMNOPQRS\"",
                               "10: line is neither key=value nor a [section]; ignored",
                               "11: name \"Bob\" is already on the list as \"bob\" (Name2, line 8); ignored",
                               "12: Name1 repeats line 9; this line is ignored",
                               "13: key \"Name01\" is not a name key (Name1, Name2, ...); ignored",
                               "14: Name4 is empty; ignored",
                               "15: name \"abcdefghijklmnopqrsTAIL\" is already on the list as \"ABCDEFGHIJKLMNOPQRS\" "
                               "(Name1, line 9); ignored",
                               "16: section [Other] is read by nobody; its lines are ignored",
                               "18: section [SETTINGS] repeats line 2; only the first is read, this one and its lines "
                               "are ignored",
                           }));
}

TEST(SettingsCheck, AgreesWithTheLoadOnAHandEditedFile) {
    // Lines of the fixture that are not listed here get no warning at all.
    const std::string file = fixture("hand_edited.ini");
    EXPECT_EQ(check(file), (Lines{
                               "7: section [Other] is read by nobody; its lines are ignored",
                               "12: name \"Cy\" is read without the single quotes around it",
                               "14: key \"Name01\" is not a name key (Name1, Name2, ...); ignored",
                               "15: key \"Name0\" is not a name key (Name1, Name2, ...); ignored",
                               "16: key \"NameX\" is not a name key (Name1, Name2, ...); ignored",
                               "17: name \" Ann \" begins or ends with a blank, which is part of the name",
                               "18: Name7 is empty; ignored",
                               "19: name \"bob\" is already on the list as \"Bob\" (Name1, line 13); ignored",
                               "21: Name12 repeats line 20; this line is ignored",
                               "23: section [Exemptions] repeats line 10; only the first is read, this one and its "
                               "lines are ignored",
                           }));
    // The load takes exactly the name lines that got no warning, in key order.
    ScratchDir dir;
    ScratchDir::write("Idlewarden.ini", file);
    // The bot loads the file written just before, so its list can be set against the warnings
    // above.
    idlewarden::BotInstance bot(1);
    bot.loadSettings();
    EXPECT_EQ(test::namesOf(bot), (Lines{"Bob", " Ann ", "Cy", "Dee"}));
}

// A NUL byte ends a value as it ends a C text: what follows it is ignored,
// which the check says; and a warning that shows such a byte (or another
// control byte) writes it as \xNN, so that the text is neither cut nor raw.
TEST(SettingsCheck, NulBytesInValuesAndNames) {
    using namespace std::string_literals;
    const std::string file =
        "[Settings]\n"                          // 1
        "AfkTime=5\0junk\n"s                    // 2
        "Enabled=1\0x\n"                        // 3
        "Lan\0g\x1b=1\n"                        // 4
        "[Exemptions]\n"                        // 5
        "Name1=Ab\0cd\n"                        // 6
        "Name2=ABCDEFGHIJKLMNOPQRSTUVWXYZ\0\n"  // 7
        "Na\0me3=x\n"                           // 8
        "Name4=\0y\n";                          // 9
    EXPECT_EQ(check(file),
              (Lines{
                  "2: AfkTime is cut at a NUL byte to \"5\"",
                  "3: Enabled is cut at a NUL byte to \"1\"",
                  "4: key \"Lan\\x00g\\x1B\" is read by no setting (Enabled, AfkTime); ignored",
                  "6: name is cut at a NUL byte to \"Ab\"",
                  "7: name \"ABCDEFGHIJKLMNOPQRSTUVWXYZ\" is cut to 19 characters: \"ABCDEFGHIJKLMNOPQRS\"",
                  "8: key \"Na\\x00me3\" is not a name key (Name1, Name2, ...); ignored",
                  "9: Name4 is empty; ignored",
              }));
    // The literal is split so that the NUL is written \0 followed by a separate "1"; written
    // together, \01 would be one octal escape for byte 1. A value cut to nothing gets both the cut
    // warning and the empty warning on the same line.
    EXPECT_EQ(check("[Settings]\nEnabled=\0"
                    "1\n"s),
              (Lines{"2: Enabled is cut at a NUL byte to \"\"", "2: Enabled is empty; ignored"}));
    ScratchDir dir;
    ScratchDir::write("Idlewarden.ini", file);
    idlewarden::BotInstance bot(1);
    bot.loadSettings();
    // The load agrees with the warnings: both values end at their NULs, giving on and 5, and only
    // Name1 and Name2 yield names.
    EXPECT_TRUE(bot.enabled);
    EXPECT_EQ(bot.afkTime, 5);
    EXPECT_EQ(test::namesOf(bot), (Lines{"Ab", "ABCDEFGHIJKLMNOPQRS"}));
}

// A file that cannot be read gives a status instead of warnings. The cases are a missing path, a
// directory and a file over the size limit.
TEST(SettingsCheck, AFileThatCannotBeReadSaysWhy) {
    ScratchDir dir;
    Lines warnings;
    // n starts at 99, so the 1 seen after the successful read must have come from the call.
    int32_t n = 99;
    EXPECT_EQ(idlewarden::checkSettingsFile("missing.ini", &collect, &warnings, n), ReadStatus::Missing);
    fs::create_directory("folder.ini");
    EXPECT_EQ(idlewarden::checkSettingsFile("folder.ini", &collect, &warnings, n), ReadStatus::NotAFile);
    // The file is 11 + 10 + 1 = 22 header bytes, then (16 MiB - 22) x's and a newline, 16 MiB + 1
    // bytes in all. It is refused as too large before its Enabled=x line is ever judged.
    ScratchDir::write("big.ini", "[Settings]\nEnabled=x\n;" + std::string((size_t{16} << 20) - 22, 'x') + "\n");
    EXPECT_EQ(idlewarden::checkSettingsFile("big.ini", &collect, &warnings, n), ReadStatus::TooLarge);
    // None of the three failed reads reported a warning through the callback.
    EXPECT_EQ(warnings, Lines{});
    ScratchDir::write("ok.ini", "[Settings]\nEnabled=x\n");
    EXPECT_EQ(idlewarden::checkSettingsFile("ok.ini", &collect, &warnings, n), ReadStatus::Ok);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(warnings, Lines{"2: Enabled \"x\" is not a number above 0; ignored"});
}

TEST(SettingsCheck, ALargeFileIsCheckedWhole) {
    std::string file = "[Exemptions]\n";
    for (int k = 1; k <= 20000; ++k) file += "Name" + std::to_string(k) + "=P" + std::to_string(k % 10000) + "\n";
    const Lines warnings = check(file);
    ASSERT_EQ(warnings.size(), 10000u) << "the second half repeats the first";
    EXPECT_EQ(warnings.front(), "10002: name \"P1\" is already on the list as \"P1\" (Name1, line 2); ignored");
    EXPECT_EQ(warnings.back(), "20001: name \"P0\" is already on the list as \"P0\" (Name10000, line 10001); ignored")
        << "in line order";
}

// A file and the warnings it gets.
struct FileCase {
    // `what` labels the case in SCOPED_TRACE, and `file` holds the raw bytes, NULs included.
    // `warnings` is the full expected list, empty for a file that must read clean.
    const char* what;
    std::string file;
    Lines warnings;
};

// The checker's list: every way in which a person could read a line other
// than the module does, each with the warning it gets (and a neighbour that
// reads alike and gets none). The guides point here instead of restating it.
TEST(SettingsCheck, EveryLineAPersonCouldReadAnotherWayIsWarned) {
    using namespace std::string_literals;
    // Each trap sits beside a neighbour that must stay clean: Ann#Lee, a ';' or blank inside a
    // name in double quotes, O'Neil, a tab inside a name, Enabled=0 and a zero-padded AfkTime. In
    // the UTF-16 cases "\0001" is a three-digit octal NUL escape followed by the character 1.
    const FileCase cases[] = {
        {"text after ]", "[Settings]Enabled=1\n", {"1: text after \"]\" is not read: \"Enabled=1\""}},
        {"a comment after ]", "[Settings] ; main\n# hash\n", {}},
        {"[ without ]",
         "[Settings]\nAfkTime=5\n[Exemptions\nName1=Bob\n",
         {"3: line starts with \"[\" but has no \"]\": it opens no section, so the lines after it stay in section "
          "[Settings]",
          "4: key \"Name1\" is read by no setting (Enabled, AfkTime); ignored"}},
        {"[ without ] first",
         "[Settings\nEnabled=1\n",
         {"1: line starts with \"[\" but has no \"]\": it opens no section, so the lines after it stay outside any "
          "section",
          "2: key \"Enabled\" is outside any section; ignored"}},
        {"NUL byte", "[Exemptions]\nName1=Bo\0b\n"s, {"2: name is cut at a NUL byte to \"Bo\""}},
        {"control byte", "[Exemptions]\nName1=Bo\x1b[31m\n", {"2: name \"Bo\\x1B[31m\" holds a control byte"}},
        {"a tab inside a name", "[Exemptions]\nName1=Bo\tb\n", {}},
        {"comment after a value",
         "[Exemptions]\nName1=Bob ; the boss\nName2=Cy #2\nName3=\"Dee ; quoted\"\nName4=Ann#Lee\n",
         {"2: name \"Bob ; the boss\" holds a comment: a \";\" or \"#\" after a value is part of the value",
          "3: name \"Cy #2\" holds a comment: a \";\" or \"#\" after a value is part of the value"}},
        {"a ; anywhere in a name",
         "[Exemptions]\nName1=Sage;admin\nName2=Bob;\nName3=\"Dee;quoted\"\n",
         {"2: name \"Sage;admin\" holds a \";\", which starts no comment there: it is part of the name",
          "3: name \"Bob;\" holds a \";\", which starts no comment there: it is part of the name"}},
        {"quotes that are no pair around the name",
         "[Exemptions]\nName1=\"Big Bob\nName2=\"Ann\"\"\nName3=O'Neil\nName4='Cy\nName5=Di\"e\n",
         {"2: name \"\"Big Bob\" holds a quote that is part of the name: only a pair around the whole value is taken "
          "off",
          "3: name \"Ann\"\" holds a quote that is part of the name: only a pair around the whole value is taken off",
          "5: name \"'Cy\" holds a quote that is part of the name: only a pair around the whole value is taken off",
          "6: name \"Di\"e\" holds a quote that is part of the name: only a pair around the whole value is taken "
          "off"}},
        {"blank at a name's edge",
         "[Exemptions]\nName1=\"Bob \"\nName2=\" Ann\"\n",
         {"2: name \"Bob \" begins or ends with a blank, which is part of the name",
          "3: name \" Ann\" begins or ends with a blank, which is part of the name"}},
        {"single quotes",
         "[Settings]\nAfkTime='5'\n",
         {"2: AfkTime \"5\" is read without the single quotes around it"}},
        {"name over 19 bytes",
         "[Exemptions]\nName1=ABCDEFGHIJKLMNOPQRST\n",
         {"2: name \"ABCDEFGHIJKLMNOPQRST\" is cut to 19 characters: \"ABCDEFGHIJKLMNOPQRS\""}},
        {"unknown section", "[Colours]\nRed=1\n", {"1: section [Colours] is read by nobody; its lines are ignored"}},
        {"unknown key",
         "[Settings]\nColour=1\n",
         {"2: key \"Colour\" is read by no setting (Enabled, AfkTime); ignored"}},
        {"not a name key",
         "[Exemptions]\nName01=Bob\n",
         {"2: key \"Name01\" is not a name key (Name1, Name2, ...); ignored"}},
        {"key outside a section", "AfkTime=5\n", {"1: key \"AfkTime\" is outside any section; ignored"}},
        {"not key=value", "[Settings]\nAfkTime\n", {"2: line is neither key=value nor a [section]; ignored"}},
        {"repeated section",
         "[Settings]\n[settings]\n",
         {"2: section [settings] repeats line 1; only the first is read, this one and its lines are ignored"}},
        {"repeated key", "[Settings]\nAfkTime=5\nafktime=6\n", {"3: AfkTime repeats line 2; this line is ignored"}},
        {"repeated name key",
         "[Exemptions]\nName1=Bob\nName1=Ann\n",
         {"3: Name1 repeats line 2; this line is ignored"}},
        {"repeated name",
         "[Exemptions]\nName2=BOB\nName1=Bob\n",
         {"2: name \"BOB\" is already on the list as \"Bob\" (Name1, line 3); ignored"}},
        {"empty name", "[Exemptions]\nName1=\n", {"2: Name1 is empty; ignored"}},
        {"sign or leading zero that changes the reading",
         "[Settings]\nEnabled=01\nAfkTime=-5\n",
         {"2: Enabled \"01\" is read as its first character \"0\"",
          "3: AfkTime \"-5\" is cut to 16 bits: 65531 minutes"}},
        {"leading zeros that change nothing", "[Settings]\nEnabled=0\nAfkTime=0015\n", {}},
        {"not a number",
         "[Settings]\nEnabled=+1\nAfkTime=5 min\n",
         {"2: Enabled \"+1\" is read as its first character \"+\", which is not a number above 0; ignored",
          "3: AfkTime \"5 min\" is not a whole number of minutes; ignored"}},
        {"out of range", "[Settings]\nAfkTime=70000\n", {"2: AfkTime \"70000\" is cut to 16 bits: 4464 minutes"}},
        {"Enabled on without a limit",
         "[Settings]\nEnabled=1\n",
         {"2: Enabled switches checking on, but no time limit (AfkTime above 0) is set: the host's roster event after "
          "the connect switches it off again"}},
        {"CR alone ends lines", "[Settings]\rEnabled=1\rAfkTime=5\r", {}},
        {"UTF-16 LE with its mark",
         "\xFF\xFE[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0X\0=\0001\0"s,
         {"2: key \"X\" is read by no setting (Enabled, AfkTime); ignored"}},
        {"UTF-16 BE with its mark",
         "\xFE\xFF\0[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\n\0X\0=\0001"s,
         {"2: key \"X\" is read by no setting (Enabled, AfkTime); ignored"}},
    };
    // The whole warning list is compared, so an extra warning on a clean neighbour fails as surely
    // as a missing one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(check(c.file), c.warnings);
    }
}

using test::Marked;
using test::markedFile;

// A character that a person does not see, or takes for a plain space, is
// part of a name as the module holds it ("Bob" followed by U+00A0 exempts
// nobody called Bob): warned in every encoding a file comes in. On Windows
// the module holds the ANSI code page's form, which may have no such
// character; every such line is still warned (what of, the code page
// decides), and a name the code page holds stays clean.
TEST(SettingsCheck, CharactersAPersonCannotSeeAreWarnedInEveryEncoding) {
    // Literals are split where the next letter is a hex digit. "\x80" followed directly by "Bob"
    // would read as one escape \x80B, out of a char's range; the same holds for the 'e' after \xA0
    // and after \xBF.
    const std::string names =
        "[Exemptions]\n"
        "Name1=Bob\xC2\xA0\n"   // 2: U+00A0 at the end
        "Name2=\xC2\xA0Sage\n"  // 3: and at the start
        "Name3=Big\xE3\x80\x80"
        "Bob\n"  // 4: U+3000, an ideographic space
        "Name4=Jo\xE2\x81\xA0"
        "e\n"  // 5: U+2060, a word joiner
        "Name5=Ev\xEF\xBB\xBF"
        "e\n"                     // 6: U+FEFF inside the text
        "Name6=Cy\xE2\x80\x8B\n"  // 7: U+200B, a zero-width space
        "Name7=Zo\xC3\xAB\n";     // 8: a letter that shows
    const char* const says =
        " holds a character that does not show or looks like a plain space (shown as <U+...>), "
        "which is part of the name";
    // Expected everywhere but Windows, where the wording of each warning depends on the ANSI code
    // page.
    const Lines expected = {
        std::string("2: name \"Bob<U+00A0>\"") + says,    std::string("3: name \"<U+00A0>Sage\"") + says,
        std::string("4: name \"Big<U+3000>Bob\"") + says, std::string("5: name \"Jo<U+2060>e\"") + says,
        std::string("6: name \"Ev<U+FEFF>e\"") + says,    std::string("7: name \"Cy<U+200B>\"") + says,
    };
    // markedFile turns the one UTF-8 text into each of the three encodings, each with its byte
    // order mark.
    for (const Marked as : {Marked::Utf8, Marked::Utf16Le, Marked::Utf16Be}) {
        SCOPED_TRACE(static_cast<int>(as));
        const Lines warnings = check(markedFile(names, as));
#if defined(_WIN32)
        std::set<std::string> warned;
        for (const std::string& w : warnings) warned.insert(w.substr(0, w.find(':')));
        EXPECT_EQ(warned, (std::set<std::string>{"2", "3", "4", "5", "6", "7"})) << ::testing::PrintToString(warnings);
#else
        EXPECT_EQ(warnings, expected);
#endif
    }
    // A file without a mark is the system's own text: UTF-8 on POSIX, where
    // a byte of another code page is no character; the ANSI code page on
    // Windows (0xA0 is U+00A0 in the usual ones).
#if defined(_WIN32)
    EXPECT_EQ(check("[Exemptions]\nName1=Bob\xA0\n"), Lines{std::string("2: name \"Bob<U+00A0>\"") + says});
#else
    // On POSIX an unmarked file is UTF-8, so the plain source text gets the same six warnings.
    EXPECT_EQ(check(names), expected);
    // The bytes 0xA0 and 0xEB are not valid UTF-8 where they stand, so each is shown as \xNN
    // rather than as a code point.
    EXPECT_EQ(check("[Exemptions]\nName1=Bob\xA0\nName2=Zo\xEB\n"),
              (Lines{"2: name \"Bob\\xA0\" holds a byte that is no character of this system's text (shown as \\xNN)",
                     "3: name \"Zo\\xEB\" holds a byte that is no character of this system's text (shown as \\xNN)"}));
#endif
}

// On Windows the module holds a Unicode file's names in the ANSI code page
// (as the profile API gives them): a name that the code page cannot hold
// becomes another name, which is then exempt instead. The check says which
// name, and what it becomes; the load holds exactly that. On POSIX the
// module holds every name as written.
TEST(SettingsCheck, ANameTheCodePageChangesIsWarnedWithWhatItBecomes) {
    // Three names: one with U+0141, one made of U+65E5 and U+672C (as the expected warnings show
    // them), and Zo\xC3\xAB, which code page 1252 can hold.
    const std::string names = "[Exemptions]\nName1=\xC5\x81ukasz\nName2=\xE6\x97\xA5\xE6\x9C\xAC\nName3=Zo\xC3\xAB\n";
#if defined(_WIN32)
    // The expected forms are those of code page 1252, so any other ANSI code page skips the test
    // rather than failing it.
    if (GetACP() != 1252) GTEST_SKIP() << "written for the code page 1252, this system's is " << GetACP();
    const char* const says = ": this system's code page has no character for some of it";
    const Lines warned = {std::string("2: name \"<U+0141>ukasz\" is held as \"Lukasz\"") + says,
                          std::string("3: name \"<U+65E5><U+672C>\" is held as \"??\"") + says};
    // Under code page 1252, U+0141 is held as L and each character the page lacks as '?'. The
    // third name becomes the single byte 0xEB and gets no warning.
    const Lines held = {"Lukasz", "??", "Zo\xEB"};
#else
    const Lines warned = {};
    // On POSIX the load holds the UTF-8 bytes exactly as written, and nothing is warned.
    const Lines held = {"\xC5\x81ukasz", "\xE6\x97\xA5\xE6\x9C\xAC", "Zo\xC3\xAB"};
#endif
    for (const Marked as : {Marked::Utf8, Marked::Utf16Le, Marked::Utf16Be}) {
        SCOPED_TRACE(static_cast<int>(as));
        // The check and the load run on the same encoded bytes, so what a warning says a name
        // becomes is what the bot then holds.
        EXPECT_EQ(check(markedFile(names, as)), warned);
        // Each pass writes its own file before loading it.
        ScratchDir dir;
        ScratchDir::write("Idlewarden.ini", markedFile(names, as));
        idlewarden::BotInstance bot(1);
        bot.loadSettings();
        EXPECT_EQ(test::namesOf(bot), held);
    }
}

// Lines ended by CR alone, UTF-16 with its mark and a '[' without ']' load
// as the system's profile API reads them; only the '[' is warned of.
TEST(SettingsCheck, ALoadReadsCrOnlyAndUtf16FilesAsTheirLinesSay) {
    using namespace std::string_literals;
    // In the last case the '[Other' line opens no section, so AfkTime=7 still belongs to
    // [Settings], as the system's profile API reads it. Only that '[' line is warned.
    const FileCase cases[] = {
        {"CR", "[Settings]\rEnabled=1\rAfkTime=7\r[Exemptions]\rName1=Bob\r", {}},
        {"UTF-16 LE",
         "\xFF\xFE[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\r\0\n\0E\0n\0a\0b\0l\0e\0d\0=\0001\0\r\0\n\0"
         "A\0f\0k\0T\0i\0m\0e\0=\0007\0\n\0[\0E\0x\0e\0m\0p\0t\0i\0o\0n\0s\0]\0\n\0N\0a\0m\0e\0001\0=\0B\0o\0b\0"s,
         {}},
        {"UTF-16 BE",
         "\xFE\xFF\0[\0S\0e\0t\0t\0i\0n\0g\0s\0]\0\n\0E\0n\0a\0b\0l\0e\0d\0=\0001\0\n"
         "\0A\0f\0k\0T\0i\0m\0e\0=\0007\0\n\0[\0E\0x\0e\0m\0p\0t\0i\0o\0n\0s\0]\0\n\0N\0a\0m\0e\0001\0=\0B\0o\0b"s,
         {}},
        {"[ without ]",
         "[Settings]\nEnabled=1\n[Other\nAfkTime=7\n[Exemptions]\nName1=Bob\n",
         {"3: line starts with \"[\" but has no \"]\": it opens no section, so the lines after it stay in section "
          "[Settings]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own ScratchDir and its own bot, so no loaded state carries from one
        // file into the next.
        ScratchDir dir;
        ScratchDir::write("Idlewarden.ini", c.file);
        idlewarden::BotInstance bot(1);
        bot.loadSettings();
        // Every shape must load the same three settings: checking on, a limit of 7 and the single
        // name Bob.
        EXPECT_TRUE(bot.enabled);
        EXPECT_EQ(bot.afkTime, 7);
        EXPECT_EQ(test::namesOf(bot), Lines{"Bob"});
        EXPECT_EQ(check(c.file), c.warnings);
    }
}

}  // namespace
