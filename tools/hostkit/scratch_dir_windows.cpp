// The scratch directory on Windows: "<tag>-XXXXXX" under the temporary
// directory (GetTempPath), with random letters, made by the call that finds
// the name free.
#include <random>
#include <string>
#include <system_error>

#include "scratch_dir.h"

namespace hostkit {

namespace {
std::string randomLetters(size_t count) {
    static std::mt19937 generator{std::random_device{}()};
    const char* const letters = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    for (size_t i = 0; i < count; ++i) text += letters[generator() % 36];
    return text;
}
}  // namespace

bool ScratchDir::enter(const char* tag) {
    std::error_code ec;
    const std::filesystem::path before = std::filesystem::current_path(ec);
    if (ec) return false;
    const std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec || base.empty()) return false;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path made = base / (std::string(tag) + "-" + randomLetters(6));
        if (!std::filesystem::create_directory(made, ec)) {
            if (ec) return false;
            continue;  // taken: another name
        }
        std::filesystem::current_path(made, ec);
        if (ec) {
            std::filesystem::remove(made, ec);
            return false;
        }
        path = made;
        previous = before;
        return true;
    }
    return false;
}

}  // namespace hostkit
