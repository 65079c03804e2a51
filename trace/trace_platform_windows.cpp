// The trace module's system services on Windows.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>

#include "trace_platform.h"

namespace trace::platform {

uint32_t tickCount() { return static_cast<uint32_t>(GetTickCount()); }

char separator() { return '\\'; }

bool currentDirectory(TextBuffer& into) {
    char buffer[MAX_PATH + 1];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    // GetCurrentDirectoryA returns the size it needs, NUL included, when the buffer is too small,
    // so a length that does not fit means failure, as does 0.
    if (length == 0 || length >= sizeof buffer) return false;
    size_t kept = length;
    // Only a root such as "C:\" ends in a separator; dropping it lets a separator and a name be
    // appended the same way as for any other folder.
    if (kept > 0 && (buffer[kept - 1] == '\\' || buffer[kept - 1] == '/')) --kept;  // "C:\"
    return into.append(buffer, kept);
}

void timeStamp(char (&into)[16]) {
    SYSTEMTIME t{};
    GetLocalTime(&t);
    const unsigned fields[6] = {t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    size_t at = 0;
    for (int i = 0; i < 6; ++i) {
        if (i == 3) into[at++] = '-';
        unsigned value = fields[i];
        // Each field is written right to left within its fixed width and padded with zeros, so
        // month 3 gives "03"; the 15 characters and the NUL fill the 16 bytes exactly.
        for (int d = widths[i] - 1; d >= 0; --d) {
            into[at + static_cast<size_t>(d)] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += static_cast<size_t>(widths[i]);
    }
    into[at] = '\0';
}

unsigned long processId() { return GetCurrentProcessId(); }

bool makeFolder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return true;
    const DWORD attributes = GetFileAttributesA(path);
    // CreateDirectoryA fails also for an existing entry; an existing folder counts as success, an
    // existing file does not.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool createFile(const char* path, TraceFile& file) {
    // CREATE_NEW fails when the file exists, so no earlier trace is overwritten; FILE_SHARE_READ
    // lets others read it while it is written.
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    file.handle = reinterpret_cast<intptr_t>(h);
    return true;
}

bool writeFile(TraceFile& file, const char* bytes, size_t size) {
    HANDLE h = reinterpret_cast<HANDLE>(file.handle);
    while (size > 0) {
        // WriteFile takes a 32-bit count, so larger sizes go out in chunks of 2^30 bytes.
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD done = 0;
        // A write that reports zero bytes counts as failure, so the loop cannot spin.
        if (!WriteFile(h, bytes, chunk, &done, nullptr) || done == 0) return false;
        bytes += done;
        size -= done;
    }
    return true;
}

void closeFile(TraceFile& file) {
    if (file.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(file.handle));
    file.handle = -1;
}

FileRead readFile(const char* path, TextBuffer& into, size_t limit) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        // A missing file and a missing folder on its path both mean Missing.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? FileRead::Missing
                                                                              : FileRead::Unreadable;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return FileRead::Folder;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileRead::Unreadable;
    FileRead result = FileRead::Read;
    char chunk[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, chunk, sizeof chunk, &n, nullptr)) result = FileRead::Unreadable;
        if (result != FileRead::Read || n == 0) break;
        // With no size check before reading, a long file shows up here as chunks arrive; `limit`
        // counts the bytes already in `into` too.
        if (into.size + n > limit) {
            result = FileRead::TooLarge;
            break;
        }
        if (!into.append(chunk, n)) {
            result = FileRead::Unreadable;
            break;
        }
    }
    CloseHandle(h);
    return result;
}

namespace {
// An address inside this DLL, to find its file.
void here() {}
}  // namespace

Load loadBeside(const char* fileName, LoadedModule& module, TextBuffer& path) {
    HMODULE self = nullptr;
    char own[MAX_PATH + 1];
    DWORD length = 0;
    // FROM_ADDRESS finds the module that holds `here`, this DLL; UNCHANGED_REFCOUNT adds no
    // reference, so nothing has to be freed for it.
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(&here), &self)) {
        length = GetModuleFileNameA(self, own, sizeof own);
    }
    // GetModuleFileNameA returns the full buffer size when it truncated, so only a shorter length
    // gives a usable folder; otherwise `path` is `fileName` alone and LoadLibraryA searches its
    // usual places.
    if (length > 0 && length < sizeof own) {
        const char* slash = std::strrchr(own, '\\');
        if (slash != nullptr) path.append(own, static_cast<size_t>(slash - own + 1));
    }
    if (!path.append(fileName) || !path.append('\0')) return Load::Missing;
    HMODULE library = LoadLibraryA(path.data);
    if (library == nullptr) return Load::Missing;
    FARPROC symbol = GetProcAddress(library, "talk");
    if (symbol == nullptr) {
        // A module without talk is freed at once, and `module` stays empty.
        FreeLibrary(library);
        return Load::NoTalk;
    }
    module.library = library;
    module.talk = reinterpret_cast<HostCallback>(reinterpret_cast<void*>(symbol));
    return Load::Loaded;
}

void unload(LoadedModule& module) {
    if (module.library != nullptr) FreeLibrary(static_cast<HMODULE>(module.library));
    module = LoadedModule{};
}

}  // namespace trace::platform
