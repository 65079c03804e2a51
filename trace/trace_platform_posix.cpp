// The trace module's system services on POSIX.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cstring>

#include "idlewarden/module_facts.h"
#include "trace_platform.h"

namespace trace::platform {

uint32_t tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return idlewarden::tickFromMonotonic(ts.tv_sec, ts.tv_nsec);
}

char separator() { return '/'; }

bool currentDirectory(TextBuffer& into) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return false;
    size_t length = std::strlen(buffer);
    // One trailing slash is dropped; a lone "/" keeps length 1 here and is emptied by the next
    // line, so appending a separator and a name gives "/name".
    if (length > 1 && buffer[length - 1] == '/') --length;
    if (length == 1) length = 0;  // "/": the separator comes after it
    return into.append(buffer, length);
}

void timeStamp(char (&into)[16]) {
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    // strftime returns 0 when the text and its NUL do not fit the 16 bytes; the fallback keeps the
    // same 15-character shape.
    if (strftime(into, sizeof into, "%Y%m%d-%H%M%S", &local) == 0) std::strcpy(into, "00000000-000000");
}

unsigned long processId() { return static_cast<unsigned long>(getpid()); }

bool makeFolder(const char* path) {
    if (mkdir(path, 0777) == 0) return true;
    struct stat st {};
    // mkdir reports EEXIST for any existing entry, so stat tells an existing folder, which counts
    // as success, from a file of that name.
    return errno == EEXIST && stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool createFile(const char* path, TraceFile& file) {
    // O_EXCL makes the call fail when `path` already exists, so no earlier trace is overwritten;
    // O_CLOEXEC keeps the descriptor from child processes.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    file.handle = fd;
    return true;
}

bool writeFile(TraceFile& file, const char* bytes, size_t size) {
    // write may take fewer bytes than asked, so the loop goes on with the rest; EINTR retries, and
    // a zero count counts as failure.
    while (size > 0) {
        const ssize_t n = write(static_cast<int>(file.handle), bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void closeFile(TraceFile& file) {
    if (file.handle >= 0) close(static_cast<int>(file.handle));
    file.handle = -1;
}

FileRead readFile(const char* path, TextBuffer& into, size_t limit) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC);
    // Only ENOENT means Missing; any other open failure, such as a permission error, is
    // Unreadable.
    if (fd < 0) return errno == ENOENT ? FileRead::Missing : FileRead::Unreadable;
    struct stat st {};
    FileRead result = FileRead::Read;
    if (fstat(fd, &st) != 0) {
        result = FileRead::Unreadable;
    } else if (S_ISDIR(st.st_mode)) {
        result = FileRead::Folder;
    } else if (static_cast<uint64_t>(st.st_size) > limit) {
        result = FileRead::TooLarge;
    }
    char chunk[4096];
    // The loop runs only when the checks above passed; `limit` is compared with the total in
    // `into`, so bytes it held before count too.
    while (result == FileRead::Read) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) break;
        if (n >= 0 && into.size + static_cast<size_t>(n) > limit) {
            result = FileRead::TooLarge;  // it grew while read
        } else if (n < 0 || !into.append(chunk, static_cast<size_t>(n))) {
            result = FileRead::Unreadable;
        }
    }
    close(fd);
    return result;
}

namespace {
// An address inside this file, to find the file that holds it.
void here() {}
}  // namespace

Load loadBeside(const char* fileName, LoadedModule& module, TextBuffer& path) {
    Dl_info info{};
    // dladdr on a function of this file names the shared object holding it; without a slash in
    // that name, `path` gets only `fileName` and dlopen searches its usual places.
    if (dladdr(reinterpret_cast<void*>(&here), &info) != 0 && info.dli_fname != nullptr) {
        const char* slash = std::strrchr(info.dli_fname, '/');
        if (slash != nullptr) path.append(info.dli_fname, static_cast<size_t>(slash - info.dli_fname + 1));
    }
    if (!path.append(fileName) || !path.append('\0')) return Load::Missing;
    // RTLD_NOW resolves every symbol at load, so an unresolvable dependency fails here rather than
    // at the first call.
    void* library = dlopen(path.data, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return Load::Missing;
    void* symbol = dlsym(library, "talk");
    if (symbol == nullptr) {
        dlclose(library);
        return Load::NoTalk;
    }
    module.library = library;
    module.talk = reinterpret_cast<HostCallback>(symbol);
    return Load::Loaded;
}

void unload(LoadedModule& module) {
    if (module.library != nullptr) dlclose(module.library);
    // Reset so that a second unload does nothing.
    module = LoadedModule{};
}

}  // namespace trace::platform
