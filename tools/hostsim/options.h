// hostsim's command line: one table of options drives both the parsing and
// the usage text.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct Args {
    std::string module, workdir, scenario, settings;
    std::string checkSettings;  // --check-settings FILE
    std::string anonymize;      // --anonymize TRACE
    std::string report;         // --report PAGE
    bool keep = false, clean = false, quiet = false, bare = false, strictRecords = true;
    bool help = false, version = false;
    int colour = -1;  // -1 automatic
};

// Reads the command line (without the program name). False, with `error`
// saying what to change, for an unknown, repeated or incomplete option, two
// options that contradict each other, or a second file.
bool parseArgs(const std::vector<std::string>& words, Args& args, std::string& error);

// The usage text of --help, from the option table.
std::string usageText();

}  // namespace hostsim
