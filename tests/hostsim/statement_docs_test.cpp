// docs/hostsim.md against the tables that drive hostsim: the statement
// tables list the forms of the statement table, each under its section, and
// the command line shown is the usage text of the option table.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

#include "options.h"
#include "scenario.h"

namespace {

// Every form written in backticks in the first column of a table whose
// header is "| statement |", with the "### " heading above the table.
std::map<std::string, std::string> documentedForms() {
    std::ifstream in(HOSTSIM_DOCS);
    std::map<std::string, std::string> forms;
    std::string line, heading;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("### ", 0) == 0) heading = line.substr(4);
        if (line.rfind("| statement |", 0) == 0) {
            inTable = true;
            continue;
        }
        if (line.empty() || line[0] != '|') inTable = false;
        if (!inTable || line.rfind("|---", 0) == 0) continue;
        const std::string cell = line.substr(1, line.find('|', 1) - 1);
        for (size_t open = cell.find('`'); open != std::string::npos; open = cell.find('`', open + 1)) {
            const size_t close = cell.find('`', open + 1);
            forms[cell.substr(open + 1, close - open - 1)] = heading;
            open = close;
        }
    }
    return forms;
}

TEST(StatementDocs, ListEveryFormOfTheTableInItsSection) {
    const auto docs = documentedForms();
    ASSERT_FALSE(docs.empty()) << "no statement tables found in " << HOSTSIM_DOCS;
    std::map<std::string, std::string> table;
    for (const hostsim::StatementType& type : hostsim::statementTable()) {
        for (const std::string& form : hostsim::formsOf(type)) table[form] = type.section;
    }
    for (const auto& [form, section] : table) {
        const auto found = docs.find(form);
        if (found == docs.end()) {
            ADD_FAILURE() << "\"" << form << "\" is not in the statement tables of docs/hostsim.md";
        } else {
            EXPECT_EQ(found->second.rfind(section, 0), 0u)
                << "\"" << form << "\" is documented under \"" << found->second << "\", not \"" << section << "\"";
        }
    }
    for (const auto& [form, section] : docs) {
        EXPECT_TRUE(table.count(form)) << "docs/hostsim.md lists \"" << form << "\" (" << section
                                       << "), which the statement table has not";
    }
}

// The first code block after "## Command line".
std::string documentedUsage() {
    std::ifstream in(HOSTSIM_DOCS);
    std::string line, block;
    bool section = false, inBlock = false;
    while (std::getline(in, line)) {
        if (line.rfind("## ", 0) == 0) section = line == "## Command line";
        if (!section) continue;
        if (line.rfind("```", 0) == 0) {
            if (inBlock) return block;
            inBlock = true;
        } else if (inBlock) {
            block += line + "\n";
        }
    }
    return block;
}

TEST(StatementDocs, ShowTheUsageTextOfTheOptionTable) { EXPECT_EQ(documentedUsage(), hostsim::usageText()); }

}  // namespace
