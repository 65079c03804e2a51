// The scratch directory on POSIX: made by mkdtemp, in memory when the
// system has /dev/shm.
#include "scratch_dir.h"

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <system_error>

namespace hostkit {

namespace {
bool makeIn(const std::filesystem::path& base, const char* tag, std::filesystem::path& made) {
    std::string pattern = (base / (std::string(tag) + "-XXXXXX")).string();
    // mkdtemp replaces the XXXXXX inside `pattern`, which therefore ends up as the made name.
    if (mkdtemp(pattern.data()) == nullptr) return false;
    if (chdir(pattern.c_str()) != 0) {
        // The fresh empty directory is removed, so a failed try leaves nothing behind.
        rmdir(pattern.c_str());
        return false;
    }
    made = pattern;
    return true;
}
}  // namespace

bool ScratchDir::enter(const char* tag) {
    std::error_code ec;
    const std::filesystem::path before = std::filesystem::current_path(ec);
    if (ec) return false;
    std::filesystem::path made;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(ec);
    // /dev/shm is tried first. A temp_directory_path error leaves `temporary` empty, which skips
    // the second try.
    if (!makeIn("/dev/shm", tag, made) && (temporary.empty() || !makeIn(temporary, tag, made))) return false;
    // These are set only after success, so a failed enter changes neither field.
    path = made;
    previous = before;
    return true;
}

}  // namespace hostkit
