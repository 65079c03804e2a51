#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <new>

#include "kit/text_string.h"
#include "kit/utf8.h"
#include "platform/platform.h"

namespace idlewarden::platform {

uint32_t tickCount() { return static_cast<uint32_t>(GetTickCount()); }

bool pathInCurrentDirectory(const char* fileName, String& path) {
    // Asked with too small a buffer, GetCurrentDirectoryA returns the size it
    // needs (NUL included); asked with a big enough one, the length it wrote
    // (NUL excluded). The directory may change between two calls, so the
    // buffer grows until one call fits; the attempts are bounded all the same.
    DWORD size = GetCurrentDirectoryA(0, nullptr);
    for (int attempt = 0; attempt < 8 && size != 0; ++attempt) {
        char* buffer = new (std::nothrow) char[size];
        if (buffer == nullptr) return false;
        const DWORD written = GetCurrentDirectoryA(size, buffer);
        if (written != 0 && written < size) {
            String joined(buffer);
            delete[] buffer;
            // An empty String here means its copy could not be allocated.
            const bool ok = !joined.isEmpty() && joined.append("\\") && joined.append(fileName);
            return ok && path.assign(joined);
        }
        delete[] buffer;
        size = written;  // 0 on failure ends the loop
    }
    return false;
}

namespace {
bool writeAll(HANDLE file, const char* data, uint32_t size) {
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(file, data, size, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}
}  // namespace

namespace {
// The attributes that a settings file passes on to the file replacing it.
constexpr DWORD KeptAttributes =
    FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Creates a new file of a name of its own beside `path` (the name ends in
// ".new"): CREATE_NEW, so that no other save's file is ever opened, and
// never through a link. INVALID_HANDLE_VALUE when none can be had.
HANDLE createTemporary(const char* path, DWORD attributes, String& name) {
    static uint32_t saves = 0;  // this process's saves, for names of their own
    for (int attempt = 0; attempt < 64; ++attempt) {
        const bool named = name.assign(path) && name.append(".") &&
                           name.append(static_cast<int32_t>(GetCurrentProcessId() & 0x7FFFFFFF)) && name.append("-") &&
                           name.append(static_cast<int32_t>(++saves & 0x7FFFFFFF)) && name.append(".new");
        if (!named) return INVALID_HANDLE_VALUE;
        const HANDLE file = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        attributes | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Renames `from` over `to`. On NTFS a rename within one directory is
// atomic: a reader sees either the old file or the new one. Write-through
// returns only once the rename itself is on the disk. Another process's
// replace of `to`, or its read through a handle that does not share
// deletion (most programs' way of opening a file), holds `to` for a moment:
// the rename then meets a sharing violation or access denied, and is tried
// again, at growing intervals, for about two seconds at most before it
// counts as failed.
bool renameOver(const char* from, const char* to) {
    constexpr DWORD Patience = 2000;  // milliseconds of waiting, at most
    for (DWORD waited = 0, pause = 1;; waited += pause, pause = pause < 64 ? pause * 2 : 64) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        const DWORD error = GetLastError();
        if ((error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) || waited >= Patience) return false;
        Sleep(pause);
    }
}
}  // namespace

bool replaceFile(const char* path, const char* data, uint32_t size) {
    // The new file keeps the old one's attributes; a read-only old file is
    // locked by its owner and is not replaced.
    const DWORD old = GetFileAttributesA(path);
    const bool hasOld = old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0;
    if (hasOld && (old & FILE_ATTRIBUTE_READONLY) != 0) return false;
    const DWORD kept = hasOld ? old & KeptAttributes : 0;
    String temporary;
    const HANDLE file = createTemporary(path, kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL, temporary);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = writeAll(file, data, size) && FlushFileBuffers(file);
    const bool closed = CloseHandle(file) != 0;
    if (!written || !closed || !renameOver(temporary.c_str(), path)) {
        DeleteFileA(temporary.c_str());
        return false;
    }
    return true;
}

namespace {
// UTF-16 text in a code page: CP_ACP as the profile API's A functions give
// it, or CP_UTF8.
bool narrowFromWide(UINT codePage, const wchar_t* wide, uint32_t units, String& text) {
    String narrow;
    const int n =
        units == 0 ? 0 : WideCharToMultiByte(codePage, 0, wide, static_cast<int>(units), nullptr, 0, nullptr, nullptr);
    if (n < 0 || !narrow.assignRepeated('\0', static_cast<uint32_t>(n))) return false;
    if (n > 0) WideCharToMultiByte(codePage, 0, wide, static_cast<int>(units), narrow.chars, n, nullptr, nullptr);
    text.swap(narrow);
    return true;
}

// `size` bytes of UTF-16 in a code page.
bool narrowFromUtf16In(UINT codePage, const char* bytes, uint32_t size, bool bigEndian, String& text) {
    const uint32_t units = size / 2;
    wchar_t* wide = new (std::nothrow) wchar_t[units + 1];
    if (wide == nullptr) return false;
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    for (uint32_t i = 0; i < units; ++i) {
        const unsigned hi = b[2 * i + (bigEndian ? 0 : 1)], lo = b[2 * i + (bigEndian ? 1 : 0)];
        wide[i] = static_cast<wchar_t>((hi << 8) | lo);
    }
    const bool ok = narrowFromWide(codePage, wide, units, text);
    delete[] wide;
    return ok;
}

// `size` bytes in the code page `from` as text in the code page `to`.
bool recode(UINT from, UINT to, const char* bytes, uint32_t size, String& text) {
    const int units = size == 0 ? 0 : MultiByteToWideChar(from, 0, bytes, static_cast<int>(size), nullptr, 0);
    wchar_t* wide = new (std::nothrow) wchar_t[static_cast<uint32_t>(units) + 1];
    if (wide == nullptr) return false;
    if (units > 0) MultiByteToWideChar(from, 0, bytes, static_cast<int>(size), wide, units);
    const bool ok = narrowFromWide(to, wide, static_cast<uint32_t>(units), text);
    delete[] wide;
    return ok;
}
}  // namespace

bool narrowFromUtf16(const char* bytes, uint32_t size, bool bigEndian, String& text) {
    return narrowFromUtf16In(CP_ACP, bytes, size, bigEndian, text);
}

bool narrowFromUtf8(const char* bytes, uint32_t size, String& text) {
    return recode(CP_UTF8, CP_ACP, bytes, size, text);
}

uint32_t narrowCharacter(const char* bytes, uint32_t size, uint32_t& codePoint) {
    codePoint = static_cast<unsigned char>(bytes[0]);
    if (codePoint < 0x80) return 1;
    const int length = size >= 2 && IsDBCSLeadByte(static_cast<BYTE>(bytes[0])) ? 2 : 1;
    wchar_t wide[2] = {};
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, length, wide, 2);
    if (units == 1 && (wide[0] < 0xD800 || wide[0] > 0xDFFF)) {
        codePoint = wide[0];
    } else if (units == 2 && wide[0] >= 0xD800 && wide[0] < 0xDC00 && wide[1] >= 0xDC00 && wide[1] <= 0xDFFF) {
        codePoint = 0x10000 + ((static_cast<uint32_t>(wide[0]) - 0xD800) << 10) + (wide[1] - 0xDC00);
    } else {
        codePoint = NotACharacter;
        return 1;
    }
    return static_cast<uint32_t>(length);
}

bool utf8FromUtf16(const char* bytes, uint32_t size, bool bigEndian, String& text) {
    return narrowFromUtf16In(CP_UTF8, bytes, size, bigEndian, text);
}

bool utf8FromNarrow(const char* bytes, uint32_t size, String& text) {
    return recode(CP_ACP, CP_UTF8, bytes, size, text);
}

ReadStatus readFile(const char* path, uint32_t maxSize, String& text) {
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ReadStatus::Missing
                                                                              : ReadStatus::Failed;
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return ReadStatus::NotAFile;
    // Shared in every way, so that a save may replace the file meanwhile.
    const HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ReadStatus::Failed;
    ReadStatus status = ReadStatus::Ok;
    LARGE_INTEGER fileSize{};
    if (GetFileType(file) != FILE_TYPE_DISK) {
        status = ReadStatus::NotAFile;
    } else if (!GetFileSizeEx(file, &fileSize)) {
        status = ReadStatus::Failed;
    } else if (fileSize.QuadPart < 0 || static_cast<uint64_t>(fileSize.QuadPart) > maxSize) {
        status = ReadStatus::TooLarge;
    }
    String content;
    const auto size = static_cast<uint32_t>(status == ReadStatus::Ok ? fileSize.QuadPart : 0);
    if (status == ReadStatus::Ok && !content.assignRepeated('\0', size)) status = ReadStatus::NoMemory;
    uint32_t got = 0;
    while (status == ReadStatus::Ok && got < size) {
        DWORD n = 0;
        if (!ReadFile(file, content.chars + got, size - got, &n, nullptr) || n == 0) {
            status = ReadStatus::Failed;  // an error, or shorter than it was a moment ago
        } else {
            got += n;
        }
    }
    CloseHandle(file);  // read only: nothing is lost if closing fails
    if (status == ReadStatus::Ok) text.swap(content);
    return status;
}

}  // namespace idlewarden::platform
