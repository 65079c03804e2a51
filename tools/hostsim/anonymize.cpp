#include "anonymize.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <vector>

#include "exit_codes.h"
#include "scenario_cursor.h"
#include "scenario_stream.h"
#include "settings_names.h"
#include "statement_writer.h"

namespace hostsim {

namespace {

// The exemption list keeps this many characters of a name.
constexpr size_t ExemptNameLength = 19;

std::string folded(const std::string& s) {
    std::string f = s;
    for (char& c : f) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return f;
}

// Made-up names by their folded originals.
struct Pseudonyms {
    std::map<std::string, std::string> byName;
    std::set<std::string> taken;  // folded originals and the names made so far
    uint64_t seed = 0x9E3779B97F4A7C15u;
    std::vector<std::string> longestFirst;  // the names of byName, longest first

    std::string make(size_t length) {
        for (;;) {
            std::string s;
            for (size_t i = 0; i < length; ++i) {
                seed = seed * 6364136223846793005u + 1442695040888963407u;
                s += static_cast<char>('a' + (seed >> 33) % 26);
            }
            if (taken.insert(s).second) return s;
        }
    }
    void add(const std::string& name) {
        if (!name.empty()) taken.insert(folded(name));
    }
    // After every name is added: the replacements, short names first, so
    // that a long name's cut is the replacement of the cut.
    void assign() {
        std::vector<std::string> names(taken.begin(), taken.end());
        std::stable_sort(names.begin(), names.end(),
                         [](const std::string& a, const std::string& b) { return a.size() < b.size(); });
        for (const std::string& n : names) {
            if (n.size() <= ExemptNameLength) {
                byName[n] = make(n.size());
                continue;
            }
            const std::string cut = n.substr(0, ExemptNameLength);
            if (!byName.count(cut)) byName[cut] = make(ExemptNameLength);
            byName[n] = byName[cut] + make(n.size() - ExemptNameLength);
        }
        for (const auto& entry : byName) longestFirst.push_back(entry.first);
        std::stable_sort(longestFirst.begin(), longestFirst.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
    }
    // `original` replaced, in its own letter case.
    std::string of(const std::string& original) const {
        auto it = byName.find(folded(original));
        if (it == byName.end()) return original;
        std::string s = it->second;
        for (size_t i = 0; i < s.size(); ++i) {
            if (std::isupper(static_cast<unsigned char>(original[i]))) {
                s[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[i])));
            }
        }
        return s;
    }
    // Every whole occurrence of a name in `text` replaced (longest first;
    // an occurrence is whole when no letter or digit touches it).
    std::string inText(const std::string& text) const {
        std::string out = text;
        const std::string low = folded(text);
        std::vector<bool> done(text.size(), false);
        for (const std::string& n : longestFirst) {
            for (size_t at = low.find(n); at != std::string::npos; at = low.find(n, at + 1)) {
                const size_t end = at + n.size();
                const bool whole = (at == 0 || !std::isalnum(static_cast<unsigned char>(low[at - 1]))) &&
                                   (end == low.size() || !std::isalnum(static_cast<unsigned char>(low[end])));
                if (!whole || done[at] || done[end - 1]) continue;
                out.replace(at, n.size(), of(text.substr(at, n.size())));
                for (size_t i = at; i < end; ++i) done[i] = true;
            }
        }
        return out;
    }
};

// Two passes over the trace, each a statement at a time: the first collects
// the names, the second writes the copy. Each statement is parsed, its
// names changed and written back by the statement writer.
struct Anonymizer {
    Pseudonyms names;
    bool collecting = true;

    void addName(const std::string& name) {
        if (collecting) names.add(name);
    }
    std::string of(const std::string& name) const { return collecting ? name : names.of(name); }
    std::string inText(const std::string& text) const { return collecting ? text : names.inText(text); }

    // A settings file's bytes (any file body) with its names replaced. A
    // file in UTF-16 comes back as UTF-8 with its mark, which the module
    // reads as the same text.
    std::string fileBody(const std::string& bytes) {
        const SettingsNames found = settingsNames(bytes);
        std::string out = found.offset >= 0 ? bytes : "\xEF\xBB\xBF" + found.text;
        const size_t skip = found.offset >= 0 ? static_cast<size_t>(found.offset) : 3;
        for (auto it = found.names.rbegin(); it != found.names.rend(); ++it) {
            const std::string name = out.substr(skip + it->at, it->size);
            addName(name);
            out.replace(skip + it->at, it->size, of(name));
        }
        return out;
    }

    // A command line as the module gets it ("addexempt NAME"): the names of
    // the exemption commands are collected; names in the rest are replaced.
    std::string commandLine(const std::string& line) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos) return line;
        const std::string word = line.substr(0, blank);
        if (word == "addexempt" || word == "delexempt") addName(line.substr(blank + 1));
        return word + inText(line.substr(blank));
    }

    void player(PlayerRef& ref) {
        if (!ref.ident) ref.name = of(ref.name);
    }

    void newPlayers(Statement& st) {
        for (NewPlayer& p : st.players) {
            addName(p.name);
            p.name = of(p.name);
        }
    }

    void statement(Statement& st);
};

void Anonymizer::statement(Statement& st) {
    newPlayers(st);
    player(st.player);
    for (PlayerRef& ref : st.dropped) player(ref);
    for (EventWord& w : st.words) {
        if (w.kind == EventWord::Player) player(w.player);
        if (w.kind == EventWord::Command) w.text = commandLine(w.text);
    }
    const std::string keyword = st.type->keyword;
    if (keyword == "!" || keyword == scenario::keyword::Type) {
        const bool command = st.text[0] == '!';
        st.text = command ? "!" + commandLine(st.text.substr(1)) : inText(st.text);
    } else if (keyword == scenario::keyword::Expect || keyword == scenario::keyword::Help) {
        st.text = inText(st.text);
    }
    if (!st.body.empty()) st.body = fileBody(st.body);
}

// The statement's text with its lines ended by `end`.
std::string withLineEnds(std::string text, const std::string& end) {
    if (end == "\n") return text;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += end.size()) text.replace(at, 1, end);
    return text;
}

// One pass over the trace; in the second, the copy is written to `out`,
// its lines ended as the trace's first line ends (CR LF or LF).
void pass(Anonymizer& a, const std::string& trace, std::ostream* out) {
    ScenarioStream in;
    std::string why;
    if (!in.open(trace, why)) throw ScenarioError(0, 0, why);
    auto more = [&](std::string& text) { return static_cast<bool>(std::getline(in.in, text)); };
    std::string end = "\n";
    for (std::string text; std::getline(in.in, text);) {
        if (++in.line == 1) {
            startOfScenario(text);
            if (!text.empty() && text.back() == '\r') end = "\r\n";
        }
        const size_t first = text.find_first_not_of(" \t\r");
        if (first == std::string::npos || text[first] == '#') {
            // Blank lines and comments, with the names in comments replaced.
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (out != nullptr) *out << a.inText(text) << end;
            continue;
        }
        std::optional<Statement> st = parseLine(text, in.line, more);
        if (!st) continue;
        a.statement(*st);
        if (out != nullptr) *out << withLineEnds(writeStatement(*st), end);
    }
}

}  // namespace

int anonymizeTrace(const std::string& trace) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(trace, ec)) {
        std::cerr << "hostsim: error: cannot read trace " << trace << ": no such file, or not a file\n";
        return ExitScenario;
    }
    const std::filesystem::path from(trace);
    const std::filesystem::path to = from.parent_path() / (from.stem().string() + "-anonymized.scn");
    Anonymizer a;
    std::ofstream file;
    try {
        pass(a, trace, nullptr);
        a.names.assign();
        a.collecting = false;
        file.open(to, std::ios::binary | std::ios::trunc);
        pass(a, trace, &file);
    } catch (const ScenarioError& e) {
        std::cerr << trace << ":" << e.line << ":" << e.column << ": error: " << e.what() << "\n";
        return ExitScenario;
    }
    if (!file.flush()) {
        std::cerr << "hostsim: error: cannot write " << to.string() << "\n";
        return ExitScenario;
    }
    std::cout << "hostsim: wrote " << to.string() << " (" << a.names.byName.size() << " names replaced)\n";
    return 0;
}

}  // namespace hostsim
