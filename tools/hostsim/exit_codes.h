// hostsim's exit codes (docs/hostsim.md lists them, and so does --help).
#pragma once

namespace hostsim {

constexpr int ExitExpectation = 1;     // an expectation failed
constexpr int ExitScenario = 2;        // bad command line, scenario, statement or file
constexpr int ExitModule = 3;          // the module file is missing, cannot be loaded or has no talk
constexpr int ExitReleasedRecord = 4;  // the module touched a record that the host had released
constexpr int ExitOutOfMemory = 5;     // memory ran out, in hostsim or in the module

}  // namespace hostsim
