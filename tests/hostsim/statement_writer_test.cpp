// The one grammar, read and written: statements written by hostsim's
// statement writer and by the trace module's writer parse back to the same
// statements.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "scenario.h"
#include "scenario_stream.h"
#include "scenario_text.h"
#include "statement_writer.h"

namespace {

using hostsim::Statement;

// The statements of `text`, parsed as hostsim parses a scenario file.
std::vector<Statement> parseAll(const std::string& text) {
    // `more` lets parseLine pull further lines from the same stream for a statement that runs over
    // several lines. Lines taken that way are not counted in `line`, which is harmless here
    // because content() ignores line numbers.
    std::istringstream in(text);
    auto more = [&](std::string& next) { return static_cast<bool>(std::getline(in, next)); };
    std::vector<Statement> statements;
    int line = 0;
    for (std::string next; std::getline(in, next);) {
        // startOfScenario sees only the first line, and it sees it before parseLine does, as when
        // hostsim reads a whole scenario file.
        if (++line == 1) hostsim::startOfScenario(next);
        // parseLine may return no statement for a line; only the statements it does return are
        // kept, in order.
        if (auto st = hostsim::parseLine(next, line, more)) statements.push_back(std::move(*st));
    }
    return statements;
}

// Bytes below 0x20 and from 0x7F up are spelled as \x, their decimal value and ';' (a tab becomes
// "\x9;"), so that failure messages stay on one readable line.
std::string shown(const std::string& bytes) {
    std::string s;
    for (unsigned char c : bytes) s += c < 0x20 || c >= 0x7F ? "\\x" + std::to_string(c) + ";" : std::string(1, c);
    return s;
}

// A reference with an ident is shown by the ident alone, and its name is ignored; only a reference
// without an ident shows its name.
std::string ref(const hostsim::PlayerRef& r) {
    return r.ident ? "#" + std::to_string(*r.ident) : "[" + shown(r.name) + "]";
}

// A field that is absent adds nothing, so a PlayerFields with neither field gives an empty string.
std::string fields(const hostsim::PlayerFields& f) {
    return (f.access ? " access " + std::to_string(*f.access) : "") +
           (f.ship ? " ship " + std::to_string(*f.ship) : "");
}

// Everything a statement says, columns and line numbers aside.
std::string content(const Statement& st) {
    // The six flags are streamed as bare 0/1 digits in a fixed order. int{} makes the one-byte
    // ship print as a number rather than as a character.
    std::ostringstream s;
    // A null subword prints as empty, so a type without a subword shows as "keyword/".
    s << st.type->keyword << "/" << (st.type->subword ? st.type->subword : "") << " handle=" << st.handle
      << " version=" << st.version << " ship=" << int{st.ship} << " code=" << st.code << " ms=" << st.durationMs
      << " clock=" << st.clockMs << " c=" << st.count << " text=[" << shown(st.text) << "] body=[" << shown(st.body)
      << "] " << ref(st.player) << fields(st.fields) << " flags=" << st.byOperator << st.noCallback << st.noRoster
      << st.noReset << st.on << st.withRoster;
    for (const hostsim::EventWord& w : st.words)
        s << " w" << w.kind << ":" << w.number << ref(w.player) << shown(w.text);
    for (const hostsim::PlayerRef& r : st.dropped) s << " drop " << ref(r);
    for (const hostsim::NewPlayer& p : st.players)
        s << " new " << p.ident << "[" << shown(p.name) << "]" << fields(p.fields);
    for (const hostsim::PathUse& p : st.paths) s << " path" << p.role << "[" << shown(p.text) << "]";
    return s.str();
}

// Writes `st` and parses it back: the same statement, and written once
// more, the same text.
void expectRoundTrip(const Statement& st, const std::string& where) {
    // Three checks: the text parses without error, it gives exactly one statement with the same
    // content(), and writing that statement again gives the same text.
    const std::string text = hostsim::writeStatement(st);
    std::vector<Statement> back;
    try {
        back = parseAll(text);
    } catch (const hostsim::ScenarioError& e) {
        ADD_FAILURE() << where << ": written as\n" << text << "which does not parse: " << e.what();
        return;
    }
    // Exactly one statement: written text that split into two statements, or that swallowed
    // nothing, would show here.
    ASSERT_EQ(back.size(), 1u) << where << ": written as\n" << text;
    EXPECT_EQ(content(back[0]), content(st)) << where << ": written as\n" << text;
    // The writer must be stable on its own output: parsed and rewritten, a statement reads
    // character for character as before.
    EXPECT_EQ(hostsim::writeStatement(back[0]), text) << where;
}

TEST(StatementWriter, EveryStatementOfTheScenariosReadsBackTheSame) {
    // The example scenario two directories above SCENARIO_DIR is checked along with every .scn
    // file in SCENARIO_DIR itself.
    std::vector<std::filesystem::path> files{std::filesystem::path(SCENARIO_DIR) / "../../examples/arena.scn"};
    for (const auto& entry : std::filesystem::directory_iterator(SCENARIO_DIR)) {
        if (entry.path().extension() == ".scn") files.push_back(entry.path());
    }
    std::set<std::string> kinds;
    for (const auto& file : files) {
        // Read in binary so that the bytes reach parseAll exactly as they are stored.
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        for (const Statement& st : parseAll(text.str())) {
            // The first written form of a statement's type stands for that type, so `kinds` counts
            // distinct types seen across all files.
            kinds.insert(hostsim::formsOf(*st.type)[0]);
            // The label is file name and statement line, for example "arena.scn:12".
            expectRoundTrip(st, file.filename().string() + ":" + std::to_string(st.line));
        }
    }
    // The scenarios use nearly every form; the random statements below
    // cover the rest.
    EXPECT_GE(kinds.size(), 30u);
}

// Random statements of every kind, with names, texts and bodies that need
// each of the grammar's spellings: blanks, quotes, backslashes, control
// bytes, a leading # or @, a name that is another entry's second word,
// lines that read as a terminator.
struct RandomStatements {
    // A fixed seed: mt19937's sequence is standardized, so the random statements repeat from run
    // to run on one standard library.
    std::mt19937 rng{20261213};

    // Uniform in 0 to n-1; n must be at least 1.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); }

    // One time in three, a byte from `tricky`; the -1 drops the array's closing NUL. Otherwise,
    // with controls the byte is 1 to 255 and never NUL; without them it is 32 to 254, with 0x7F
    // turned into 'x'. `tricky` holds a tab, so a tab can appear even without controls.
    char byte(bool controls) {
        static const char tricky[] = " \"\\#@\t;=E";
        if (below(3) == 0) return tricky[below(sizeof tricky - 1)];
        const int c = static_cast<int>(below(controls ? 255 : 223)) + (controls ? 1 : 32);
        return static_cast<char>(c == 0x7F && !controls ? 'x' : c);
    }
    // One time in four, a word that collides with grammar keywords or reference spellings;
    // below(8) matches the eight words. Otherwise 1 to 12 bytes, none of them NUL.
    std::string name() {
        static const char* const words[] = {"log", "nothing", "file", "nofile", "#3", "@Ann", "Big Bob", "END"};
        if (below(4) == 0) return words[below(8)];
        std::string s;
        for (size_t n = below(12) + 1; n > 0; --n) s += byte(true);
        return s;
    }
    std::string lineText() {  // a text to the end of a line: no control byte but the tab
        std::string s;
        // 1 to 20 bytes, so a line text is never empty.
        for (size_t n = below(20) + 1; n > 0; --n) s += byte(false);
        return s;
    }
    // 0 to 4 lines, each possibly starting with "END" so it could read as a terminator. With
    // anyBytes a line may hold any byte, including NUL and newline, and one line in four gets no
    // newline, so a body may end mid-line. Otherwise every line ends in a newline.
    std::string body(bool anyBytes) {
        std::string s;
        for (size_t lines = below(5); lines > 0; --lines) {
            if (below(4) == 0) s += "END";
            for (size_t n = below(10); n > 0; --n) s += anyBytes ? static_cast<char>(below(256)) : byte(false);
            if (anyBytes ? below(4) != 0 : true) s += "\n";
        }
        return s;
    }
    hostsim::PlayerRef player() {
        hostsim::PlayerRef r;
        // One time in four the player is given by an ident from the full 16-bit range; otherwise
        // by name.
        if (below(4) == 0) r.ident = static_cast<uint16_t>(below(65536));
        if (!r.ident) r.name = name();
        return r;
    }
    hostsim::PlayerFields playerFields() {
        hostsim::PlayerFields f;
        // Each field is present half the time, and access takes the whole 32-bit range, negatives
        // included.
        if (below(2)) f.access = static_cast<int32_t>(rng());
        if (below(2)) f.ship = static_cast<uint8_t>(below(256));
        return f;
    }
    hostsim::NewPlayer newPlayer(uint16_t ident) { return {ident, name(), playerFields(), 0, 0}; }
    hostsim::EventWord eventWord() {
        hostsim::EventWord w;
        // The kind is one of the enum's values 0 to 4. One number in three is a 32-bit draw
        // repeated in both halves, for example 5 becomes 0x0000000500000005; the rest are below
        // 100.
        w.kind = static_cast<hostsim::EventWord::Kind>(below(5));
        if (w.kind == hostsim::EventWord::Number) w.number = below(3) == 0 ? rng() * uint64_t{0x100000001} : below(100);
        if (w.kind == hostsim::EventWord::Player) w.player.name = name();
        if (w.kind == hostsim::EventWord::Command) w.text = lineText();
        return w;
    }
    Statement of(const hostsim::StatementType& type);
};

// Builds a statement for one randomly chosen written form of `type`, deciding which fields to fill
// by searching the form text for placeholder words.
Statement RandomStatements::of(const hostsim::StatementType& type) {
    Statement st;
    st.type = &type;
    // Any of the type's forms may be chosen, so over many rounds every form of every type is
    // written.
    const std::string form = hostsim::formsOf(type)[below(hostsim::formsOf(type).size())];
    const bool durations = form.find("DURATION") != std::string::npos;
    const std::string keyword = type.keyword;
    // Statements of these keywords name a player.
    for (const char* named : {"set", "leave", "ship", "spectate", "fire", "type", "help"}) {
        if (keyword == named) st.player = player();
    }
    if (keyword == "expect" && type.subword == nullptr) st.player = player();
    if (keyword == "set") {
        st.fields = playerFields();
        // If no ship was drawn, access is forced to 12, replacing any drawn access; so a set
        // always carries at least one field.
        if (!st.fields.ship) st.fields.access = 12;  // at least one field
    }
    if (form.find("TEXT") != std::string::npos || form.find("[TOPIC]") != std::string::npos) st.text = lineText();
    // Forms beginning with '!' or '?' replace any text from the line above with that character
    // followed by a line text, and mark the statement as by the operator.
    if (form[0] == '!' || form[0] == '?') st.text = form[0] + lineText(), st.byOperator = true;
    if (form.find("IDENT NAME") != std::string::npos) st.players.push_back(newPlayer(static_cast<uint16_t>(below(9))));
    if (form.find("reset with") != std::string::npos) {
        st.withRoster = true;
        // 0 to 3 players with idents 0 to n-1.
        for (uint16_t i = 0, n = static_cast<uint16_t>(below(4)); i < n; ++i) st.players.push_back(newPlayer(i));
        // Appending the index makes the last characters differ, so drawn names such as "log" and
        // "log" become "log0" and "log1".
        for (size_t i = 0; i < st.players.size(); ++i) st.players[i].name += std::to_string(i);  // no name twice
    }
    if (form.find("NAME...") != std::string::npos) st.dropped = {player(), player()};
    if (form.find("WORD") != std::string::npos) {
        st.code = static_cast<uint32_t>(below(40));
        for (size_t n = below(7); n > 0; --n) st.words.push_back(eventWord());
    }
    // Half the time a whole number of seconds below 100 (37 gives 37000); otherwise any
    // millisecond count below 100000.
    if (durations) st.durationMs = below(2) ? below(100) * 1000 : below(100000);
    // A pace form gets one millisecond more, so a drawn 0 becomes 1 and 5000 becomes 5001.
    if (form.find("pace") == 0) st.durationMs += 1;
    // A 32-bit draw times 0x10001 can exceed 32 bits: 0xFFFFFFFF gives 0x10000FFFEFFFF.
    if (form.find("clock") == 0) st.clockMs = rng() * uint64_t{0x10001};
    // "tick N" counts run from 2 to 1001, and a bare "tick" has a count of 1, so the two forms
    // never overlap.
    if (form.find("tick N") == 0) st.count = below(1000) + 2;
    if (form == "tick") st.count = 1;
    if (form.find("HANDLE") != std::string::npos) st.handle = rng();
    if (form.find("VERSION") != std::string::npos) {
        // Half the versions fit in 32 bits; the others repeat a 32-bit draw in both halves of 64
        // bits.
        st.version = below(2) ? rng() : rng() * uint64_t{0x100000001};
        // The three flags are drawn independently of one another.
        st.noCallback = below(2), st.noRoster = below(2), st.noReset = below(2);
    }
    if (form.find("ship NAME N") == 0) st.ship = static_cast<uint8_t>(below(256));
    // Spectate forms always carry ship 8.
    if (form.find("spectate") == 0) st.ship = 8;
    if (form.find("autospec") == 0) st.on = form.find(" on") != std::string::npos;
    // rfind with position 0 is a starts-with test.
    const bool fileForm = keyword == "file" || form.rfind("expect file", 0) == 0;
    if (fileForm || keyword == "copy" || keyword == "mkdir" || keyword == "cd" || keyword == "show" ||
        keyword == "remove" || form.find("nofile") != std::string::npos) {
        using Role = hostsim::PathUse::Role;
        const bool copy = form.find("copy") == 0;
        // A copy names a source and then a target; a cd names the directory; every other
        // path-taking form names a single target.
        st.paths.push_back({copy ? Role::CopySource : form.find("cd") == 0 ? Role::Cd : Role::Target, name(), 1});
        if (copy) st.paths.push_back({Role::Target, name(), 2});
    }
    // Bodies of forms that start with "expect" use only printable and tricky bytes plus newlines;
    // other file bodies may hold any byte.
    if (fileForm) st.body = body(form.find("expect") != 0);
    return st;
}

TEST(StatementWriter, RandomStatementsOfEveryKindReadBackTheSame) {
    RandomStatements random;
    // Each round writes one statement of every type in the table, 300 rounds in all.
    for (int round = 0; round < 300; ++round) {
        for (const hostsim::StatementType& type : hostsim::statementTable()) {
            const Statement st = random.of(type);
            expectRoundTrip(st, "round " + std::to_string(round) + ", " + hostsim::formsOf(type)[0]);
            // Stops at the first failing statement, so one writer fault does not flood the output.
            if (HasFailure()) return;
        }
    }
}

// The trace module writes with the same grammar: its words, file blocks and
// durations, random ones, read back as hostsim reads them.
TEST(StatementWriter, WhatTheTraceModuleWritesReadsBackTheSame) {
    RandomStatements random;
    for (int round = 0; round < 2000; ++round) {
        const std::string name = random.name(), bytes = random.body(true);
        const uint64_t ms = random.below(2) ? random.below(1000) * 1000 : random.below(100000);
        trace::TextBuffer text;
        // Three statements are written through the trace module: a new player named by appendWord,
        // a wait with appendDuration, and a file block whose path is the same name. Every append
        // must report success.
        ASSERT_TRUE(text.append("player 7 ") && trace::appendWord(text, name.c_str()) && text.append("\nwait ") &&
                    trace::appendDuration(text, ms) && text.append('\n') &&
                    trace::appendFileBlock(text, name.c_str(), bytes.data(), bytes.size()));
        const std::string written(text.data, text.size);
        const std::vector<Statement> back = parseAll(written);
        ASSERT_EQ(back.size(), 3u) << written;
        // The same random name must come back both as the player's name and as the file block's
        // path.
        EXPECT_EQ(back[0].players[0].name, name) << written;
        EXPECT_EQ(back[1].durationMs, ms) << written;
        EXPECT_EQ(back[2].paths[0].text, name) << written;
        // Compared in shown() form, so that differing control bytes are visible in a failure.
        EXPECT_EQ(shown(back[2].body), shown(bytes)) << written;
        if (HasFailure()) return;
    }
}

}  // namespace
