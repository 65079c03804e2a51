#include "settings/settings_check.h"

#include <algorithm>
#include <new>

#include "kit/linked_list.h"
#include "kit/text.h"
#include "kit/utf8.h"
#include "platform/platform.h"
#include "settings/settings_reading.h"

namespace idlewarden {

namespace {

// Longer values are shown by their first bytes and "...".
constexpr uint32_t ShownLength = 64;

struct Warning {
    uint32_t line;
    String text;
};

// A warning's text, built piece by piece; `ok` goes false for good once
// memory runs short.
struct Text {
    String text;
    bool ok = true;

    Text& add(const char* piece) {
        ok = ok && text.append(piece);
        return *this;
    }
    // A control byte of the file (a NUL above all, which would end the
    // warning's text), or a byte that is no character of the system's text,
    // is shown as \xNN; a character that does not show, as <U+XXXX>.
    Text& add(const TextSpan& span) {
        uint32_t from = 0;
        for (uint32_t i = 0; ok && i < span.length;) {
            const auto c = static_cast<unsigned char>(span.start[i]);
            uint32_t point = c;
            const uint32_t n = c < 0x80 ? 1 : platform::narrowCharacter(span.start + i, span.length - i, point);
            const bool control = (c < 0x20 && c != '\t') || c == 0x7F || point == NotACharacter;
            if (control || isUnseenCharacter(point)) {
                ok = text.append(span.start + from, i - from);
                if (control) escaped("\\x", c, 2);
                if (!control) escaped("<U+", point, point > 0xFFFF ? 5 : 4).add(">");
                from = i + n;
            }
            i += n;
        }
        ok = ok && text.append(span.start + from, span.length - from);
        return *this;
    }
    // UTF-8 text (the file as an editor shows it) in the system's narrow
    // text: every character outside ASCII as <U+XXXX>, control bytes as \xNN.
    Text& addUtf8(const TextSpan& span) {
        for (uint32_t i = 0; ok && i < span.length;) {
            uint32_t point = 0;
            const auto c = static_cast<unsigned char>(span.start[i]);
            i += utf8Character(span.start + i, span.length - i, point);
            if (point == NotACharacter || (c < 0x20 && c != '\t') || c == 0x7F) {
                escaped("\\x", c, 2);
            } else if (point >= 0x80) {
                escaped("<U+", point, point > 0xFFFF ? 5 : 4).add(">");
            } else {
                const char one = static_cast<char>(c);
                ok = ok && text.append(&one, 1);
            }
        }
        return *this;
    }
    // `head` and `value` in `digits` hexadecimal digits.
    Text& escaped(const char* head, uint32_t value, uint32_t digits) {
        static const char hex[] = "0123456789ABCDEF";
        char shown[8];
        for (uint32_t d = 0; d < digits; ++d) shown[d] = hex[(value >> (4 * (digits - 1 - d))) & 15];
        ok = ok && text.append(head) && text.append(shown, digits);
        return *this;
    }
    Text& add(uint32_t number) {
        bool complete = false;
        String digits = numberToText(number, 10, 0, false, &complete);
        ok = ok && complete && text.append(digits.c_str(), digits.length);
        return *this;
    }
    // "value" in quotes, cut for showing.
    Text& quoted(const TextSpan& value) {
        const TextSpan shown{value.start, std::min(value.length, ShownLength)};
        add("\"").add(shown);
        if (shown.length < value.length) add("...");
        return add("\"");
    }
};

// The description of a file put into words, line by line.
struct Checker {
    explicit Checker(const SettingsReading& described) : reading(described) {}

    const SettingsReading& reading;
    LinkedList<Warning> warnings;
    bool ok = true;

    void report(uint32_t line, Text& text) {
        if (!ok || !text.ok) {
            ok = false;
            return;
        }
        auto* warning = new (std::nothrow) Warning{line, String()};
        if (warning == nullptr || !warnings.append(warning)) {  // append deletes it on failure
            ok = false;
            return;
        }
        warning->text.swap(text.text);
    }
    void report(const ReadLine& line, Text& text) { report(line.number, text); }
    uint32_t numberOf(uint32_t index) const { return reading.lines[index].number; }

    // The file as an editor shows it (UTF-8), when it has a byte order mark:
    // its lines are walked along with the description's.
    const char* shownAt = nullptr;
    const char* shownEnd = nullptr;
    uint32_t shownNumber = 0;
    IniLine shownLine;

    // A name that the system's narrow text cannot hold as the file has it
    // (Windows: the ANSI code page turns "Łukasz" into "Lukasz" and "日本"
    // into "??"): what the file says, and what the module holds instead.
    void codePage(const ReadLine& line) {
        while (shownAt != nullptr && shownNumber < line.number && iniNextLine(shownAt, shownEnd, shownLine)) {
            ++shownNumber;
        }
        if (shownAt == nullptr || shownNumber != line.number || shownLine.kind != IniLine::Key) return;
        const TextSpan file = valueText(shownLine.value), value = valueText(line.value);
        String held;
        if (!platform::utf8FromNarrow(value.start, value.length, held)) {
            ok = false;
            return;
        }
        if (held.length == file.length && std::equal(file.start, file.start + file.length, held.c_str())) return;
        Text t;
        t.add("name \"").addUtf8(file).add("\" is held as ").quoted(value);
        report(line, t.add(": this system's code page has no character for some of it"));
    }

    // "Enabled", "AfkTime" or "Name<K>": the key as the reading knows it.
    Text& keyName(Text& t, const ReadLine& line) {
        if (line.setting == Setting::Name) return t.add(NameKeyPrefix).add(line.key);
        if (line.setting == Setting::Rule) return t.add(RuleTable[line.rule].key);
        return t.add(line.setting == Setting::Enabled ? EnabledKey : AfkTimeKey);
    }
    // `name "v"`, `Enabled "v"`: what a value's warning is about.
    Text& subject(Text& t, const ReadLine& line) {
        if (line.setting == Setting::Name) return t.add("name ").quoted(valueText(line.value));
        return keyName(t, line).add(" ").quoted(valueText(line.value));
    }

    void section(const ReadLine& line) {
        Text t;
        if (line.fate == Fate::UnknownSection) {
            report(line, t.add("section [").add(line.name).add("] is read by nobody; its lines are ignored"));
        } else if (line.fate == Fate::RepeatedSection) {
            t.add("section [").add(line.name).add("] repeats line ").add(numberOf(line.first));
            report(line, t.add("; only the first is read, this one and its lines are ignored"));
        }
        if ((line.notes & TextAfterBracket) != 0) {
            Text after;
            report(line, after.add("text after \"]\" is not read: ").quoted(line.value));
        }
    }

    void openSection(const ReadLine& line) {
        Text t;
        t.add("line starts with \"[\" but has no \"]\": it opens no section, so the lines after it stay ");
        if (line.first == NoLine) {
            t.add("outside any section");
        } else {
            t.add("in section [").add(reading.lines[line.first].name).add("]");
        }
        report(line, t);
    }

    // A value's NUL cut, for Enabled and AfkTime: what follows it is not read.
    void nulCut(const ReadLine& line) {
        if ((line.notes & CutAtNul) == 0) return;
        Text t;
        report(line, keyName(t, line).add(" is cut at a NUL byte to ").quoted(valueText(line.value)));
    }

    void enabled(const ReadLine& line) {
        nulCut(line);
        const TextSpan value = valueText(line.value);
        Text t;
        if (line.fate == Fate::Empty) {
            report(line, t.add("Enabled is empty; ignored"));
        } else if ((line.notes & FirstCharacter) != 0) {
            t.add("Enabled ").quoted(value).add(" is read as its first character ").quoted(TextSpan{value.start, 1});
            if (line.fate == Fate::NotAboveZero) t.add(", which is not a number above 0; ignored");
            report(line, t);
        } else if (line.fate == Fate::NotAboveZero) {
            report(line, t.add("Enabled ").quoted(value).add(" is not a number above 0; ignored"));
        }
    }

    void afkTime(const ReadLine& line) {
        nulCut(line);
        const TextSpan value = valueText(line.value);
        Text t;
        if (line.fate == Fate::Empty) {
            report(line, t.add("AfkTime is empty; ignored"));
        } else if (line.fate == Fate::NotANumber) {
            report(line, t.add("AfkTime ").quoted(value).add(" is not a whole number of minutes; ignored"));
        } else if ((line.notes & Wrapped) != 0) {
            report(
                line,
                t.add("AfkTime ").quoted(value).add(" is cut to 16 bits: ").add(reading.limit.minutes).add(" minutes"));
        }
    }

    // An operator rule: a value that is not taken, and one that is taken but
    // does what a person might not expect.
    void rule(const ReadLine& line) {
        nulCut(line);
        const RuleInfo& info = RuleTable[line.rule];
        const TextSpan value = valueText(line.value);
        Text t;
        if (line.fate == Fate::Empty) {
            report(line, t.add(info.key).add(" is empty; ignored"));
        } else if (line.fate == Fate::NotANumber) {
            report(line, t.add(info.key).add(" ").quoted(value).add(" is not a whole number; ignored"));
        } else if (line.fate == Fate::OutOfRange) {
            t.add(info.key).add(" ").quoted(value).add(" is out of range (0 to ").add(info.highest);
            report(line, t.add("); ignored"));
        }
        if (line.fate != Fate::Read) return;
        const uint16_t set = reading.rule[line.rule].value;
        const uint16_t limit = reading.afkTime != NoLine && reading.limit.usable ? reading.limit.minutes : 0;
        if (line.rule == static_cast<uint8_t>(Rule::WarnTime) && set != 0 && limit != 0 && set >= limit) {
            t.add("WarnTime ").add(set).add(" is not below AfkTime ").add(limit);
            report(line, t.add(": no warning will ever be sent"));
        } else if (line.rule == static_cast<uint8_t>(Rule::ExemptLevel) && set == 1) {
            report(line, t.add("ExemptLevel 1 spares ordinary players of level 1 too: only level 0 is watched"));
        } else if (line.rule == static_cast<uint8_t>(Rule::DryRun) && set == 1) {
            report(line, t.add("DryRun is on: nobody will be spectated or warned, the host's log only names them"));
        }
    }

    void name(const ReadLine& line) {
        char stored[ExemptName::Size];
        const uint32_t n = storedName(line.value, stored);
        const TextSpan value = valueText(line.value);
        Text t;
        if (line.fate == Fate::Empty) {
            report(line, keyName(t, line).add(" is empty; ignored"));
        } else if (line.fate == Fate::AlreadyListed) {
            t.add("name ").quoted(value).add(" is already on the list");
            if (line.first != NoLine) {
                const ReadLine& first = reading.lines[line.first];
                const uint32_t m = storedName(first.value, stored);
                t.add(" as ").quoted(TextSpan{stored, m}).add(" (").add(NameKeyPrefix).add(first.key);
                t.add(", line ").add(first.number).add(")");
            }
            report(line, t.add("; ignored"));
        } else if ((line.notes & CutAtNul) != 0 && value.length <= ExemptName::MaxLength) {
            // The cut that decides: a NUL within the first 19 bytes, or the length.
            report(line, t.add("name is cut at a NUL byte to ").quoted(TextSpan{stored, n}));
        } else if ((line.notes & CutTo19) != 0) {
            t.add("name ").quoted(value).add(" is cut to ").add(n).add(" characters: ");
            report(line, t.quoted(TextSpan{stored, n}));
        }
    }

    // What a person could read otherwise in a value that is read.
    void readAnotherWay(const ReadLine& line) {
        if (line.fate != Fate::Read) return;
        const struct {
            uint16_t note;
            const char* text;
        } notes[] = {
            {EdgeBlank, " begins or ends with a blank, which is part of the name"},
            {InlineComment, " holds a comment: a \";\" or \"#\" after a value is part of the value"},
            {SingleQuotes, " is read without the single quotes around it"},
            {ControlByte, " holds a control byte"},
            {Unseen,
             " holds a character that does not show or looks like a plain space (shown as <U+...>), which "
             "is part of the name"},
            {NotText, " holds a byte that is no character of this system's text (shown as \\xNN)"},
            {StrayQuote, " holds a quote that is part of the name: only a pair around the whole value is taken off"},
            {Semicolon, " holds a \";\", which starts no comment there: it is part of the name"},
        };
        for (const auto& note : notes) {
            if ((line.notes & note.note) == 0) continue;
            Text t;
            report(line, subject(t, line).add(note.text));
        }
    }

    void key(const ReadLine& line) {
        Text t;
        switch (line.fate) {
            case Fate::OutsideSection:
                report(line, t.add("key ").quoted(line.name).add(" is outside any section; ignored"));
                return;
            case Fate::UnknownKey:
                t.add("key ").quoted(line.name);
                report(line, t.add(" is read by no setting (Enabled, AfkTime); ignored"));
                return;
            case Fate::NotANameKey:
                t.add("key ").quoted(line.name);
                report(line, t.add(" is not a name key (Name1, Name2, ...); ignored"));
                return;
            case Fate::RepeatedKey:
                keyName(t, line).add(" repeats line ").add(numberOf(line.first));
                report(line, t.add("; this line is ignored"));
                return;
            case Fate::InUnreadSection: return;
            default: break;
        }
        if (line.setting == Setting::Enabled) enabled(line);
        if (line.setting == Setting::AfkTime) afkTime(line);
        if (line.setting == Setting::Name) name(line);
        if (line.setting == Setting::Name && line.fate == Fate::Read) codePage(line);
        if (line.setting == Setting::Rule) rule(line);
        readAnotherWay(line);
        // Checking switched on with no limit lasts only until the roster
        // event that a host sends right after the connect: it switches
        // checking off again for want of a limit.
        if (line.setting == Setting::Enabled && reading.checkingOn && reading.limit.minutes == 0) {
            Text off;
            report(line, off.add("Enabled switches checking on, but no time limit (AfkTime above 0) is set: "
                                 "the host's roster event after the connect switches it off again"));
        }
    }

    bool run() {
        for (uint32_t i = 0; i < reading.count; ++i) {
            const ReadLine& line = reading.lines[i];
            Text t;
            switch (line.kind) {
                case IniLine::Section: section(line); break;
                case IniLine::OpenSection: openSection(line); break;
                case IniLine::Key: key(line); break;
                default:
                    if (line.fate == Fate::NotKeyValue)
                        report(line, t.add("line is neither key=value nor a [section]; ignored"));
                    break;
            }
        }
        return ok;
    }
};

}  // namespace

namespace {
// `raw` with a byte order mark as UTF-8, every character kept.
bool shownText(const String& raw, String& shown) {
    const auto* b = reinterpret_cast<const unsigned char*>(raw.c_str());
    if (b[0] == 0xEF) return shown.assign(raw.c_str() + 3, raw.length - 3);
    return platform::utf8FromUtf16(raw.c_str() + 2, raw.length - 2, b[0] == 0xFE, shown);
}
}  // namespace

int32_t checkSettingsText(const String& text, SettingsWarningSink sink, void* context) {
    String decoded, shown;
    const bool marked = hasByteOrderMark(text);
    if (marked && (!decodeSettingsText(text, decoded) || !shownText(text, shown))) return -1;
    SettingsReading reading;
    const ExemptList none;  // a new bot's list
    if (!reading.make(marked ? decoded : text, none, SettingsReading::Keep::Everything)) return -1;
    Checker checker(reading);
    if (marked) {
        checker.shownAt = shown.c_str();
        checker.shownEnd = shown.c_str() + shown.length;
    }
    if (!checker.run()) return -1;
    // The lines are described in file order, so the warnings are in line order.
    for (auto* node = checker.warnings.firstNode; node != nullptr; node = node->nextNode) {
        sink(context, node->item->line, node->item->text.c_str());
    }
    return static_cast<int32_t>(checker.warnings.nodeCount);
}

bool rulesOfSettingsText(const String& text, RuleValues& rules) {
    String decoded;
    if (hasByteOrderMark(text) && !decodeSettingsText(text, decoded)) return false;
    SettingsReading reading;
    const ExemptList none;
    if (!reading.make(hasByteOrderMark(text) ? decoded : text, none, SettingsReading::Keep::Settings)) return false;
    rules = RuleValues{};
    reading.applyRules(rules);
    return true;
}

platform::ReadStatus checkSettingsFile(const char* path, SettingsWarningSink sink, void* context, int32_t& warnings) {
    warnings = 0;
    String text;
    const platform::ReadStatus status = platform::readFile(path, SettingsFileMaxSize, text);
    if (status == platform::ReadStatus::Ok) warnings = checkSettingsText(text, sink, context);
    return status;
}

}  // namespace idlewarden
