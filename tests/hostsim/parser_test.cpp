// hostsim's scenario parser and command line: what they refuse, and where
// they say so.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "options.h"
#include "scenario.h"

namespace {

// Parses `lines` as one statement (the first line, then its here-document).
hostsim::Statement parse(const std::vector<std::string>& lines) {
    // lines[0] goes straight to parseLine, so the lambda hands out the here-document lines from
    // index 1 on and reports false once they run out.
    size_t next = 1;
    int line = 1;
    auto more = [&](std::string& text) {
        if (next >= lines.size()) return false;
        text = lines[next++];
        return true;
    };
    return *hostsim::parseLine(lines[0], line, more);
}

// One refused statement: its lines, the 1-based line and column the error must point at, and a
// fragment the message must contain.
struct Refused {
    std::vector<std::string> lines;
    int line, column;
    const char* message;  // a part of the error
};

// Columns are 1-based and mark the offending token: in "tick 5 each 1s" the letters of tick are
// columns 1 to 4, the space 5, the 5 column 6, the space 7, so "each" starts at column 8.
TEST(ScenarioParser, RefusesWhatCannotRunAtItsColumn) {
    const Refused cases[] = {
        // Durations are checked once multiplied by their unit: no wrap.
        {{"wait 213503982335d"}, 1, 6, "is longer than 100 days"},
        {{"wait 100d1ms"}, 1, 6, "is longer than 100 days"},
        {{"pace 99999999999999999999999ms"}, 1, 6, "is longer than 100 days"},
        {{"wait 5 minutes"}, 1, 6, "expected a duration such as 5m"},
        {{"clock -1"}, 1, 7, "a clock value in milliseconds -1 is out of range (0 to"},
        {{"tick 0 every 1s"}, 1, 6, "a number of ticks 0 is out of range (1 to 100000000)"},
        {{"tick 100000001 every 1ms"}, 1, 6, "out of range (1 to 100000000)"},
        {{"tick 5 each 1s"}, 1, 8, "expected \"every DURATION\""},
        {{"autospec maybe"}, 1, 10, "expected on or off"},
        {{"set Ann"}, 1, 8, "expected \"access N\", \"ship N\" or both"},
        {{"player 3 \"A\\x00\""}, 1, 12, "\\x00 cannot be in a quoted text"},
        {{"player 3 \"A\\xZ1\""}, 1, 12, "expected two hex digits after \\x"},
        {{"reset again"}, 1, 7, "expected \"drop NAME...\" or \"with <<END\""},
        {{"reset with <<END", "3 Ann", "4 Ann", "END"}, 3, 1, "lists ident 4 or name \"Ann\" twice (line 2)"},
        {{"reset with <<END", "3 Ann frob 1", "END"}, 2, 7, "expected \"access N\" or \"ship N\""},
        {{"file a escaped <<END", "ok\\r\\n", "bad\\q", "END"}, 3, 4, "after the backslash"},
        {{"file a escaped <<END", "\\x4", "END"}, 2, 1, "after the backslash"},
    };
    // A case that parses without throwing is a failure; one that throws ScenarioError is checked
    // for line, column and message, and any other exception type leaves the test.
    for (const Refused& c : cases) {
        try {
            parse(c.lines);
            ADD_FAILURE() << c.lines[0] << ": accepted";
        } catch (const hostsim::ScenarioError& e) {
            EXPECT_EQ(e.line, c.line) << c.lines[0];
            EXPECT_EQ(e.column, c.column) << c.lines[0] << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.lines[0] << ": " << e.what();
        }
    }
}

// 100d is 100 × 86,400,000 = 8,640,000,000 ms, which does not fit in 32 bits, so durationMs must
// be wider and the limit itself is accepted.
TEST(ScenarioParser, ReadsTheNewFormsExactly) {
    EXPECT_EQ(parse({"wait 100d"}).durationMs, 8640000000u);
    // 4294967000 sits just below 2^32 (4294967296), so the largest clock values still parse.
    EXPECT_EQ(parse({"clock 4294967000"}).clockMs, 4294967000u);
    const hostsim::Statement ticks = parse({"tick 100000000 every 1ms"});
    EXPECT_EQ(ticks.count, 100000000u);
    EXPECT_EQ(ticks.durationMs, 1u);
    EXPECT_EQ(parse({"tick"}).count, 1u);
    // The expected literal is split because "\x07A" would be read as the single hex escape \x07A;
    // the scenario's \x41 must come back as A.
    EXPECT_EQ(parse({"player 3 \"Bell\\x07\\x41\""}).players.at(0).name,
              "Bell\x07"
              "A");
    EXPECT_EQ(parse({"file a escaped <<END", "[S]\\r\\n", "k=\\t\\\\\\xFF", "END"}).body, "[S]\r\nk=\t\\\xFF");
    EXPECT_EQ(parse({"file a <<END", "x\\n", "END"}).body, "x\\n\n");
    // The blank roster line is skipped and the quoted name keeps its space, so two players result,
    // the second with access 3.
    const hostsim::Statement roster = parse({"reset with <<END", "4 Bo ship 2", "", "6 \"Dee Dee\" access 3", "END"});
    ASSERT_EQ(roster.players.size(), 2u);
    EXPECT_EQ(roster.players[1].name, "Dee Dee");
    EXPECT_EQ(roster.players[1].fields.access, 3);
    // An empty here-document still marks the statement as carrying a roster.
    EXPECT_TRUE(parse({"reset with <<END", "END"}).withRoster);
}

struct BadCommandLine {
    std::vector<std::string> words;
    const char* message;
};

// Spellings are normalised before conflicts are reported: --no-colour is named --no-color, and -q
// counts as a second --quiet.
TEST(CommandLine, RefusesRepeatedContradictoryAndSurplusWords) {
    const BadCommandLine cases[] = {
        {{"--keep", "--clean"}, "--keep and --clean contradict each other; give one of them"},
        {{"--color", "--no-colour"}, "--color and --no-color contradict each other"},
        {{"--strict-records", "--no-strict-records"}, "contradict each other"},
        {{"--quiet", "-q"}, "--quiet is given twice"},
        {{"--check-settings", "a.ini", "--check-settings", "b.ini"}, "--check-settings is given twice"},
        {{"--check-settings", "a.ini", "b.ini"}, "plays no scenario; remove b.ini"},
        {{"--workdir", "a", "--workdir", "b"}, "--workdir is given twice"},
        {{"--bare", "x.scn"}, "--bare is for interactive mode"},
        {{"--report", "p.html", "--check-settings", "a.ini"},
         "--report draws a session and --check-settings plays none"},
        {{"--anonymize", "t.scn", "--report", "p.html"}, "--report draws a session and --anonymize plays none"},
        {{"--report", "a.html", "--report", "b.html", "x.scn"}, "--report is given twice"},
        {{"x.scn", "--report"}, "--report needs a file"},
        {{"a.scn", "b.scn"}, "only one scenario file at a time: a.scn and b.scn"},
        {{"--module"}, "--module needs a path"},
        {{"--frob"}, "unknown option --frob"},
    };
    for (const BadCommandLine& c : cases) {
        // A fresh Args and error string for each case, so no failure leaks into the next.
        hostsim::Args args;
        std::string error;
        EXPECT_FALSE(hostsim::parseArgs(c.words, args, error)) << c.words[0];
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    hostsim::Args args;
    std::string error;
    // A mixed valid line: --no-colour sets colour to 0, -q sets quiet, and the one bare word is
    // the scenario.
    ASSERT_TRUE(hostsim::parseArgs({"--no-colour", "--keep", "--module", "m.so", "-q", "s.scn"}, args, error)) << error;
    EXPECT_EQ(args.colour, 0);
    EXPECT_TRUE(args.keep && args.quiet);
    EXPECT_EQ(args.module, "m.so");
    EXPECT_EQ(args.scenario, "s.scn");
}

}  // namespace
