#include "settings/ini.h"

#include "kit/text.h"
#include "platform/platform.h"

namespace idlewarden {

bool iniIsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

namespace {

TextSpan trim(const char* start, const char* end) {
    while (start < end && iniIsBlank(*start)) ++start;
    while (end > start && iniIsBlank(end[-1])) --end;
    return TextSpan{start, static_cast<uint32_t>(end - start)};
}

void splitSection(const char* start, const char* end, IniLine& line) {
    const char* close = start + 1;
    while (close < end && *close != ']') ++close;
    if (close == end) {
        line.kind = IniLine::OpenSection;
        line.name = trim(start + 1, end);
        return;
    }
    line.kind = IniLine::Section;
    line.name = trim(start + 1, close);
    line.value = trim(close + 1, end);
}

void splitKey(const char* start, const char* end, IniLine& line) {
    const char* equals = start;
    while (equals < end && *equals != '=') ++equals;
    if (equals == end) {
        line.kind = IniLine::Other;
        return;
    }
    line.kind = IniLine::Key;
    line.name = trim(start, equals);
    TextSpan value = trim(equals + 1, end);
    // One pair of matching quotes around the value is taken off.
    if (value.length >= 2) {
        const char first = value.start[0];
        if ((first == '"' || first == '\'') && value.start[value.length - 1] == first) {
            line.quote = first;
            value.start += 1;
            value.length -= 2;
        }
    }
    line.value = value;
}
}  // namespace

bool iniNextLine(const char*& cursor, const char* end, IniLine& line) {
    if (cursor >= end) return false;
    const char* start = cursor;
    while (cursor < end && *cursor != '\n' && *cursor != '\r') ++cursor;
    const TextSpan text = trim(start, cursor);
    // Past the line end: LF, CR LF or a lone CR.
    if (cursor < end && *cursor++ == '\r' && cursor < end && *cursor == '\n') ++cursor;
    line = IniLine{};
    const char* textEnd = text.start + text.length;
    if (text.length == 0) {
        line.kind = IniLine::Blank;
    } else if (text.start[0] == ';' || text.start[0] == '#') {
        line.kind = IniLine::Comment;
    } else if (text.start[0] == '[') {
        splitSection(text.start, textEnd, line);
    } else {
        splitKey(text.start, textEnd, line);
    }
    return true;
}

bool spanEqualsIgnoreCase(const TextSpan& span, const char* text) {
    uint32_t i = 0;
    for (; i < span.length; ++i) {
        if (text[i] == '\0' || toLowerAscii(span.start[i]) != toLowerAscii(text[i])) return false;
    }
    return text[i] == '\0';
}

bool IniWriter::section(const char* name) {
    ok = ok && text.append("[", 1) && text.append(name) && text.append("]", 1) && text.append(platform::LineEnd);
    return ok;
}

bool IniWriter::entry(const char* key, const char* value) {
    // A value that the reader would change (blanks at an end, or a pair of
    // quotes around it) is written inside quotes, which the reader takes off.
    // A line break cannot be stored in a value: the value ends there, so a
    // value never adds lines of its own to the file.
    uint32_t n = 0;
    while (value[n] != '\0' && value[n] != '\r' && value[n] != '\n') ++n;
    const bool quoted = n > 0 && (iniIsBlank(value[0]) || iniIsBlank(value[n - 1]) ||
                                  (n >= 2 && (value[0] == '"' || value[0] == '\'') && value[n - 1] == value[0]));
    ok = ok && text.append(key) && text.append("=", 1) && (!quoted || text.append("\"", 1)) && text.append(value, n) &&
         (!quoted || text.append("\"", 1)) && text.append(platform::LineEnd);
    return ok;
}

}  // namespace idlewarden
