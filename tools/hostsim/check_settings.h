// hostsim --check-settings FILE: explains a settings file as the module
// reads it (docs/hostsim.md).
//
// The module itself is loaded and a bot connects (version 6.6) in a scratch
// directory holding a copy of FILE; what the bot then holds is asked of it
// with a level-12 player's commands (hostkit/bot_readout.h). The warnings
// come from the core library's settings check, which puts into words the
// one reading of the file that the load applies.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hostsim {

// What a Connect loads from a settings file, as the module's one reading
// takes it (for the report page): whether the file switches checking on,
// the time limit it sets, and the exempt names it adds, as stored.
struct SettingsLoad {
    bool checkingOn = false;
    std::optional<uint16_t> minutes;
    std::vector<std::string> names;
};

// Reads the file at `path` into `load`. False when the module reads no file
// there (missing, not a file, too large) or memory ran short.
bool readSettingsLoad(const std::string& path, SettingsLoad& load);

// A name as the exemption list stores it (a name longer than a record
// holds is cut).
std::string storedExemptName(const std::string& name);

// Prints the bot's state and one "FILE:LINE: warning: TEXT" per ignored or
// changed line or value. Returns the exit status: 0 nothing ignored, 1
// warnings, 2 the file cannot be read, 3 the module cannot be loaded or
// does not answer as expected. `modulePath` is the module file to load.
int checkSettings(const std::string& file, const std::string& modulePath);

}  // namespace hostsim
