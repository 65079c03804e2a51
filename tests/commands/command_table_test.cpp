// The command table against itself and against the documents that list the
// commands: the README's command table and the operators' guide's commands
// and help sections must show every command at its lowest level, and
// nothing the table has not. Also the word comparisons that dispatch and
// help use.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "commands/command_table.h"

using namespace idlewarden;

namespace {

using Levels = std::map<std::string, int32_t>;  // command word -> lowest level

Levels tableLevels() {
    Levels levels;
    for (const CommandEntry& c : commandTable()) levels[c.word] = c.lowest;
    return levels;
}

std::vector<std::string> readLines(const char* path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Each "!word" in `text`, as the word.
std::vector<std::string> commandWords(const std::string& text) {
    static const std::regex word("!([a-z]+)");
    std::vector<std::string> words;
    for (std::sregex_iterator i(text.begin(), text.end(), word), end; i != end; ++i) words.push_back((*i)[1]);
    return words;
}

// README.md: the rows "| L to 12 ... | `!word ...`, ... |" under "### Commands and help".
Levels readmeLevels() {
    static const std::regex row(R"(^\| (\d+) to 12[^|]*\|(.*)\|$)");
    Levels levels;
    bool section = false;
    for (const std::string& line : readLines(PROJECT_README)) {
        if (line.rfind("### ", 0) == 0) section = line == "### Commands and help";
        std::smatch m;
        if (!section || !std::regex_match(line, m, row)) continue;
        for (const std::string& w : commandWords(m[2])) levels[w] = std::stoi(m[1]);
    }
    return levels;
}

// The guide's "4. COMMANDS": under each "Level N and above" heading, the
// lines that start with two blanks and a '!' show commands of level N.
Levels guideLevels() {
    static const std::regex heading(R"(^Level (\d+) and above.*)");
    Levels levels;
    bool section = false;
    int32_t level = -1;
    for (const std::string& line : readLines(OPERATORS_GUIDE)) {
        if (line == "4. COMMANDS") section = true;
        if (line == "5. HELP") section = false;
        std::smatch m;
        if (!section) continue;
        if (std::regex_match(line, m, heading)) level = std::stoi(m[1]);
        if (level >= 0 && line.rfind("  !", 0) == 0) {
            for (const std::string& w : commandWords(line)) levels[w] = level;
        }
    }
    return levels;
}

TEST(CommandTable, TheReadmeAndTheGuideShowEveryCommandAtItsLowestLevel) {
    const Levels table = tableLevels();
    ASSERT_EQ(table.size(), commandTable().size()) << "two entries share a word";
    EXPECT_EQ(readmeLevels(), table) << "README.md, \"Commands and help\"";
    EXPECT_EQ(guideLevels(), table) << "package/README.txt, \"4. COMMANDS\"";
}

// The guide's "5. HELP" shows the listing as the module sends it, and names
// the topics in table order.
TEST(CommandTable, TheGuideShowsTheHelpListingAndEveryTopic) {
    std::string help;
    bool section = false;
    for (const std::string& line : readLines(OPERATORS_GUIDE)) {
        if (line == "5. HELP") section = true;
        if (line.rfind("6. ", 0) == 0) section = false;
        if (section) help += line + "\n";
    }
    ASSERT_FALSE(help.empty());
    std::vector<std::string> shown = {HelpHeader, HelpClosing};
    std::vector<std::string> topics;
    for (const CommandEntry& c : commandTable()) {
        if (c.overview != OverviewLine::None) shown.push_back(overviewText(c.overview));
        if (c.topicLine != nullptr) topics.push_back(c.word);
    }
    for (const std::string& text : shown) EXPECT_NE(help.find(text), std::string::npos) << text;
    std::string listed = "?help " + topics[0] + " (or ";
    for (size_t i = 1; i < topics.size(); ++i) listed += (i > 1 ? ", " : "") + topics[i];
    EXPECT_NE(help.find(listed + ";"), std::string::npos) << "the guide does not name the topics as: " << listed;
}

// Each line of the general listing names exactly the commands that point at
// it; a command is listed exactly when it has a topic line, which names it.
TEST(CommandTable, EachOverviewLineNamesTheCommandsThatPointAtIt) {
    for (OverviewLine line : overviewLines()) {
        SCOPED_TRACE(overviewText(line));
        std::set<std::string> pointing;
        for (const CommandEntry& c : commandTable()) {
            if (c.overview == line) pointing.insert(c.word);
        }
        const std::vector<std::string> named = commandWords(overviewText(line));
        EXPECT_EQ(std::set<std::string>(named.begin(), named.end()), pointing);
    }
    for (const CommandEntry& c : commandTable()) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(c.topicLine == nullptr, c.overview == OverviewLine::None) << "listed exactly when it has a topic";
        if (c.topicLine != nullptr) {
            EXPECT_EQ(std::string(c.topicLine).rfind(std::string("Command !") + c.word, 0), 0u);
        }
    }
}

CommandRecord record(const char* name, const char* params) {
    CommandRecord r{};
    r.name = name;
    r.params = params;
    return r;
}

TEST(CommandWords, IsCommandIsExact) {
    EXPECT_TRUE(isCommand(record("afktime", ""), "afktime"));
    for (const char* no : {"AfkTime", "AFKTIME", "afktimes", "afk", "", " afktime", "afktime "}) {
        EXPECT_FALSE(isCommand(record(no, ""), "afktime")) << no;
    }
}

TEST(CommandWords, IsTopicIgnoresCaseButNotLength) {
    for (const char* yes : {"afktime", "AFKTIME", "AfkTime"}) EXPECT_TRUE(isTopic(record("", yes), "afktime")) << yes;
    for (const char* no : {"afktime ", " afktime", "!afktime", "afk", "", "afktimes"}) {
        EXPECT_FALSE(isTopic(record("", no), "afktime")) << no;
    }
}

}  // namespace
