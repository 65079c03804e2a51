/*
 * Turns a scenario file into statements one at a time. Each line read is handed to parseLine
 * together with a callback that reads further lines from the same stream, so a here-document takes
 * its body straight from the file. parseLine advances the shared line counter for those lines,
 * which keeps later numbers right.
 */
#include "scenario_stream.h"

#include <filesystem>

namespace hostsim {

namespace fs = std::filesystem;

void startOfScenario(std::string& firstLine) {
    if (firstLine.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        firstLine.erase(0, 3);
    } else if (firstLine.compare(0, 2, "\xFF\xFE") == 0 || firstLine.compare(0, 2, "\xFE\xFF") == 0) {
        throw ScenarioError(1, 1,
                            "the scenario is saved as UTF-16, which hostsim does not read; save it as UTF-8 "
                            "(in Notepad: Save As, Encoding \"UTF-8\")");
    }
}

bool ScenarioStream::open(const std::string& file, std::string& why) {
    std::error_code ec;
    if (fs::is_directory(file, ec)) {
        why = file + " is a directory, not a scenario file";
        return false;
    }
    // Binary mode keeps a CR at the end of each line, and parseLine and hereDocument strip it.
    in.open(file, std::ios::binary);
    // A line that does not fit in memory is std::bad_alloc, not the end.
    in.exceptions(std::ios::badbit);
    if (!in) why = "cannot read scenario " + file + (fs::exists(file, ec) ? "" : ": no such file");
    return static_cast<bool>(in);
}

std::optional<Statement> ScenarioStream::next() {
    auto more = [&](std::string& text) { return static_cast<bool>(std::getline(in, text)); };
    // Blank and comment lines give no statement and only advance the count. The first line is
    // checked for a byte order mark exactly once.
    for (std::string text; std::getline(in, text);) {
        if (++line == 1) startOfScenario(text);
        if (auto st = parseLine(text, line, more)) return st;
    }
    return std::nullopt;
}

}  // namespace hostsim
