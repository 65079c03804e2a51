/*
 * Turns one settings value into what the reading takes from it. Each reader first cuts the value
 * at its first NUL through valueText, then parses its own form. readRuleValue builds on
 * readAfkTime, so rules and AfkTime accept exactly the same whole numbers.
 */
#include "settings/settings_rules.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "kit/text.h"

namespace idlewarden {

TextSpan valueText(const TextSpan& value) {
    // An empty span is not searched, so memchr never sees a zero-length start.
    const void* nul = value.length == 0 ? nullptr : std::memchr(value.start, '\0', value.length);
    if (nul == nullptr) return value;
    return TextSpan{value.start, static_cast<uint32_t>(static_cast<const char*>(nul) - value.start)};
}

bool enabledSwitchesOn(const TextSpan& value) {
    const TextSpan text = valueText(value);
    if (text.length == 0) return false;
    // Only the first character is parsed: "7abc" switches checking on, while "0" and "x9" do not.
    const char first[2] = {text.start[0], '\0'};
    return isNumeric(first) && textToNumber(first, 10) > 0;
}

AfkTimeReading readAfkTime(const TextSpan& value) {
    // The same reading as isNumeric and textToNumber give the whole text,
    // done on the span so that a long value is never copied.
    const TextSpan text = valueText(value);
    AfkTimeReading reading;
    uint32_t i = 0;
    const bool negative = text.length > 0 && text.start[0] == '-';
    if (negative) i = 1;
    // An empty value or a lone "-" stays unusable.
    if (i == text.length) return reading;
    uint32_t number = 0;  // modulo 2^32, as textToNumber wraps
    bool beyond = false;  // the magnitude is over 65535
    for (; i < text.length; ++i) {
        const char c = text.start[i];
        if (c < '0' || c > '9') return reading;
        number = number * 10u + static_cast<uint32_t>(c - '0');
        // The flag latches, so it still holds after the 32-bit number wraps back below 65536.
        beyond = beyond || number > 0xFFFFu;
    }
    if (negative) number = 0u - number;
    reading.usable = true;
    reading.minutes = static_cast<uint16_t>(number & 0xFFFFu);
    // "-5" gives 0 - 5, whose low 16 bits are 65531, and is marked wrapped; "-0" gives 0 and is
    // not.
    reading.wrapped = beyond || (negative && reading.minutes != 0);
    return reading;
}

RuleReading readRuleValue(const TextSpan& value, uint16_t highest) {
    // A whole number as AfkTime reads one; in range only when it did not wrap.
    const AfkTimeReading number = readAfkTime(value);
    RuleReading reading;
    reading.number = number.usable;
    // With highest 10, "-3" is a number but wrapped, so it is out of range.
    reading.inRange = number.usable && !number.wrapped && number.minutes <= highest;
    if (reading.inRange) reading.value = number.minutes;
    return reading;
}

uint32_t ruleOfKey(const TextSpan& key) {
    for (uint32_t i = 0; i < RuleCount; ++i) {
        if (spanEqualsIgnoreCase(key, RuleTable[i].key)) return i;
    }
    return RuleCount;
}

uint32_t nameKeyNumber(const TextSpan& key) {
    const uint32_t prefixLength = textLength(NameKeyPrefix);
    // The key is the prefix plus 1 to 10 digits. Ten digits can exceed 2^32 - 1, so k is 64-bit
    // and checked at the end.
    if (key.length <= prefixLength || key.length > prefixLength + 10) return 0;
    if (!spanEqualsIgnoreCase(TextSpan{key.start, prefixLength}, NameKeyPrefix)) return 0;
    // A leading zero is refused, which also rejects "Name0".
    if (key.start[prefixLength] == '0') return 0;
    uint64_t k = 0;
    for (uint32_t i = prefixLength; i < key.length; ++i) {
        const char c = key.start[i];
        if (c < '0' || c > '9') return 0;
        k = k * 10 + static_cast<uint32_t>(c - '0');
    }
    return k > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(k);
}

uint32_t storedName(const TextSpan& value, char (&into)[ExemptName::Size]) {
    // Zeroing first leaves every byte after the copied ones NUL.
    std::memset(into, 0, sizeof into);
    const TextSpan text = valueText(value);
    const uint32_t n = std::min(text.length, ExemptName::MaxLength);
    std::memcpy(into, text.start, n);
    return n;
}

}  // namespace idlewarden
