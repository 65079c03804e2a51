/*
 * Formats scenario times, durations, version words and text for the terminal, and reads whole
 * files. printLines splits content on line ends and passes each line through fromModule, then
 * printable, before indenting it.
 */
#include "host_text.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "module_text.h"

namespace hostsim {

// Hours do not wrap at 24. For example, 196000 ms gives s=196, which prints as "00:03:16".
std::string clockText(uint64_t ms) {
    const uint64_t s = ms / 1000;
    char text[48];
    (void)std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
                        static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
    return text;
}

std::string durationText(uint64_t ms) {
    // The loop below would add nothing for zero, so "0" is returned here.
    if (ms == 0) return "0";
    static const struct {
        uint64_t size;
        const char* unit;
    } units[] = {{86400000, "d"}, {3600000, "h"}, {60000, "m"}, {1000, "s"}, {1, "ms"}};
    std::string text;
    // Largest unit first, each taking what it can. For example, 90000 gives "1m" with 30000 left,
    // then "30s", so "1m30s".
    for (const auto& u : units) {
        if (ms >= u.size) {
            text += std::to_string(ms / u.size) + u.unit;
            ms %= u.size;
        }
    }
    return text;
}

// The high 16 bits of the low word are the major number and the low 16 are the minor. Bits above
// 32 are ignored.
std::string versionText(uint64_t v) { return std::to_string((v >> 16) & 0xFFFF) + "." + std::to_string(v & 0xFFFF); }

std::string inQuotes(const std::string& s) { return "\"" + printable(s) + "\""; }

std::string printable(const std::string& s, bool keepLineEnds) {
    std::string out;
    for (const char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        // Bytes 0x80 and above pass through unchanged. Only C0 controls and DEL are escaped.
        if ((c < 0x20 && c != '\t' && !(keepLineEnds && (c == '\n' || c == '\r'))) || c == 0x7F) {
            static const char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

void printLines(const std::string& content, const char* indent) {
    std::istringstream lines(content);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::cout << indent << printable(fromModule(line)) << '\n';
    }
}

bool readFile(const std::filesystem::path& path, std::string& content) {
    std::error_code ec;
    // The error_code overload makes a missing path return false instead of throwing.
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    content = s.str();
    return true;
}

}  // namespace hostsim
