#include "settings/settings_reading.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kit/text.h"
#include "kit/utf8.h"

namespace idlewarden {

namespace {
enum class Encoding : uint8_t { Narrow, Utf16Le, Utf16Be, Utf8 };

Encoding encodingOf(const String& raw) {
    const auto* b = reinterpret_cast<const unsigned char*>(raw.c_str());
    const uint32_t n = raw.length;
    if (n >= 2 && b[0] == 0xFF && b[1] == 0xFE) return Encoding::Utf16Le;
    if (n >= 2 && b[0] == 0xFE && b[1] == 0xFF) return Encoding::Utf16Be;
    if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) return Encoding::Utf8;
    return Encoding::Narrow;
}
}  // namespace

bool hasByteOrderMark(const String& raw) { return encodingOf(raw) != Encoding::Narrow; }

bool decodeSettingsText(const String& raw, String& text) {
    const char* b = raw.c_str();
    switch (encodingOf(raw)) {
        case Encoding::Utf16Le: return platform::narrowFromUtf16(b + 2, raw.length - 2, false, text);
        case Encoding::Utf16Be: return platform::narrowFromUtf16(b + 2, raw.length - 2, true, text);
        case Encoding::Utf8: return platform::narrowFromUtf8(b + 3, raw.length - 3, text);
        case Encoding::Narrow: break;
    }
    return text.assign(raw);
}

platform::ReadStatus readSettingsText(const char* path, String& text) {
    String raw;
    const platform::ReadStatus status = platform::readFile(path, SettingsFileMaxSize, raw);
    if (status != platform::ReadStatus::Ok) return status;
    if (!hasByteOrderMark(raw)) {
        text.swap(raw);
    } else if (!decodeSettingsText(raw, text)) {
        return platform::ReadStatus::NoMemory;
    }
    return platform::ReadStatus::Ok;
}

namespace {

// A name in its compared form: the stored form with its letters lowered,
// zero-padded to three words.
struct Form {
    uint64_t word[3];

    static Form of(const char (&stored)[ExemptName::Size]) {
        char lowered[sizeof(Form::word)] = {};
        for (uint32_t i = 0; i < ExemptName::Size && stored[i] != '\0'; ++i) lowered[i] = toLowerAscii(stored[i]);
        Form form;
        std::memcpy(form.word, lowered, sizeof form.word);
        return form;
    }
    bool operator==(const Form& other) const {
        return word[0] == other.word[0] && word[1] == other.word[1] && word[2] == other.word[2];
    }
};
static_assert(sizeof(Form) >= ExemptName::Size);

// The temporary index of one load: an open-addressing hash set of forms,
// each with its place (the list's records first, then the plan's lines).
// Sized once for every place, so at most half full: O(1) per name. A slot
// is one word (high half: more bits of the hash; low half: place + 1, 0
// when free), the forms lie apart by place, so that the probed table stays
// small. One allocation holds both. The hash is seeded per load (from a
// heap address), so that a file cannot be prepared against one fixed
// function.
struct FormIndex {
    static constexpr uint32_t Empty = 0xFFFFFFFFu;

    uint64_t* block = nullptr;
    Form* forms = nullptr;  // by place
    uint64_t* slots = nullptr;
    uint64_t mask = 0;
    uint64_t key = 0;

    FormIndex() = default;
    ~FormIndex() { delete[] block; }
    FormIndex(const FormIndex&) = delete;
    FormIndex& operator=(const FormIndex&) = delete;

    bool make(uint64_t places, uint64_t seed) {
        uint64_t size = 16;
        while (size < 2 * places) size *= 2;
        if (places >= 0xFFFFFFFFu) return false;
        constexpr uint64_t formWords = sizeof(Form) / sizeof(uint64_t);
        block = new (std::nothrow) uint64_t[places * formWords + size];
        if (block == nullptr) return false;
        static_assert(alignof(Form) == alignof(uint64_t));
        forms = reinterpret_cast<Form*>(block);
        slots = block + places * formWords;
        for (uint64_t i = 0; i < size; ++i) slots[i] = 0;
        mask = size - 1;
        key = seed | 1u;
        return true;
    }

    uint64_t hash(const Form& form) const {
        uint64_t h = key;
        for (const uint64_t w : form.word) {
            h = (h ^ w) * 0x9E3779B97F4A7C15u;
            h ^= h >> 29;
        }
        return h;
    }

    void prefetch(uint64_t h) const { __builtin_prefetch(&slots[h & mask]); }

    // The place already held by `form` (whose hash is `h`), or Empty after
    // putting it in at `place`.
    uint32_t findOrAdd(const Form& form, uint64_t h, uint32_t place) {
        const uint64_t tag = h & 0xFFFFFFFF00000000u;
        for (uint64_t i = h & mask;; i = (i + 1) & mask) {
            const uint64_t slot = slots[i];
            if (slot == 0) {
                slots[i] = tag | (uint64_t{place} + 1);
                forms[place] = form;
                return Empty;
            }
            const auto held = static_cast<uint32_t>(slot) - 1;
            if ((slot & 0xFFFFFFFF00000000u) == tag && forms[held] == form) return held;
        }
    }
};

}  // namespace

bool isUnseenCharacter(uint32_t codePoint) {
    static const struct {
        uint32_t first, last;
    } unseen[] = {
        {0x0080, 0x00A0}, {0x00AD, 0x00AD}, {0x034F, 0x034F},   {0x061C, 0x061C},   {0x115F, 0x1160},
        {0x1680, 0x1680}, {0x17B4, 0x17B5}, {0x180B, 0x180F},   {0x2000, 0x200F},   {0x2028, 0x202F},
        {0x205F, 0x206F}, {0x3000, 0x3000}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF},
        {0xFFA0, 0xFFA0}, {0xFFF9, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
    };
    for (const auto& range : unseen) {
        if (codePoint >= range.first && codePoint <= range.last) return true;
    }
    return false;
}

namespace {

bool isControl(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u < 0x20 && c != '\t') || u == 0x7F;
}

// The notes that any value of a key line may carry.
uint16_t valueNotes(const IniLine& line) {
    const TextSpan text = valueText(line.value);
    uint16_t notes = text.length < line.value.length ? CutAtNul : 0;
    if (line.quote == '\'') notes |= SingleQuotes;
    for (uint32_t i = 0; i < text.length; ++i) {
        const char c = text.start[i];
        if (isControl(c)) notes |= ControlByte;
        if (line.quote == '\0' && (c == ';' || c == '#') && (i == 0 || iniIsBlank(text.start[i - 1]))) {
            notes |= InlineComment;
        }
    }
    return notes;
}

// What a person reads otherwise in a name: a character not seen, a byte
// that is no character, a quote left over, a ';' (`line` is a key line).
uint16_t nameNotes(const IniLine& line, uint16_t notes) {
    const TextSpan text = valueText(line.value);
    bool semicolon = false;
    for (uint32_t i = 0; i < text.length;) {
        uint32_t point = 0;
        const uint32_t n = platform::narrowCharacter(text.start + i, text.length - i, point);
        if (point == NotACharacter) notes |= NotText;
        if (point != NotACharacter && isUnseenCharacter(point)) notes |= Unseen;
        if (point == '"') notes |= StrayQuote;
        semicolon = semicolon || point == ';';
        i += n;
    }
    if (text.length > 0 && (text.start[0] == '\'' || text.start[text.length - 1] == '\'')) notes |= StrayQuote;
    if (semicolon && line.quote == '\0' && (notes & InlineComment) == 0) notes |= Semicolon;
    return notes;
}

// One pass over the file's lines. Counting (no `out`) and filling make the
// same decisions, so the second pass fills exactly what the first counted.
struct Walk {
    explicit Walk(SettingsReading::Keep mode) : keep(mode) {}

    const SettingsReading::Keep keep;
    // Only the check reads the notes: the load computes none.
    bool noting() const { return keep == SettingsReading::Keep::Everything; }
    ReadLine* out = nullptr;    // null while counting
    uint32_t* names = nullptr;  // null while counting
    uint32_t kept = 0, nameCount = 0;
    enum { Outside, InSettings, InExemptions, Unread } where = Outside;
    uint32_t settingsHeader = NoLine, exemptionsHeader = NoLine, header = NoLine;
    uint32_t enabled = NoLine, afkTime = NoLine;
    bool checkingOn = false;
    AfkTimeReading limit;
    uint32_t ruleLine[RuleCount] = {NoLine, NoLine, NoLine, NoLine, NoLine};
    RuleReading rule[RuleCount];

    void section(ReadLine& r) {
        const bool isSettings = spanEqualsIgnoreCase(r.name, SettingsSection);
        const bool isExemptions = !isSettings && spanEqualsIgnoreCase(r.name, ExemptionsSection);
        uint32_t& first = isSettings ? settingsHeader : exemptionsHeader;
        if (!isSettings && !isExemptions) {
            r.fate = Fate::UnknownSection;
            where = Unread;
        } else if (first != NoLine) {
            r.fate = Fate::RepeatedSection;
            r.first = first;
            where = Unread;
        } else {
            first = kept;
            where = isSettings ? InSettings : InExemptions;
        }
        header = kept;
        if (noting() && r.value.length > 0 && r.value.start[0] != ';' && r.value.start[0] != '#') {
            r.notes |= TextAfterBracket;
        }
    }

    // Whether a line of a key read once repeats the line `seen` of that key;
    // if not, it is that line from now on.
    bool repeats(ReadLine& r, uint32_t& seen) const {
        if (seen == NoLine) {
            seen = kept;
            return false;
        }
        r.fate = Fate::RepeatedKey;
        r.first = seen;
        return true;
    }

    void enabledLine(ReadLine& r, const IniLine& line) {
        r.setting = Setting::Enabled;
        if (repeats(r, enabled)) return;
        if (noting()) r.notes = valueNotes(line);
        const TextSpan text = valueText(line.value);
        checkingOn = enabledSwitchesOn(line.value);
        if (text.length == 0) {
            r.fate = Fate::Empty;
            return;
        }
        if (!checkingOn && text.start[0] != '0') r.fate = Fate::NotAboveZero;
        if (noting() && text.length > 1) r.notes |= FirstCharacter;
    }

    void afkTimeLine(ReadLine& r, const IniLine& line) {
        r.setting = Setting::AfkTime;
        if (repeats(r, afkTime)) return;
        if (noting()) r.notes = valueNotes(line);
        limit = readAfkTime(line.value);
        if (valueText(line.value).length == 0) {
            r.fate = Fate::Empty;
        } else if (!limit.usable) {
            r.fate = Fate::NotANumber;
        } else if (limit.wrapped && noting()) {
            r.notes |= Wrapped;
        }
    }

    void readRule(ReadLine& r, const IniLine& line, uint32_t which) {
        r.setting = Setting::Rule;
        r.rule = static_cast<uint8_t>(which);
        if (repeats(r, ruleLine[which])) return;
        if (noting()) r.notes = valueNotes(line);
        rule[which] = readRuleValue(line.value, RuleTable[which].highest);
        if (valueText(line.value).length == 0) {
            r.fate = Fate::Empty;
        } else if (!rule[which].number) {
            r.fate = Fate::NotANumber;
        } else if (!rule[which].inRange) {
            r.fate = Fate::OutOfRange;
        }
    }

    void nameLine(ReadLine& r, const IniLine& line) {
        r.setting = Setting::Name;
        if (out == nullptr || !noting()) return;
        r.notes = nameNotes(line, valueNotes(line));
        const TextSpan text = valueText(line.value);
        if (text.length > ExemptName::MaxLength) r.notes |= CutTo19;
        if (text.length > 0 && (text.start[0] == ' ' || text.start[0] == '\t' || text.start[text.length - 1] == ' ' ||
                                text.start[text.length - 1] == '\t')) {
            r.notes |= EdgeBlank;
        }
    }

    void keyLine(ReadLine& r, const IniLine& line) {
        if (where == Outside) {
            r.fate = Fate::OutsideSection;
        } else if (where == Unread) {
            r.fate = Fate::InUnreadSection;
        } else if (where == InSettings) {
            if (spanEqualsIgnoreCase(line.name, EnabledKey)) {
                enabledLine(r, line);
            } else if (spanEqualsIgnoreCase(line.name, AfkTimeKey)) {
                afkTimeLine(r, line);
            } else if (const uint32_t which = ruleOfKey(line.name); which < RuleCount) {
                readRule(r, line, which);
            } else {
                r.fate = Fate::UnknownKey;
            }
        } else {
            r.key = nameKeyNumber(line.name);
            if (r.key != 0) {
                nameLine(r, line);
            } else {
                r.fate = Fate::NotANameKey;
            }
        }
    }

    void add(const IniLine& line, uint32_t number) {
        if (line.kind == IniLine::Blank || line.kind == IniLine::Comment) return;
        ReadLine r{line.name, line.value, number, 0, NoLine, line.kind, line.quote, Setting::None, Fate::Read, 0, 0};
        switch (line.kind) {
            case IniLine::Section: section(r); break;
            case IniLine::OpenSection:
                r.fate = Fate::NoBracket;
                r.first = header;
                break;
            case IniLine::Key: keyLine(r, line); break;
            default: r.fate = where == Unread ? Fate::InUnreadSection : Fate::NotKeyValue; break;
        }
        if (keep == SettingsReading::Keep::Settings && r.setting == Setting::None) return;
        if (r.setting == Setting::Name && names != nullptr) names[nameCount] = kept;
        if (r.setting == Setting::Name) ++nameCount;
        if (out != nullptr) out[kept] = r;
        ++kept;
    }

    void run(const String& text) {
        const char* cursor = text.c_str();
        const char* end = cursor + text.length;
        IniLine line;
        for (uint32_t number = 1; iniNextLine(cursor, end, line); ++number) add(line, number);
    }
};

}  // namespace

void SettingsReading::release() {
    delete[] lines;
    delete[] names;
    lines = nullptr;
    names = nullptr;
    count = nameCount = 0;
}

namespace {

// The name lines in K order that are still Read become AlreadyListed when
// their stored form (first 19 bytes, ASCII letters without case) is on
// `list` or came earlier. False when the index cannot be had.
bool markListed(ReadLine* lines, const uint32_t* order, uint32_t count, const ExemptList& list) {
    // Every record of the list, then each candidate in K order: the first
    // place of a form keeps its name, every later line is a duplicate.
    FormIndex index;
    if (!index.make(uint64_t{list.nodeCount} + count, reinterpret_cast<uintptr_t>(order))) return false;
    uint32_t listed = 0;
    for (auto* node = list.firstNode; node != nullptr && listed < list.nodeCount; node = node->nextNode) {
        const Form form = Form::of(node->item->text);
        index.findOrAdd(form, index.hash(form), listed++);
    }
    // The candidates go in in K order, each hashed a few lines ahead so that
    // its slot is on its way from memory when its turn comes.
    constexpr uint32_t Ahead = 8;
    char stored[ExemptName::Size];
    struct Pending {
        Form form;
        uint64_t hash;
        uint32_t position;
    } ahead[Ahead];
    uint32_t next = 0, oldest = 0, waiting = 0;
    const auto hashNext = [&] {
        while (next < count && lines[order[next]].fate != Fate::Read) ++next;
        if (next == count) return false;
        Pending& p = ahead[(oldest + waiting++) % Ahead];
        storedName(lines[order[next]].value, stored);
        p.form = Form::of(stored);
        p.hash = index.hash(p.form);
        p.position = next++;
        index.prefetch(p.hash);
        return true;
    };
    while (waiting < Ahead && hashNext()) {
    }
    while (waiting > 0) {
        const Pending p = ahead[oldest];
        oldest = (oldest + 1) % Ahead;
        --waiting;
        hashNext();
        const uint32_t first = index.findOrAdd(p.form, p.hash, listed + p.position);
        if (first != FormIndex::Empty) {
            ReadLine& line = lines[order[p.position]];
            line.fate = Fate::AlreadyListed;
            line.first = first >= listed ? order[first - listed] : NoLine;
        }
    }
    return true;
}

// The name lines in K order get their fates: of one K the first line counts
// (RepeatedKey), an empty value is skipped, and a name already listed is
// marked so (markListed). False when the index cannot be had.
bool judgeNames(ReadLine* lines, uint32_t* order, uint32_t count, const ExemptList& list) {
    // In K order; of two lines with one K the earlier in the file first. A
    // saved file is in order already.
    const auto before = [lines](uint32_t a, uint32_t b) {
        return lines[a].key != lines[b].key ? lines[a].key < lines[b].key : a < b;
    };
    if (!std::is_sorted(order, order + count, before)) std::sort(order, order + count, before);
    char stored[ExemptName::Size];
    uint32_t candidates = 0;
    for (uint32_t i = 0, firstOfKey = 0; i < count; ++i) {
        ReadLine& line = lines[order[i]];
        if (i > 0 && line.key == lines[order[i - 1]].key) {
            line.fate = Fate::RepeatedKey;
            line.first = order[firstOfKey];
            continue;
        }
        firstOfKey = i;
        if (storedName(line.value, stored) == 0) {
            line.fate = Fate::Empty;
        } else {
            ++candidates;
        }
    }
    return candidates == 0 || markListed(lines, order, count, list);
}

}  // namespace

void SettingsReading::applyRules(RuleValues& into) const {
    for (uint32_t i = 0; i < RuleCount; ++i) {
        if (ruleLine[i] != NoLine && rule[i].inRange) into.value[i] = rule[i].value;
    }
}

bool SettingsReading::make(const String& text, const ExemptList& list, Keep keep) {
    release();
    Walk counted(keep);
    counted.run(text);
    Walk filled(keep);
    if (counted.kept > 0) {
        lines = new (std::nothrow) ReadLine[counted.kept];
        names = counted.nameCount > 0 ? new (std::nothrow) uint32_t[counted.nameCount] : nullptr;
        if (lines == nullptr || (counted.nameCount > 0 && names == nullptr)) {
            release();
            return false;
        }
        filled.out = lines;
        filled.names = names;
        filled.run(text);
    }
    count = filled.kept;
    nameCount = filled.nameCount;
    enabled = counted.enabled;
    afkTime = counted.afkTime;
    checkingOn = counted.checkingOn;
    limit = counted.limit;
    for (uint32_t i = 0; i < RuleCount; ++i) {
        ruleLine[i] = counted.ruleLine[i];
        rule[i] = counted.rule[i];
    }
    if (!judgeNames(lines, names, nameCount, list)) {
        release();
        return false;
    }
    return true;
}

}  // namespace idlewarden
