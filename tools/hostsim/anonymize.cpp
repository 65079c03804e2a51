#include "anonymize.h"

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <vector>

#include "host_text.h"
#include "scenario_cursor.h"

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
        std::vector<std::string> longestFirst;
        for (const auto& entry : byName) longestFirst.push_back(entry.first);
        std::stable_sort(longestFirst.begin(), longestFirst.end(),
                         [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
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

// A word as the scenario language reads it back.
std::string wordText(const std::string& w) {
    bool bare = !w.empty() && w[0] != '#' && w[0] != '@';
    for (unsigned char c : w) bare = bare && c > ' ' && c != 0x7F && c != '"' && c != '\\';
    if (bare) return w;
    std::string q = "\"";
    for (unsigned char c : w) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c < ' ' || c == 0x7F) {
            q += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

// The bytes of an escaped file body, and back (one body line per line of
// the file).
std::string decodeEscaped(const std::string& body) {
    std::string bytes;
    for (size_t i = 0; i < body.size(); ++i) {
        if (body[i] != '\\' || i + 1 >= body.size()) {
            bytes += body[i];
            continue;
        }
        const char e = body[++i];
        if (e == 'n') {
            bytes += '\n';
        } else if (e == 'r') {
            bytes += '\r';
        } else if (e == 't') {
            bytes += '\t';
        } else if (e == 'x' && i + 2 < body.size()) {
            bytes += static_cast<char>(std::stoi(body.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += e;
        }
    }
    return bytes;
}

std::string encodeEscaped(const std::string& bytes) {
    std::string body;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        const bool edge = i == 0 || bytes[i - 1] == '\n' || i + 1 == bytes.size();
        if (c == '\\') {
            body += "\\\\";
        } else if (c == '\n') {
            body += "\\n\n";
        } else if (c < ' ' || c == 0x7F || (c == ' ' && edge) || (c == 'E' && edge)) {
            body += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
        } else {
            body += static_cast<char>(c);
        }
    }
    if (!body.empty() && body.back() != '\n') body += '\n';
    return body;
}

// A settings file line "NameN=VALUE": where VALUE begins, or npos.
size_t exemptValueAt(const std::string& line) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || folded(line.substr(i, 4)) != "name") return std::string::npos;
    i += 4;
    const size_t digits = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == digits) return std::string::npos;
    i = line.find_first_not_of(" \t", i);
    if (i == std::string::npos || line[i] != '=') return std::string::npos;
    const size_t value = line.find_first_not_of(" \t", i + 1);
    return value == std::string::npos ? line.size() : value;
}

// Two passes over the trace: the first collects the names, the second
// writes the copy.
struct Anonymizer {
    Pseudonyms names;
    bool collecting = true;
    enum class Body { None, Roster, File, Escaped, Verbatim } body = Body::None;
    std::string terminator;
    std::string escaped;  // an escaped file body so far
    std::string out;

    void run(const std::vector<std::string>& lines) {
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string& text = lines[i];
            if (body != Body::None && text == terminator) {
                if (body == Body::Escaped) out += encodeEscaped(fileText(decodeEscaped(escaped)));
                escaped.clear();
                body = Body::None;
                out += text + "\n";
            } else if (body == Body::Escaped) {
                escaped += text;
            } else if (body != Body::None) {
                out += bodyLine(text, static_cast<int>(i) + 1) + "\n";
            } else {
                out += statement(text, static_cast<int>(i) + 1) + "\n";
            }
        }
    }

    // A settings file's bytes with the NameN= values replaced.
    std::string fileText(const std::string& bytes) {
        std::string result;
        std::istringstream in(bytes);
        std::string line;
        while (std::getline(in, line)) result += fileLine(line) + (in.eof() ? "" : "\n");
        if (!bytes.empty() && bytes.back() == '\n' && (result.empty() || result.back() != '\n')) result += '\n';
        return result;
    }
    std::string fileLine(const std::string& line) {
        const size_t at = exemptValueAt(line);
        if (at == std::string::npos) return line;
        std::string value = line.substr(at);
        const bool cr = !value.empty() && value.back() == '\r';
        if (cr) value.pop_back();
        if (collecting) names.add(value);
        return line.substr(0, at) + names.of(value) + (cr ? "\r" : "");
    }

    std::string bodyLine(const std::string& text, int n) {
        if (body == Body::File) return fileLine(text);
        if (body == Body::Verbatim) return text;
        Cursor c{text, n};
        if (c.atEnd()) return text;
        c.next("an ident");
        return replaceName(c);
    }

    // The name token at the cursor replaced; the line returned.
    std::string replaceName(Cursor& c) {
        c.skipBlanks();
        if (c.atEnd()) return c.s;
        const size_t start = c.pos;
        const Token t = c.next("a name");
        if (!t.quoted && t.text[0] == '#') return c.s;
        if (collecting && (body == Body::Roster || adding)) names.add(t.text);
        return c.s.substr(0, start) + wordText(names.of(t.text)) + c.s.substr(c.pos);
    }
    bool adding = false;  // the statement brings a new player

    std::string statement(const std::string& text, int n);
    std::string eventLine(Cursor& c);
};

std::string Anonymizer::statement(const std::string& text, int n) {
    Cursor c{text, n};
    if (c.atEnd()) return text;
    c.skipBlanks();
    if (text[c.pos] == '#') return names.inText(text);
    const Token k = c.next("a statement");
    adding = k.is("arrive") || k.is("player");
    if (adding) c.next("an ident");
    if (adding || k.is("set") || k.is("leave") || k.is("fire") || k.is("spectate") || k.is("ship") || k.is("help")) {
        return replaceName(c);
    }
    if (k.is("type")) {
        std::string line = replaceName(c);
        Cursor typed{line, n};
        typed.next("type");
        typed.next("a name");
        const size_t start = typed.pos + 1;
        std::string said = typed.rest();
        const size_t blank = said.find(' ');
        if (blank != std::string::npos && (said.rfind("!addexempt ", 0) == 0 || said.rfind("!delexempt ", 0) == 0)) {
            if (collecting) names.add(said.substr(blank + 1));
        }
        if (blank != std::string::npos) said = said.substr(0, blank) + names.inText(said.substr(blank));
        return line.substr(0, start) + said;
    }
    if (k.is("expect")) {
        const size_t start = c.pos;
        const Token who = c.next("log, #IDENT or a name");
        if (who.is("file")) body = Body::Verbatim;  // expect file NAME <<END: kept as it is
        if (who.is("file") || who.is("nothing") || who.is("nofile")) {
            if (body == Body::Verbatim) terminator = text.substr(text.rfind("<<") + 2);
            return text;
        }
        std::string head = text.substr(0, c.pos);
        if (!who.is("log") && (who.quoted || who.text[0] != '#'))
            head = text.substr(0, start) + " " + wordText(names.of(who.text));
        return head + names.inText(text.substr(c.pos));
    }
    if (k.is("reset") || k.is("file")) {
        const size_t heredoc = text.rfind("<<");
        if (heredoc == std::string::npos) return text;
        terminator = text.substr(heredoc + 2);
        body = k.is("reset") ? Body::Roster : text.find(" escaped ") != std::string::npos ? Body::Escaped : Body::File;
        return text;
    }
    if (k.is("event")) return eventLine(c);
    return text;
}

// The words of `event`: @NAME and quoted command lines are replaced.
std::string eventWords(Anonymizer& a, Cursor& c) {
    std::string line = c.s.substr(0, c.pos);
    while (!c.atEnd()) {
        c.skipBlanks();
        line += c.s.substr(line.size(), c.pos - line.size());
        const bool player = c.s[c.pos] == '@';
        if (player) {
            ++c.pos;
            line += '@';
        }
        const Token t = c.next("an event word");
        if (player && (t.quoted || t.text[0] != '#')) {
            line += wordText(a.names.of(t.text));
        } else if (t.quoted) {
            line += wordText(a.names.inText(t.text));
        } else {
            line += t.text;
        }
    }
    return line;
}

std::string Anonymizer::eventLine(Cursor& c) { return eventWords(*this, c); }

}  // namespace

int anonymizeTrace(const std::string& trace) {
    std::string content;
    if (!readFile(trace, content)) {
        std::cerr << "hostsim: error: cannot read trace " << trace << ": no such file, or not a file\n";
        return 2;
    }
    // Lines end with LF, or with CR LF as a trace written on Windows has
    // them; the copy keeps the trace's line ends.
    std::vector<std::string> lines;
    std::istringstream in(content);
    bool crlf = false;
    for (std::string line; std::getline(in, line);) {
        if (lines.empty()) crlf = !line.empty() && line.back() == '\r';
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    Anonymizer a;
    try {
        a.run(lines);
        a.names.assign();
        a.collecting = false;
        a.out.clear();
        a.body = Anonymizer::Body::None;
        a.run(lines);
    } catch (const ScenarioError& e) {
        std::cerr << trace << ":" << e.line << ":" << e.column << ": error: " << e.what() << "\n";
        return 2;
    }
    const std::filesystem::path from(trace);
    const std::filesystem::path to = from.parent_path() / (from.stem().string() + "-anonymized.scn");
    std::ofstream file(to, std::ios::binary | std::ios::trunc);
    if (crlf) {
        std::string ended;
        ended.reserve(a.out.size() + a.out.size() / 16);
        for (const char c : a.out) c == '\n' ? ended += "\r\n" : ended += c;
        a.out.swap(ended);
    }
    file << a.out;
    if (!file.flush()) {
        std::cerr << "hostsim: error: cannot write " << to.string() << "\n";
        return 2;
    }
    std::cout << "hostsim: wrote " << to.string() << " (" << a.names.byName.size() << " names replaced)\n";
    return 0;
}

}  // namespace hostsim
