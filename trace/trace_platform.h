// What the trace module needs from the system, one file per system
// (trace_platform_posix.cpp, trace_platform_windows.cpp). Nothing here
// throws; failures are results.
#pragma once

#include <cstddef>
#include <cstdint>

#include "idlewarden/protocol.h"
#include "text_buffer.h"

namespace trace::platform {

// The module's clock, read as the module reads it: the low 32 bits of the
// monotonic milliseconds (GetTickCount on Windows).
uint32_t tickCount();

// The character between folder and file names.
char separator();

// How a text file ends its lines here (a trace is one).
#if defined(_WIN32)
inline constexpr const char* LineEnd = "\r\n";
#else
inline constexpr const char* LineEnd = "\n";
#endif

// The current directory, without a separator at the end. False when it
// cannot be had.
bool currentDirectory(TextBuffer& into);

// Local time as "YYYYMMDD-HHMMSS" and the process's number.
void timeStamp(char (&into)[16]);
unsigned long processId();

// A file of the trace, written from the start.
struct TraceFile {
    intptr_t handle = -1;
};
// Makes the folder `path` when it is missing. True when it is a folder now.
bool makeFolder(const char* path);
// Creates the file `path`, which must not exist yet.
bool createFile(const char* path, TraceFile& file);
bool writeFile(TraceFile& file, const char* bytes, size_t size);
void closeFile(TraceFile& file);

// The whole file `path` into `into` (appended), up to `limit` bytes;
// TooLarge for a longer file.
enum class FileRead { Read, Missing, Folder, TooLarge, Unreadable };
FileRead readFile(const char* path, TextBuffer& into, size_t limit);

// The module file `fileName` in the folder of the trace module itself.
struct LoadedModule {
    void* library = nullptr;
    HostCallback talk = nullptr;
};
enum class Load { Loaded, Missing, NoTalk };
// `path` receives the full path that was tried.
Load loadBeside(const char* fileName, LoadedModule& module, TextBuffer& path);
void unload(LoadedModule& module);

}  // namespace trace::platform
