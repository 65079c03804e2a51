/*
 * Finds the module file from hostsim's own path, words the error for when it is absent, and holds
 * a double-clicked hostsim's console window open after a failed run.
 */
#include "package_layout.h"

#include <iostream>

#include "hostkit/module_loader.h"
#include "terminal.h"

namespace hostsim {

namespace fs = std::filesystem;

namespace {
// A bare program name such as "hostsim" has no parent path; the current directory stands in.
fs::path programFolder(const fs::path& program) {
    return program.has_parent_path() ? program.parent_path() : fs::path(".");
}
}  // namespace

fs::path defaultModulePath(const fs::path& program) {
    const fs::path beside = programFolder(program) / hostkit::moduleFileName();
    const fs::path above = programFolder(program) / ".." / hostkit::moduleFileName();
    std::error_code ec;
    // With ec, an unreadable path counts as missing instead of throwing; the folder above is
    // chosen only when nothing is beside.
    if (!fs::exists(beside, ec) && fs::exists(above, ec)) return above;
    return beside;
}

std::string noDefaultModuleMessage(const fs::path& program) {
    const fs::path folder = fs::absolute(programFolder(program)).lexically_normal();
    return std::string("the module ") + hostkit::moduleFileName() + " is neither beside hostsim (in " +
           folder.string() + ") nor in the folder above it; keep hostsim in its folder of the package, or name " +
           "the module with --module PATH";
}

int holdWindowOnError(int status) {
    // 130 and 143: the operator asked to stop, and the window may go.
    if (status == 0 || status == 130 || status == 143 || !ownsConsoleWindow() || !stdinIsTerminal()) return status;
    std::cout.flush();
    std::cerr << "\nhostsim stopped because of the error above. Press Enter to close this window.\n";
    // Clears any earlier end-of-file or failure on cin, which would make getline return at once.
    std::cin.clear();
    std::string ignored;
    std::getline(std::cin, ignored);
    return status;
}

}  // namespace hostsim
