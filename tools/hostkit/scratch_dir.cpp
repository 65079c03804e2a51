// Leaving a scratch directory, the same on every system; entering one is
// scratch_dir_posix.cpp or scratch_dir_windows.cpp.
#include "scratch_dir.h"

#include <system_error>

namespace hostkit {

void ScratchDir::leave() {
    if (path.empty()) return;
    std::error_code ignored;
    std::filesystem::current_path(previous, ignored);
    std::filesystem::remove_all(path, ignored);
    path.clear();
}

}  // namespace hostkit
