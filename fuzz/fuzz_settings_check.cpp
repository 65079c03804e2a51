// Fuzz target: a settings file that the check calls clean reads as a person
// reads it (the promise of settings/settings_check.h).
//
// The input is read as a program that writes a settings file: first its
// encoding (plain bytes, UTF-8 or UTF-16 LE/BE with a byte order mark) and
// its line ends (LF, CR LF, CR alone, or each line its own), then line
// after line, each made of sections, keys and values of the shapes that
// people write and mistype: text after ']', a '[' without ']', quotes of
// both kinds and quotes that are no pair, blanks, comments after values, a
// ';' inside a name, NUL and other control bytes, spaces other than the
// ASCII one and characters that do not show, letters outside ASCII, long
// names, repeated keys, signs and leading zeros, and raw bytes.
//
// The module reads the file through the registry's `talk` path: a bot
// connects, gets the host's RosterReset, and is asked !afkstatus, !afktime
// and !listexempt, and its operator rules are taken from the rules line
// that it logs (hostkit/bot_readout.h). Checked for every file: what the
// bot holds is what the file's description says a new bot holds. Checked
// for every file without a warning: what the bot holds is what `Person`
// below reads, a reading written apart from the module's, as a person
// reads the text that an editor shows.
//
// The settings file lives in the current directory: the target moves to a
// fresh temporary directory when it starts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "host/registry.h"
#include "hostkit/bot_readout.h"
#include "hostkit/scratch_dir.h"
#include "idlewarden/module_facts.h"
#include "kit/utf8.h"
#include "marked_file.h"
#include "settings/settings_check.h"
#include "settings/settings_reading.h"

namespace {

using fuzz::check;

struct Reader {
    const uint8_t* p;
    const uint8_t* end;

    bool more() const { return p < end; }
    uint8_t byte() { return p < end ? *p++ : 0; }
};

template <typename T, size_t N>
const T& pick(const T (&table)[N], Reader& in) {
    return table[in.byte() % N];
}

// ---- the file ----

const char* const Sections[] = {"[Settings]",
                                "[settings]",
                                "[ SETTINGS ]",
                                "[Exemptions]",
                                "[exemptions]",
                                "[Other]",
                                "[Settings] ; main",
                                "[Exemptions]x",
                                "[Settings",
                                "[Exemptions",
                                "[Settings]]x",
                                "[",
                                "[]"};
const char* const Keys[] = {"Enabled", "AfkTime", "enabled", "AFKTIME", "Name1",   "Name2", "name3",
                            "Name10",  "Name01",  "Name0",   "Colour",  "\tName4", "NAME5", "Name 6"};
const std::string Values[] = {"1", "0", "7", "10", "01", "+1", "-1", "true", "", "5", "0015", "65535", "65536", "-5",
                              "5 min", "Bob", "bob", "Ann", "\"Bob \"", "\" Ann\"", "'Cy'", "\"Dee\"", "Bob ; boss",
                              "Cy #x", "Ann;Lee", "ABCDEFGHIJKLMNOPQRSTUV", "ABCDEFGHIJKLMNOPQRS", "Bo\tb",
                              std::string("Bo\0b", 4), "Re\x1b[31md", "  Eve  ", "\"\"", "\"Q",
                              // Characters a person does not see, or takes for a plain space:
                              "Bob\xC2\xA0", "\xC2\xA0Sage",
                              "Big\xE3\x80\x80"
                              "Bob",
                              "Jo\xE2\x81\xA0"
                              "e",
                              "Ev\xEF\xBB\xBF"
                              "e",
                              "Cy\xE2\x80\x8B", "\"Dee\xC2\xA0\"", "Zo\xC3\xAB", "Bob\xA0",
                              // A ';' a person reads as a comment, quotes that are no pair:
                              "Sage;admin", "Bob;", "\"Big Bob", "\"Ann\"\"", "Di\"e", "'Cy"};

// Bytes of the input as text of one line: anything but a line end.
std::string rawBytes(Reader& in) {
    std::string s;
    for (size_t n = in.byte() % 24; n > 0 && in.more(); --n) {
        const char c = static_cast<char>(in.byte());
        s.push_back(c == '\n' || c == '\r' ? ' ' : c);
    }
    return s;
}

// An operator rule's line: its key as written or in other letters, and a
// value in range, at its edges or beyond.
std::string ruleLine(uint8_t b, Reader& in) {
    static const char* const RuleValues[] = {"0",  "1",  "2",     "4",     "12", "13",  "255", "256",
                                             "-0", "-1", "65535", "65536", "01", "yes", "",    "\"3\""};
    std::string key = idlewarden::RuleTable[b % idlewarden::RuleCount].key;
    if ((b & 0x20) != 0) {
        for (char& c : key) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return key + "=" + pick(RuleValues, in);
}

std::string blanks(Reader& in) {
    static const char* const Some[] = {"", "", " ", "\t", "  "};
    return pick(Some, in);
}

std::string lineFrom(Reader& in) {
    switch (in.byte() % 9) {
        case 0: return blanks(in);
        case 1: return (in.byte() & 1 ? ";" : "#") + rawBytes(in);
        case 2: return blanks(in) + pick(Sections, in);
        case 3: return blanks(in) + pick(Keys, in) + blanks(in) + "=" + blanks(in) + pick(Values, in) + blanks(in);
        case 4: return std::string(pick(Keys, in)) + "=" + rawBytes(in);
        case 5: return rawBytes(in);
        case 6: return "Name" + std::to_string(in.byte() % 12 + 1) + "=" + pick(Values, in);
        case 7: return std::string("Enabled=") + static_cast<char>('0' + in.byte() % 3);
        default: {
            const uint8_t b = in.byte();
            if (b < 128) return "AfkTime=" + std::to_string(b % 4);
            return ruleLine(b, in);
        }
    }
}

enum Encoding : uint8_t { Plain, Utf8, Utf16Le, Utf16Be };

// The lines as the file's bytes. The lines of UTF-16 files are UTF-8 (made
// so), each character one unit or a surrogate pair.
std::string fileOf(const std::vector<std::string>& lines, Encoding encoding, uint8_t lineEnds, Reader& in) {
    static const char* const Ends[] = {"\n", "\r\n", "\r"};
    std::string text;
    for (const std::string& line : lines) text += line + Ends[lineEnds < 3 ? lineEnds : in.byte() % 3];
    if (encoding == Plain) return text;
    using test::Marked;
    return test::markedFile(text, encoding == Utf8      ? Marked::Utf8
                                  : encoding == Utf16Le ? Marked::Utf16Le
                                                        : Marked::Utf16Be);
}

// The rules line's text after its head for `rules`, as readBot gives it;
// empty when every rule is off.
std::string rulesLine(const idlewarden::RuleValues& rules) {
    idlewarden::String line;
    if (!rules.anyOn()) return "";
    check(idlewarden::describeRules(rules, line), "no memory for the rules line");
    return std::string(line.c_str()).substr(std::string(idlewarden::RulesLogHead).size());
}

// `line` with every byte that is no UTF-8 character made a '?'.
std::string asUtf8(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size();) {
        uint32_t point = 0;
        const uint32_t n = idlewarden::utf8Character(line.data() + i, static_cast<uint32_t>(line.size() - i), point);
        out += point == idlewarden::NotACharacter ? std::string("?") : line.substr(i, n);
        i += n;
    }
    return out;
}

// ---- how a person reads it ----

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a])) ++a;
    while (b > a && isBlank(s[b - 1])) --b;
    return s.substr(a, b - a);
}

std::string lowered(std::string s) {
    for (char& c : s) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return s;
}

bool plainNumber(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// K of "Name<K>": digits without a leading zero; 0 for any other key.
uint32_t nameNumber(const std::string& key) {
    if (key.size() <= 4 || key.size() > 14 || lowered(key.substr(0, 4)) != "name" || key[4] == '0') return 0;
    const std::string digits = key.substr(4);
    if (!plainNumber(digits)) return 0;
    const unsigned long long k = std::stoull(digits);
    return k > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(k);
}

// `text` as a person sees it: without the characters that do not show or
// look like a plain space (the file's text is UTF-8 here).
std::string seen(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size();) {
        uint32_t point = 0;
        const uint32_t n = idlewarden::utf8Character(text.data() + i, static_cast<uint32_t>(text.size() - i), point);
        if (point == idlewarden::NotACharacter || !idlewarden::isUnseenCharacter(point)) out += text.substr(i, n);
        i += n;
    }
    return out;
}

// A value as a person reads it: one pair of double quotes taken off, or
// else a comment cut off (a ';' anywhere, a '#' at the start or after a
// blank); a double quote left over is no part of it, and what does not
// show is not seen.
std::string valueOf(const std::string& text) {
    std::string value = trimmed(seen(text));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
    } else {
        for (size_t i = 0; i < value.size(); ++i) {
            if (value[i] == ';' || (value[i] == '#' && (i == 0 || isBlank(value[i - 1])))) {
                value = trimmed(value.substr(0, i));
                break;
            }
        }
    }
    value.erase(std::remove(value.begin(), value.end(), '"'), value.end());
    return value;
}

struct Person {
    enum { None, InSettings, InExemptions, Elsewhere } where = None;
    bool sawSettings = false, sawExemptions = false, sawEnabled = false, sawAfkTime = false;
    bool on = false;
    uint16_t minutes = 0;
    std::map<uint32_t, std::string> names;  // the first line of each K
    bool sawRule[idlewarden::RuleCount] = {};
    idlewarden::RuleValues rules;

    void section(const std::string& line) {
        const size_t close = line.find(']');
        const std::string name = lowered(trimmed(line.substr(1, close == std::string::npos ? 0 : close - 1)));
        where = Elsewhere;
        if (close != std::string::npos && name == "settings" && !sawSettings) where = InSettings;
        if (close != std::string::npos && name == "exemptions" && !sawExemptions) where = InExemptions;
        sawSettings = sawSettings || where == InSettings;
        sawExemptions = sawExemptions || where == InExemptions;
    }

    void setting(const std::string& key, const std::string& value) {
        if (key == "enabled" && !sawEnabled) {
            sawEnabled = true;
            on = plainNumber(value) && value.find_first_not_of('0') != std::string::npos;
        } else if (key == "afktime" && !sawAfkTime) {
            sawAfkTime = true;
            if (plainNumber(value) && value.size() <= 12 && std::stoull(value) <= 0xFFFF) {
                minutes = static_cast<uint16_t>(std::stoull(value));
            }
        }
        for (uint32_t i = 0; i < idlewarden::RuleCount; ++i) {
            if (key != lowered(idlewarden::RuleTable[i].key) || sawRule[i]) continue;
            sawRule[i] = true;
            if (plainNumber(value) && value.size() <= 12 && std::stoull(value) <= idlewarden::RuleTable[i].highest) {
                rules.value[i] = static_cast<uint16_t>(std::stoull(value));
            }
        }
    }

    void read(const std::string& raw) {
        const std::string line = trimmed(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') return;
        if (line[0] == '[') return section(line);
        const size_t equals = line.find('=');
        if (equals == std::string::npos) return;
        const std::string key = trimmed(line.substr(0, equals));
        const std::string value = valueOf(line.substr(equals + 1));
        if (where == InSettings) setting(lowered(key), value);
        const uint32_t k = where == InExemptions ? nameNumber(key) : 0;
        if (k != 0 && names.count(k) == 0) names[k] = value;
    }

    // What a new bot holds after the connect and the host's RosterReset.
    hostkit::BotReadout holds() const {
        hostkit::BotReadout state;
        state.minutes = minutes;
        state.checking = on && minutes > 0;
        std::vector<std::string> seen;
        for (const auto& [k, name] : names) {
            bool listed = name.empty();
            for (const std::string& other : seen) listed = listed || other == lowered(name);
            if (listed) continue;
            seen.push_back(lowered(name));
            state.names.push_back(name);
        }
        state.rules = rulesLine(rules);
        return state;
    }
};

// ---- the module ----

idlewarden::InstanceRegistry* registry = nullptr;
void talk(BotEvent& e) { registry->deliver(e); }

// What the description of `text` says that a new bot holds: the reading
// the load makes, applied by the load's own operation to a bot that is not
// in the registry, read back field by field.
hostkit::BotReadout described(const idlewarden::String& text) {
    using namespace idlewarden;
    BotInstance bot(1);
    SettingsReading reading;
    check(reading.make(text, bot.exemptList, SettingsReading::Keep::Settings), "no memory for the description");
    bot.applySettings(reading);
    hostkit::BotReadout state;
    state.minutes = bot.afkTime;
    state.checking = bot.enabled && bot.afkTime > 0;  // the host's RosterReset after the connect
    for (const ListNode<ExemptName>* node = bot.exemptList.firstNode; node != nullptr; node = node->nextNode) {
        std::string name = node->item->text;
        while (!name.empty() && name.back() == ' ') name.pop_back();  // as the listing shows it
        state.names.push_back(name);
    }
    state.rules = rulesLine(bot.rules);
    return state;
}

bool same(const hostkit::BotReadout& a, const hostkit::BotReadout& b) {
    return a.checking == b.checking && a.minutes == b.minutes && a.names == b.names && a.rules == b.rules;
}

void countWarning(void* context, uint32_t, const char*) { ++*static_cast<int*>(context); }

hostkit::ScratchDir workDirectory;
void removeWorkDirectory() { workDirectory.leave(); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (!workDirectory.enter("idlewarden-fuzz-check")) check(false, "no temporary directory");
    std::atexit(removeWorkDirectory);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 4096) return 0;
    Reader in{data, data + size};
    const uint8_t shape = in.byte();
    const auto encoding = static_cast<Encoding>(shape & 3);
    const auto lineEnds = static_cast<uint8_t>((shape >> 2) & 3);
    std::vector<std::string> lines;
    while (in.more() && lines.size() < 64) {
        std::string line = lineFrom(in);
        if (encoding >= Utf16Le) line = asUtf8(line);
        lines.push_back(line);
    }
    const std::string bytes = fileOf(lines, encoding, lineEnds, in);
    // Raw bytes at the start of a plain file may spell a byte order mark,
    // which makes every editor (and the module) read the file in another
    // encoding than the lines were written in: not a plain file. The
    // encodings are covered with their own marks above.
    for (const char* mark : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
        if (encoding == Plain && bytes.rfind(mark, 0) == 0) return 0;
    }
    std::ofstream(idlewarden::SettingsFileName, std::ios::binary | std::ios::trunc) << bytes;

    idlewarden::String content, text;
    check(content.assign(bytes.data(), static_cast<uint32_t>(bytes.size())), "no memory");
    check(idlewarden::readSettingsText(idlewarden::SettingsFileName, text) == idlewarden::platform::ReadStatus::Ok,
          "unread");
    int warnings = 0;
    check(idlewarden::checkSettingsText(content, &countWarning, &warnings) == warnings, "check count");

    idlewarden::InstanceRegistry bots;
    registry = &bots;
    hostkit::BotReadout module;
    check(hostkit::readBot(&talk, module), "the module did not answer as it does");
    registry = nullptr;
    check(same(module, described(text)), "the bot holds other than the description says");
    if (warnings == 0) {
        Person person;
        for (const std::string& line : lines) person.read(line);
        check(same(module, person.holds()), "a file called clean reads otherwise to a person");
    }
    return 0;
}
