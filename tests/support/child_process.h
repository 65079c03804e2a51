// Test work in a child process of its own, for what must not touch the
// test program itself: a limit on the size of the files it writes, a call
// that might never return. POSIX only.
#pragma once

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace test {

// Runs `work` in a child process and returns what it returned (0 to 255),
// or -1 when the child could not be made or did not end normally (a
// signal, such as that of an alarm).
inline int inChild(const std::function<int()>& work) {
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) _exit(work());
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// The files this process writes stop growing at `bytes` once `set`: a
// write past that fails (EFBIG) instead of ending the process. `lift`
// gives back the limit of before.
struct FileSizeLimit {
    rlimit before{};

    bool set(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        if (getrlimit(RLIMIT_FSIZE, &before) != 0) return false;
        const rlimit small{bytes, before.rlim_max};
        return setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    bool lift() const { return setrlimit(RLIMIT_FSIZE, &before) == 0; }
};

}  // namespace test
