// Settings files with a byte order mark, made from UTF-8 text: the test
// and the fuzz target that write Notepad's "Unicode" files share this one
// encoder. A character beyond the Basic Multilingual Plane becomes a
// surrogate pair.
#pragma once

#include <cstdint>
#include <string>

#include "kit/utf8.h"

namespace test {

enum class Marked { Utf8, Utf16Le, Utf16Be };

inline std::string markedFile(const std::string& utf8, Marked as) {
    if (as == Marked::Utf8) return "\xEF\xBB\xBF" + utf8;
    std::string file = as == Marked::Utf16Le ? "\xFF\xFE" : "\xFE\xFF";
    const auto unit = [&](uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        file += as == Marked::Utf16Le ? std::string{lo, hi} : std::string{hi, lo};
    };
    for (uint32_t i = 0, point = 0; i < utf8.size();) {
        i += idlewarden::utf8Character(utf8.data() + i, static_cast<uint32_t>(utf8.size() - i), point);
        if (point >= 0x10000) {
            unit(0xD800 + ((point - 0x10000) >> 10));
            unit(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            unit(point);
        }
    }
    return file;
}

}  // namespace test
