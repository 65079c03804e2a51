// Fuzz target: the INI reader on arbitrary bytes, and a writer -> reader
// round trip.
//
// Input layout: byte 0 chooses the mode. Mode "read" takes the rest as a
// file's text and checks that every span the reader hands out lies inside
// the text and holds no line end, that the description of the file is
// consistent, and that the settings check reports in line order, within the
// file's lines. Mode "round trip" builds pairs of names and values from the
// rest, writes them with IniWriter and reads them back unchanged (a value up
// to its first line break, which is all the writer stores).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kit/text.h"
#include "kit/text_string.h"
#include "settings/ini.h"
#include "settings/settings_check.h"
#include "settings/settings_reading.h"

using idlewarden::IniLine;
using idlewarden::IniWriter;
using idlewarden::String;
using idlewarden::TextSpan;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

bool insideText(const String& text, const TextSpan& span) {
    if (span.start == nullptr) return span.length == 0;  // a part that the line does not have
    const char* begin = text.c_str();
    const char* end = begin + text.length;
    return span.start >= begin && span.start + span.length <= end;
}

bool hasByte(const TextSpan& span, char c) {
    return span.length > 0 && std::memchr(span.start, c, span.length) != nullptr;
}

std::string lowered(const char* start, size_t n) {
    std::string s(start, n);
    for (char& c : s) c = idlewarden::toLowerAscii(c);
    return s;
}

struct Reported {
    uint32_t calls = 0;
    uint32_t lastLine = 0;
    bool ordered = true;
};

void noteWarning(void* context, uint32_t line, const char* text) {
    auto* r = static_cast<Reported*>(context);
    r->ordered = r->ordered && line >= r->lastLine && line >= 1 && text[0] != '\0';
    r->lastLine = line;
    ++r->calls;
}

// The key lines of the first section named `section` (any letter case), in
// file order, as the reading takes a section's keys.
std::vector<std::pair<TextSpan, TextSpan>> keysOf(const String& text, const char* section) {
    std::vector<std::pair<TextSpan, TextSpan>> keys;
    const char* cursor = text.c_str();
    const char* end = cursor + text.length;
    IniLine line;
    bool inside = false;
    while (idlewarden::iniNextLine(cursor, end, line)) {
        if (line.kind == IniLine::Section) {
            if (inside) break;
            inside = idlewarden::spanEqualsIgnoreCase(line.name, section);
        } else if (inside && line.kind == IniLine::Key) {
            keys.emplace_back(line.name, line.value);
        }
    }
    return keys;
}

// The description of a file: spans within the text, lines in order, the
// name lines in K order, every reference to a line that exists; and the
// check reports in line order, within the file's lines.
void checkReading(const String& text) {
    const char* cursor = text.c_str();
    const char* end = cursor + text.length;
    IniLine line;
    uint32_t lines = 0;
    while (idlewarden::iniNextLine(cursor, end, line)) {
        ++lines;
        check(insideText(text, line.name) && insideText(text, line.value), "span outside the text");
        for (const TextSpan& span : {line.name, line.value}) {
            check(!hasByte(span, '\n') && !hasByte(span, '\r'), "span crosses a line end");
        }
        const TextSpan& key = line.name;
        if (line.kind == IniLine::Key) {
            check(key.length == 0 ||
                      (!idlewarden::iniIsBlank(key.start[0]) && !idlewarden::iniIsBlank(key.start[key.length - 1])),
                  "key not trimmed");
            check(!hasByte(key, '='), "key holds '='");
        }
    }
    idlewarden::SettingsReading reading;
    const idlewarden::ExemptList none;
    if (!reading.make(text, none, idlewarden::SettingsReading::Keep::Everything)) return;
    uint32_t previous = 0, nameLines = 0;
    for (uint32_t i = 0; i < reading.count; ++i) {
        const idlewarden::ReadLine& r = reading.lines[i];
        check(r.number > previous && r.number <= lines, "lines out of order");
        previous = r.number;
        check(r.first == idlewarden::NoLine || r.first < reading.count, "a reference to no line");
        nameLines += r.setting == idlewarden::Setting::Name;
    }
    check(nameLines == reading.nameCount, "name lines miscounted");
    for (uint32_t i = 1; i < reading.nameCount; ++i) {
        check(reading.lines[reading.names[i - 1]].key <= reading.lines[reading.names[i]].key, "names not in K order");
    }
    Reported reported;
    const int32_t n = idlewarden::checkSettingsText(text, &noteWarning, &reported);
    check(n == static_cast<int32_t>(reported.calls), "check count differs from its reports");
    check(reported.ordered && reported.lastLine <= lines, "warnings out of order or past the end");
}

void readArbitrary(const uint8_t* data, size_t size) {
    String text;
    if (!text.assign(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size))) return;
    checkReading(text);
}

// Makes a name the reader reads back as itself: no line end, NUL, '=' or
// ']', no blank at either end, not starting with ';', '#' or '['.
std::string nameFrom(const uint8_t*& p, const uint8_t* end) {
    std::string s;
    size_t n = p < end ? (*p++ % 12) + 1 : 1;
    while (n-- > 0 && p < end) {
        char c = static_cast<char>(*p++);
        if (c == '\n' || c == '\r' || c == '\0' || c == '=' || c == ']' || idlewarden::iniIsBlank(c)) c = 'k';
        s.push_back(c);
    }
    if (s.empty() || s[0] == ';' || s[0] == '#' || s[0] == '[') s.insert(s.begin(), 'K');
    return s;
}

// Any value without a NUL: blanks, quotes and line breaks included.
std::string valueFrom(const uint8_t*& p, const uint8_t* end) {
    std::string s;
    size_t n = p < end ? *p++ % 24 : 0;
    while (n-- > 0 && p < end) {
        char c = static_cast<char>(*p++);
        if (c == '\0') c = ' ';
        s.push_back(c);
    }
    return s;
}

// What the reader gives back: a value is written up to its first line break.
std::string storedForm(const std::string& value) { return value.substr(0, value.find_first_of("\r\n")); }

void roundTrip(const uint8_t* data, size_t size) {
    const uint8_t* p = data;
    const uint8_t* end = data + size;
    const std::string first = nameFrom(p, end);
    std::string second = nameFrom(p, end);
    if (lowered(second.data(), second.size()) == lowered(first.data(), first.size())) second += "2";
    std::vector<std::pair<std::string, std::string>> entries;
    while (p < end && entries.size() < 16) {
        std::string key = nameFrom(p, end);
        // Keys differ ignoring case, so that each lookup has one answer.
        for (bool clash = true; clash;) {
            clash = false;
            for (const auto& e : entries)
                clash = clash || lowered(e.first.data(), e.first.size()) == lowered(key.data(), key.size());
            if (clash) key += "_";
        }
        entries.emplace_back(key, storedForm(valueFrom(p, end)));
    }
    IniWriter writer;
    bool ok = writer.section(first.c_str());
    for (const auto& e : entries) ok = ok && writer.entry(e.first.c_str(), e.second.c_str());
    // A second section with the same keys and other values must not leak in.
    ok = ok && writer.section(second.c_str());
    for (const auto& e : entries) ok = ok && writer.entry(e.first.c_str(), "other");
    if (!ok) return;

    const auto read = keysOf(writer.text, first.c_str());
    check(read.size() == entries.size(), "keys lost or added on the way");
    for (size_t i = 0; i < read.size() && i < entries.size(); ++i) {
        check(std::string(read[i].first.start, read[i].first.length) == entries[i].first, "key changed on the way");
        check(std::string(read[i].second.start, read[i].second.length) == entries[i].second,
              "value changed on the way");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 1 << 16) return 0;
    if (data[0] & 1) {
        roundTrip(data + 1, size - 1);
    } else {
        readArbitrary(data + 1, size - 1);
    }
    return 0;
}
