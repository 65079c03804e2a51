#include "module_text.h"

#include <algorithm>
#include <cstdint>

#include "kit/text_string.h"
#include "kit/utf8.h"
#include "platform/platform.h"

namespace hostsim {

namespace {

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A run of UTF-8 characters in the narrow text (kept as it is when memory
// is short).
void appendNarrow(std::string& out, std::string_view run) {
    if (run.empty()) return;
    idlewarden::String narrow;
    if (idlewarden::platform::narrowFromUtf8(run.data(), static_cast<uint32_t>(run.size()), narrow)) {
        out.append(narrow.c_str(), narrow.length);
    } else {
        out.append(run);
    }
}

}  // namespace

std::string toModule(std::string_view text, const std::vector<size_t>& raw) {
    // ASCII is the same in every code page.
    if (isAscii(text)) return std::string(text);
    std::string out;
    size_t runStart = 0, at = 0;
    while (at < text.size()) {
        uint32_t point = 0;
        const uint32_t length =
            idlewarden::utf8Character(text.data() + at, static_cast<uint32_t>(text.size() - at), point);
        bool kept = point == idlewarden::NotACharacter;
        for (uint32_t i = 0; i < length && !kept; ++i) kept = std::find(raw.begin(), raw.end(), at + i) != raw.end();
        if (!kept) {
            at += length;
            continue;
        }
        // The byte at `at` passes unchanged; the run before it is converted.
        appendNarrow(out, text.substr(runStart, at - runStart));
        out += text[at];
        runStart = ++at;
    }
    appendNarrow(out, text.substr(runStart));
    return out;
}

std::string fromModule(std::string_view text) {
    if (isAscii(text)) return std::string(text);
    idlewarden::String utf8;
    if (!idlewarden::platform::utf8FromNarrow(text.data(), static_cast<uint32_t>(text.size()), utf8)) {
        return std::string(text);
    }
    return {utf8.c_str(), utf8.length};
}

}  // namespace hostsim
