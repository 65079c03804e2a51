// A scenario file read one statement at a time: each statement is parsed
// when it is asked for and belongs to the caller from then on, so a run
// holds one statement (a here-document body only while it is read), never
// the file. Memory follows the longest statement, not the file's size.
#pragma once

#include <fstream>
#include <optional>
#include <string>

#include "scenario.h"

namespace hostsim {

struct ScenarioStream {
    std::ifstream in;
    int line = 0;  // of the last line read

    // Opens `file`; false with `why` saying what is wrong (a directory, a
    // missing or unreadable file). A read that runs out of memory throws
    // std::bad_alloc (a stream would otherwise take it for the end).
    bool open(const std::string& file, std::string& why);
    // The next statement, or nothing at the end of the file. Throws
    // ScenarioError for a malformed line and std::bad_alloc when memory
    // runs out.
    std::optional<Statement> next();
};

// The first line of a scenario as text: a UTF-8 byte order mark is dropped;
// a UTF-16 one is an error that says how to save the file instead.
void startOfScenario(std::string& firstLine);

}  // namespace hostsim
