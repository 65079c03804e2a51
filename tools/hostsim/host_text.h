// The texts of the transcript, the state and the summary: times, durations,
// versions, names and file contents made safe for a terminal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace hostsim {

// "00:03:16": scenario time as hours, minutes and seconds.
std::string clockText(uint64_t ms);
// "1s", "500ms", "1m30s": a duration as the scenario language writes it.
std::string durationText(uint64_t ms);
// "6.6": a Connect version word.
std::string versionText(uint64_t v);
std::string inQuotes(const std::string& s);
// Text for the terminal: a control byte (other than a tab; and line ends
// with `keepLineEnds`) is shown as \xNN, never written raw.
std::string printable(const std::string& s, bool keepLineEnds = false);
// The lines of a file for the terminal, each indented by `indent`, as the
// module reads them (module_text.h); a CR before a line end (the module's
// line ends on Windows) is not shown.
void printLines(const std::string& content, const char* indent);
// The whole of a regular file; false when it is missing or not a file.
bool readFile(const std::filesystem::path& path, std::string& content);

}  // namespace hostsim
