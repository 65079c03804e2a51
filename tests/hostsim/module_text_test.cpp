// Text across the boundary to the module: scenario text is UTF-8, the
// module holds the system's narrow text (the ANSI code page on Windows).
// What a scenario writes \xNN is the module's own bytes and passes as it is.
#include "module_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scenario.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

hostsim::Statement parse(const std::string& text) {
    int line = 1;
    return *hostsim::parseLine(text, line, [](std::string&) { return false; });
}

struct Case {
    const char* scenario;  // a statement whose player name or command line is looked at
    const char* windows;   // what the module holds on Windows (code page 1252)
};

// Bytes of the name or command line of `scenario` as the module gets them.
std::string held(const std::string& scenario) {
    const hostsim::Statement st = parse(scenario);
    if (!st.players.empty()) return hostsim::toModule(st.players[0].name, st.players[0].raw);
    return hostsim::toModule(st.words[1].text, st.words[1].raw);
}

TEST(ModuleText, CharactersAreConvertedAndEscapedBytesPassAsTheyAre) {
#if defined(_WIN32)
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are for code page 1252";
    const bool windows = true;
#else
    const bool windows = false;
#endif
    const Case cases[] = {
        {"player 3 Zoë", "Zo\xEB"},
        {"player 3 \"Jürgen Ø\"", "J\xFCrgen \xD8"},
        // Characters that 1252 lacks: as the system makes them.
        {"player 3 日本", "??"},
        // \xNN is a byte of the module's: never converted, even where the
        // bytes would spell a UTF-8 character (C3 AB is ë).
        {"player 3 \"Zo\\xEB\"", "Zo\xEB"},
        {"player 3 \"Zo\\xC3\\xAB\"", "Zo\xC3\xAB"},
        {"player 3 \"\\xC3ë\"", "\xC3\xEB"},
        // A byte that begins no UTF-8 character (a trace that holds a code
        // page's bytes) passes too.
        {"player 3 Zo\xEB", "Zo\xEB"},
        {"event 20 @Ann \"addexempt Zoë \\xFC\"", "addexempt Zo\xEB \xFC"},
    };
    for (const Case& c : cases) {
        const std::string scenario = c.scenario;
        // POSIX: the module gets the bytes that the scenario stands for.
        const hostsim::Statement st = parse(scenario);
        const std::string bytes = st.players.empty() ? st.words[1].text : st.players[0].name;
        EXPECT_EQ(held(scenario), windows ? std::string(c.windows) : bytes) << scenario;
    }
}

// A name must fit the record as the module holds it: 135 times ë is 270
// bytes of UTF-8, and 135 bytes in code page 1252.
TEST(ModuleText, ANameFitsTheRecordAsTheModuleHoldsIt) {
    std::string name;
    for (int i = 0; i < 135; ++i) name += "ë";
#if defined(_WIN32)
    if (GetACP() != 1252) GTEST_SKIP() << "the case is for code page 1252";
    EXPECT_EQ(held("player 3 " + name), std::string(135, '\xEB'));
#else
    try {
        parse("player 3 " + name);
        ADD_FAILURE() << "a name of 270 bytes was taken";
    } catch (const hostsim::ScenarioError& e) {
        EXPECT_STREQ(e.what(), "player name is 270 bytes long; at most 135 fit the host's record");
    }
#endif
    // \xNN bytes count one each.
    EXPECT_EQ(held("player 3 \"" + std::string(135, 'a').replace(0, 1, "\\xEB") + "\"").size(), 135u);
}

TEST(ModuleText, WhatTheModuleSendsIsShownAsWritten) {
#if defined(_WIN32)
    if (GetACP() != 1252) GTEST_SKIP() << "the cases are for code page 1252";
    EXPECT_EQ(hostsim::fromModule("| Player: Zo\xEB"), "| Player: Zoë");
    EXPECT_EQ(hostsim::fromModule("J\xFCrgen \xC3\xAB"), "Jürgen Ã«");
#else
    for (const char* text : {"| Player: Zoë", "Zo\xEB", ""}) EXPECT_EQ(hostsim::fromModule(text), text);
#endif
    // Every character of the code page comes back as the module held it.
    std::string all;
    for (int c = 1; c < 256; ++c) all += static_cast<char>(c);
    EXPECT_EQ(hostsim::toModule(hostsim::fromModule(all)), all);
}

}  // namespace
