// A fresh, empty directory that a host program works in, so that the
// module's settings file never lands in the build tree or meets another
// run's. Portable: the names are random, and a directory that exists
// already is never taken.
#pragma once

#include <filesystem>

namespace hostkit {

// Makes a new directory "<tag>-XXXXXXXXXX" (ten random letters and digits)
// inside `base`, readable and writable by its owner only. False, with
// `made` empty, when `base` is no directory or none could be made.
bool makeScratchDirectory(const std::filesystem::path& base, const char* tag, std::filesystem::path& made);

struct ScratchDir {
    std::filesystem::path path;      // the scratch directory while entered, else empty
    std::filesystem::path previous;  // the directory that was current before

    // Makes a scratch directory under /dev/shm (in memory, where the
    // system has it) or the temporary directory, and makes it the current
    // directory. False when neither could be made or entered; nothing is
    // changed then.
    bool enter(const char* tag);
    // Back to the previous directory, and the scratch directory is removed
    // with everything in it. Cannot fail (what cannot be removed stays);
    // does nothing when not entered.
    void leave();
};

}  // namespace hostkit
