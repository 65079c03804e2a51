// Where hostsim finds what it runs with when the command line does not say:
// the module file beside hostsim (a build directory) or in the folder above
// it (the Windows package keeps hostsim.exe in its hostsim folder, below the
// module). And an ending that a double-clicked hostsim's window survives.
#pragma once

#include <filesystem>
#include <string>

namespace hostsim {

// The module file for a hostsim started as `program` (its argv[0]): the
// first of DIR/<module file> and DIR/../<module file> that exists, DIR
// being the program's folder; the first one when neither does.
std::filesystem::path defaultModulePath(const std::filesystem::path& program);

// What to tell the operator when no module file is found where
// defaultModulePath looks (one line, without "hostsim: error: ").
std::string noDefaultModuleMessage(const std::filesystem::path& program);

// For a hostsim started without arguments, as a double-click starts it:
// the exit code `status`, after a wait for Enter when the run failed and
// hostsim's console window would close with it, so that the error stays
// readable until the operator is done with it.
int holdWindowOnError(int status);

}  // namespace hostsim
