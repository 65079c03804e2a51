// The few services the module takes from the operating system.
//
// One implementation per system, chosen by the build: platform_posix.cpp,
// platform_windows.cpp. Nothing here throws; every failure is a result.
#pragma once

#include <cstdint>

namespace idlewarden {
struct String;

namespace platform {

// How text files end their lines here.
#if defined(_WIN32)
inline constexpr const char* LineEnd = "\r\n";
#else
inline constexpr const char* LineEnd = "\n";
#endif

// Milliseconds on a clock meant only for differences; wraps after 2^32 ms.
// POSIX: CLOCK_MONOTONIC as tv_sec * 1000 + tv_nsec / 1000000, low 32 bits.
// Windows: GetTickCount().
uint32_t tickCount();

// Sets `path` to the process's current directory, the system's separator and
// `fileName`. Directories of any length work. Returns false, leaving `path`
// unchanged, when the directory cannot be had or memory is short.
bool pathInCurrentDirectory(const char* fileName, String& path);

// Makes `size` bytes starting at `data` the whole content of the file at
// `path`, atomically: they are written to a new file of a name of its own
// beside it (created exclusively, never through a link, so that saves of
// other processes never touch it), flushed to the disk, and only then
// renamed over `path`; the rename is flushed to the disk as well, as far as
// the system allows. Two saves at once each replace the file whole; the
// last rename wins (on Windows, a rename that meets another process's
// replace or read of `path` is tried again for about two seconds). The
// new file keeps the old one's permission bits (POSIX) or attributes
// (Windows). An old file that is not writable (POSIX:
// no write bit at all; Windows: the read-only attribute) is its owner's
// lock: nothing is written and the result is false. Returns false on any
// failure before the rename: the new file is then removed and whatever was
// at `path` is untouched. Once renamed, `path` holds the new content and the
// result is true; a directory that cannot be flushed leaves a rename that a
// crash may still undo.
bool replaceFile(const char* path, const char* data, uint32_t size);

// The system's narrow text for `size` bytes of UTF-16 (big-endian when
// `bigEndian`, else little-endian; an odd last byte is dropped), as the
// profile API's A functions give a value: UTF-8 on POSIX (a lone surrogate
// becomes U+FFFD), the ANSI code page on Windows (WideCharToMultiByte with
// CP_ACP). NUL units become NUL bytes. Returns false, leaving `text`
// unchanged, when memory is short.
bool narrowFromUtf16(const char* bytes, uint32_t size, bool bigEndian, String& text);

// The same for `size` bytes of UTF-8: on POSIX a copy, on Windows turned
// into the ANSI code page. False, leaving `text` unchanged, when memory is
// short.
bool narrowFromUtf8(const char* bytes, uint32_t size, String& text);

// The character of the system's narrow text at `bytes` (`size` > 0 bytes
// there): sets `codePoint` (Unicode) and returns its length in bytes. POSIX:
// UTF-8 (kit/utf8.h); Windows: the ANSI code page. A byte that begins no
// character there gives NotACharacter for one byte. Allocates nothing.
uint32_t narrowCharacter(const char* bytes, uint32_t size, uint32_t& codePoint);

// `size` bytes of UTF-16 (as narrowFromUtf16 takes them) as UTF-8 on every
// system, every character kept (a lone surrogate becomes U+FFFD): the text
// that an editor shows. False, leaving `text` unchanged, when memory is
// short.
bool utf8FromUtf16(const char* bytes, uint32_t size, bool bigEndian, String& text);

// `size` bytes of the system's narrow text as UTF-8: a copy on POSIX, the
// ANSI code page's characters on Windows. False, leaving `text` unchanged,
// when memory is short.
bool utf8FromNarrow(const char* bytes, uint32_t size, String& text);

// What became of reading a file.
enum class ReadStatus {
    Ok,
    Missing,   // no file (or no directory) of that name
    NotAFile,  // a directory, device or pipe: nothing that holds text
    TooLarge,  // more than the most that the caller takes
    Failed,    // the system refused, or the file changed while being read
    NoMemory,  // its size could not be allocated
};

// Reads the whole regular file at `path` into `text` when it holds at most
// `maxSize` bytes. The only allocation is one buffer of the file's size plus
// its NUL; a larger file is refused before anything is allocated or read, and
// opening never waits on a pipe. On any status but Ok `text` is unchanged.
ReadStatus readFile(const char* path, uint32_t maxSize, String& text);

}  // namespace platform
}  // namespace idlewarden
