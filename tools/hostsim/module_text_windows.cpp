// Windows: the module holds text in the ANSI code page, as the real host
// gives it; the conversions are the system's own (UTF-16 in between).
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>

#include "module_text.h"

namespace hostsim {

namespace {

// `text` in the code page `from` as text in the code page `to`.
std::string recode(UINT from, UINT to, std::string_view text) {
    if (text.empty()) return {};
    const int length = static_cast<int>(text.size());
    std::wstring wide(static_cast<size_t>(MultiByteToWideChar(from, 0, text.data(), length, nullptr, 0)), L'\0');
    const int units = static_cast<int>(wide.size());
    MultiByteToWideChar(from, 0, text.data(), length, wide.data(), units);
    std::string out(static_cast<size_t>(WideCharToMultiByte(to, 0, wide.data(), units, nullptr, 0, nullptr, nullptr)),
                    '\0');
    WideCharToMultiByte(to, 0, wide.data(), units, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
    return out;
}

// The length of the UTF-8 character at `at`, or 0 when the byte there
// begins none.
size_t characterLength(std::string_view text, size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || length > text.size() - at) return 0;
    wchar_t wide[2];
    const int units =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data() + at, static_cast<int>(length), wide, 2);
    return units > 0 ? length : 0;
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string toModule(std::string_view text, const std::vector<size_t>& raw) {
    // ASCII is the same in every code page.
    if (isAscii(text)) return std::string(text);
    std::string out;
    size_t runStart = 0, at = 0;
    while (at < text.size()) {
        const size_t length = characterLength(text, at);
        bool kept = length == 0;
        for (size_t i = 0; i < length && !kept; ++i) kept = std::find(raw.begin(), raw.end(), at + i) != raw.end();
        if (!kept) {
            at += length;
            continue;
        }
        // The byte at `at` passes unchanged; the characters before it are
        // converted.
        out += recode(CP_UTF8, CP_ACP, text.substr(runStart, at - runStart));
        out += text[at];
        runStart = ++at;
    }
    return out + recode(CP_UTF8, CP_ACP, text.substr(runStart));
}

std::string fromModule(std::string_view text) {
    return isAscii(text) ? std::string(text) : recode(CP_ACP, CP_UTF8, text);
}

}  // namespace hostsim
