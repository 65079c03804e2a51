// One step of reading UTF-8: the character at a place in a text.
// Header-only; allocates nothing and cannot fail.
#pragma once

#include <cstdint>

namespace idlewarden {

// What a byte that begins no character is read as.
inline constexpr uint32_t NotACharacter = 0xFFFFFFFFu;

// The character at `bytes` (`size` > 0 bytes there): sets `codePoint` and
// returns its length in bytes (1 to 4). Only well-formed UTF-8 is a
// character: a stray continuation byte, a sequence cut short, an overlong
// form, a surrogate or a value above U+10FFFF gives NotACharacter for one
// byte.
inline uint32_t utf8Character(const char* bytes, uint32_t size, uint32_t& codePoint) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    codePoint = b[0];
    if (b[0] < 0x80) return 1;
    const uint32_t length = b[0] >= 0xF0 ? 4 : b[0] >= 0xE0 ? 3 : b[0] >= 0xC0 ? 2 : 0;
    static constexpr uint32_t Least[] = {0, 0, 0x80, 0x800, 0x10000};
    uint32_t point = b[0] & (0x7Fu >> length);
    for (uint32_t i = 1; i < length && length <= size; ++i) {
        if ((b[i] & 0xC0) != 0x80) {
            point = NotACharacter;
            break;
        }
        point = (point << 6) | (b[i] & 0x3Fu);
    }
    if (length == 0 || length > size || b[0] > 0xF4 || point == NotACharacter || point < Least[length] ||
        point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
        codePoint = NotACharacter;
        return 1;
    }
    codePoint = point;
    return length;
}

}  // namespace idlewarden
