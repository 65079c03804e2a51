// hostsim's exit codes, for every mode: playing a scenario, --check-settings
// and --anonymize (docs/hostsim.md, "Exit codes", and the usage text). 130
// and 143 (interrupted) come from the terminal (terminal.h).
#pragma once

namespace hostsim {

constexpr int ExitOk = 0;              // every expectation held; a clean file; a copy written
constexpr int ExitExpectation = 1;     // an expectation failed
constexpr int ExitWarnings = 1;        // --check-settings: the file has warnings
constexpr int ExitScenario = 2;        // bad command line, scenario, statement or file to read
constexpr int ExitModule = 3;          // the module could not be loaded, or answered unlike itself
constexpr int ExitReleasedRecord = 4;  // the module touched a record that the host had released
constexpr int ExitOutOfMemory = 5;     // memory ran out, in hostsim or in the module

}  // namespace hostsim
