#include "scratch_dir.h"

#include <random>
#include <string>
#include <system_error>

namespace hostkit {

namespace fs = std::filesystem;

bool makeScratchDirectory(const fs::path& base, const char* tag, fs::path& made) {
    made.clear();
    std::error_code ec;
    if (base.empty() || !fs::is_directory(base, ec)) return false;
    std::random_device device;
    std::mt19937_64 random((static_cast<uint64_t>(device()) << 32) ^ device());
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = std::string(tag) + "-";
        for (int i = 0; i < 10; ++i) name += digits[random() % 36];
        // create_directory is false for a directory that exists: another
        // run's (or anyone's) is never taken over.
        if (fs::create_directory(base / name, ec)) {
            fs::permissions(base / name, fs::perms::owner_all, fs::perm_options::replace, ec);
            made = base / name;
            return true;
        }
        if (ec) return false;
    }
    return false;
}

bool ScratchDir::enter(const char* tag) {
    std::error_code ec;
    const fs::path before = fs::current_path(ec);
    if (ec) return false;
    fs::path made;
    const fs::path temporary = fs::temp_directory_path(ec);
    for (const fs::path& base : {fs::path("/dev/shm"), temporary}) {
        if (!makeScratchDirectory(base, tag, made)) continue;
        fs::current_path(made, ec);
        if (!ec) {
            path = made;
            previous = before;
            return true;
        }
        fs::remove(made, ec);
    }
    return false;
}

void ScratchDir::leave() {
    if (path.empty()) return;
    std::error_code ignored;
    fs::current_path(previous, ignored);
    fs::remove_all(path, ignored);
    path.clear();
}

}  // namespace hostkit
