// The module's reading of the settings file against the system's own: the
// profile API (GetPrivateProfileStringA), on Windows or under Wine.
//
//   profile_api_diff_windows MODULE.dll [FILES]
//
// Writes FILES (default 300) random settings files (fixed seed) of the
// shapes that reach a host: plain bytes, UTF-8 or UTF-16 LE/BE with a byte
// order mark; LF, CR LF or CR alone, or mixed; sections of any case, text
// after ']', '[' without ']'; quotes, blanks, ';' and '#' comments, repeated
// keys, NUL bytes, long names, letters outside ASCII. Each is read twice:
// by the module itself (loaded afresh, Connect and RosterReset, then
// !afkstatus, !afktime and !listexempt: hostkit/bot_readout.h), and by the
// profile API with the load rules (settings_rules.h) applied to the values
// it returns. The two must agree on every file, but for the two known
// differences that `Known` below names.
//
// The load rules hold the faults that the module mends against a plain
// profile read, and are applied to the API's values here, so they show no
// difference: AfkTime is read whole (not its first four characters), every
// Name<K> is read (not only Name1 to Name100), a name whose 19-byte form is
// on the list already is not added twice, and a NUL byte ends a value.
// Exit status 0 when every file reads alike or differs only in a known way,
// 1 otherwise (each difference is printed with the file), 2 when the module
// cannot be loaded.
#include <windows.h>  // with WIN32_LEAN_AND_MEAN and NOMINMAX, from the build

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hostkit/bot_readout.h"
#include "hostkit/module_loader.h"
#include "kit/text.h"
#include "settings/settings_rules.h"

namespace fs = std::filesystem;

namespace {

using Random = std::mt19937;

template <typename T, size_t N>
const T& pick(const T (&table)[N], Random& random) {
    return table[random() % N];
}

// ---- the files ----

const wchar_t* const Sections[] = {L"[Settings]",     L"[settings]",        L"[SETTINGS]",   L"[Exemptions]",
                                   L"[exemptions]",   L"[Other]",           L"[Settings]x",  L"[Exemptions] Name1=Zed",
                                   L"[Settings",      L"[Exemptions",       L"[Other",       L"  [Settings]  ",
                                   L"[Exemptions];c", L"[Settings] # note", L"[ Settings ]", L"[ Exemptions]",
                                   L"[Settings]]",    L"[Exemptions]]x"};
const wchar_t* const Keys[] = {L"Enabled", L"AfkTime", L"enabled", L"AFKTIME", L"Name1", L"Name2",
                               L"name3",   L"NAME4",   L"Name12",  L"Name01",  L"Name0", L"Colour",
                               L"Name101", L" Name2 ", L"#Name1",  L";Name1",  L"Name5"};
const wchar_t* const Values[] = {L"1",
                                 L"0",
                                 L"7",
                                 L"10",
                                 L"01",
                                 L"-1",
                                 L"true",
                                 L"",
                                 L"5",
                                 L"0015",
                                 L"65535",
                                 L"65536",
                                 L"70000",
                                 L"-5",
                                 L"5 min",
                                 L"Bob",
                                 L"bob",
                                 L"Ann",
                                 L"\"Bob \"",
                                 L"\" Ann \"",
                                 L"'Cy'",
                                 L"\"Dee\"",
                                 L"Bob ; boss",
                                 L"Cy #x",
                                 L"  Eve  ",
                                 L"\"Q",
                                 L"ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                                 L"Zo\u00EB",
                                 L"\u0141ukasz",
                                 L"Ren\u00E9e Dupont-Lefebvre",
                                 L"Bo\tb"};

const std::wstring Nul(1, L'\0');

// The two ways in which the module reads a line otherwise than the profile
// API, and keeps doing so (the settings check warns of both): a key that
// holds a NUL byte (the API reads the key up to the NUL; the module reads a
// key of that whole name, which no setting has), and a section line with a
// second ']' (the API takes the name up to the last ']', the module up to
// the first).
struct Known {
    bool nulKey = false;
    bool secondBracket = false;
};

// One line of a file; `known` notes the known differences it holds.
std::wstring lineFrom(Random& random, Known& known) {
    std::wstring value = pick(Values, random);
    if (random() % 12 == 0) value.insert(value.size() / 2, Nul);  // a NUL byte inside a value
    const std::wstring name = L"Name" + std::to_wstring(random() % 8 + 1);
    switch (random() % 12) {
        case 0: return random() % 2 ? L"" : L"   ";
        case 1: return std::wstring(random() % 2 ? L";" : L"#") + L" comment " + value;
        case 2:
        case 3: {
            const std::wstring section = pick(Sections, random);
            known.secondBracket = known.secondBracket || section.find(L"]]") != std::wstring::npos;
            return section;
        }
        case 4: return name + L"=" + value;
        case 5: return value + Nul + L"tail";
        case 6:
            if (random() % 4 == 0) {
                known.nulKey = true;
                return name + Nul + L"=x";
            }
            [[fallthrough]];
        default: return std::wstring(pick(Keys, random)) + (random() % 2 ? L" = " : L"=") + value;
    }
}

std::string narrow(const std::wstring& text, UINT codePage) {
    if (text.empty()) return std::string();
    const int n =
        WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

struct File {
    std::string bytes;
    const char* shape = "";
    Known known;
};

File makeFile(Random& random) {
    static const wchar_t* const Ends[] = {L"\n", L"\r\n", L"\r"};
    static const char* const Shapes[] = {"plain", "UTF-8 with its mark", "UTF-16 LE with its mark",
                                         "UTF-16 BE with its mark"};
    const unsigned encoding = random() % 4, ends = random() % 4;
    std::wstring text;
    File file;
    for (unsigned n = random() % 18 + 3; n > 0; --n) {
        text += lineFrom(random, file.known) + Ends[ends < 3 ? ends : random() % 3];
    }
    file.shape = Shapes[encoding];
    if (encoding == 0) {
        file.bytes = narrow(text, CP_ACP);
    } else if (encoding == 1) {
        file.bytes = "\xEF\xBB\xBF" + narrow(text, CP_UTF8);
    } else {
        const bool little = encoding == 2;
        file.bytes = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const wchar_t c : text) {
            const char low = static_cast<char>(c & 0xFF), high = static_cast<char>((c >> 8) & 0xFF);
            file.bytes += little ? std::string{low, high} : std::string{high, low};
        }
    }
    return file;
}

// ---- the profile API's reading ----

idlewarden::TextSpan spanOf(const std::string& text) {
    return idlewarden::TextSpan{text.c_str(), static_cast<uint32_t>(text.size())};
}

std::string profileString(const char* section, const char* key, const std::string& path) {
    std::vector<char> buffer(1 << 16);
    const DWORD n =
        GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()), path.c_str());
    return std::string(buffer.data(), n);
}

std::string lowered(std::string s) {
    for (char& c : s) c = idlewarden::toLowerAscii(c);
    return s;
}

// What a new bot holds when the load rules are applied to the values that
// the profile API gives for the file at `path`.
hostkit::BotReadout profileReading(const std::string& path) {
    using namespace idlewarden;
    hostkit::BotReadout state;
    const std::string enabled = profileString(SettingsSection, EnabledKey, path);
    const AfkTimeReading limit = readAfkTime(spanOf(profileString(SettingsSection, AfkTimeKey, path)));
    state.minutes = limit.usable ? limit.minutes : 0;
    state.checking = enabledSwitchesOn(spanOf(enabled)) && state.minutes > 0;
    // Every key of the section (NUL-separated), the first of each K in K order.
    const std::string keys = profileString(ExemptionsSection, nullptr, path);
    std::map<uint32_t, std::string> byNumber;
    for (size_t at = 0; at < keys.size();) {
        const size_t end = std::min(keys.find('\0', at), keys.size());
        const std::string key = keys.substr(at, end - at);
        const uint32_t k = nameKeyNumber(spanOf(key));
        if (k != 0 && byNumber.count(k) == 0) byNumber[k] = key;
        at = end + 1;
    }
    std::vector<std::string> listed;
    char stored[ExemptName::Size];
    for (const auto& [k, key] : byNumber) {
        const std::string value = profileString(ExemptionsSection, key.c_str(), path);
        const std::string name(stored, storedName(spanOf(value), stored));
        if (name.empty() || std::find(listed.begin(), listed.end(), lowered(name)) != listed.end()) continue;
        listed.push_back(lowered(name));
        std::string shown = name;
        while (!shown.empty() && shown.back() == ' ') shown.pop_back();  // as the listing shows it
        state.names.push_back(shown);
    }
    return state;
}

std::string describe(const hostkit::BotReadout& state) {
    std::string text = std::string("checking ") + (state.checking ? "on" : "off") + ", limit " +
                       std::to_string(state.minutes) + ", names [";
    for (const std::string& name : state.names) text += "\"" + name + "\" ";
    return text + "]";
}

std::string shown(const std::string& bytes) {
    std::string out;
    char hex[8];
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7F && c != '\\') {
            out += c;
        } else {
            std::snprintf(hex, sizeof hex, "\\x%02X", u);
            out += hex;
        }
    }
    return out;
}

// What a new bot of the module, loaded afresh, holds. False when the module
// cannot be loaded; `answered` tells whether it answered as it does.
bool readByModule(const std::string& modulePath, hostkit::BotReadout& read, bool& answered) {
    hostkit::LoadedModule module;
    std::string error;
    if (!hostkit::loadModule(modulePath, module, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return false;
    }
    answered = hostkit::readBot(module.talk, read);
    hostkit::unloadModule(module);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s MODULE.dll [FILES]\n", argv[0]);
        return 2;
    }
    const std::string modulePath = fs::absolute(argv[1]).string();
    const int files = argc > 2 ? std::atoi(argv[2]) : 300;
    std::error_code ec;
    const fs::path scratch = fs::temp_directory_path(ec) / ("profile-diff-" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(scratch, ec);
    fs::current_path(scratch, ec);
    if (ec) {
        std::fprintf(stderr, "cannot work in %s\n", scratch.string().c_str());
        return 2;
    }
    const std::string path = (scratch / "Idlewarden.ini").string();
    Random random(20);
    int differ = 0, nulKeys = 0, secondBrackets = 0;
    for (int i = 0; i < files; ++i) {
        const File file = makeFile(random);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << file.bytes;
        hostkit::BotReadout read;
        bool answered = false;
        if (!readByModule(modulePath, read, answered)) return 2;
        const hostkit::BotReadout expected = profileReading(path);
        if (answered && describe(read) == describe(expected)) continue;
        const char* known = file.known.nulKey          ? "known: a key holds a NUL byte"
                            : file.known.secondBracket ? "known: a section line with a second ']'"
                                                       : "NOT KNOWN";
        nulKeys += file.known.nulKey;
        secondBrackets += !file.known.nulKey && file.known.secondBracket;
        differ += !file.known.nulKey && !file.known.secondBracket;
        std::printf("file %d (%s) reads otherwise, %s\n", i, file.shape, known);
        if (!file.known.nulKey && !file.known.secondBracket) {
            std::printf("  module:      %s\n  profile API: %s\n  bytes: %s\n",
                        answered ? describe(read).c_str() : "(no answer)", describe(expected).c_str(),
                        shown(file.bytes).c_str());
        }
    }
    fs::current_path(scratch.parent_path(), ec);
    fs::remove_all(scratch, ec);
    std::printf(
        "%d files: %d read alike; %d differ in a known way (%d a NUL byte in a key, %d a second ']'), "
        "%d otherwise\n",
        files, files - differ - nulKeys - secondBrackets, nulKeys + secondBrackets, nulKeys, secondBrackets, differ);
    return differ == 0 ? 0 : 1;
}
