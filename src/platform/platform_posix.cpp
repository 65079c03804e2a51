#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <new>

#include "idlewarden/module_facts.h"
#include "kit/text_string.h"
#include "kit/utf8.h"
#include "platform/platform.h"

namespace idlewarden::platform {

uint32_t tickCount() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return tickFromMonotonic(ts.tv_sec, ts.tv_nsec);
}

bool pathInCurrentDirectory(const char* fileName, String& path) {
    // getcwd with a buffer that grows until the directory fits.
    for (size_t size = 256; size <= (size_t{1} << 24); size *= 2) {
        char* buffer = new (std::nothrow) char[size];
        if (buffer == nullptr) return false;
        if (getcwd(buffer, size) != nullptr) {
            String joined(buffer);
            delete[] buffer;
            // An empty String here means its copy could not be allocated.
            bool ok = !joined.isEmpty() && joined.append("/") && joined.append(fileName);
            return ok && path.assign(joined);
        }
        const int error = errno;
        delete[] buffer;
        if (error != ERANGE) return false;
    }
    return false;
}

namespace {
bool writeAll(int fd, const char* data, uint32_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<uint32_t>(n);
    }
    return true;
}

// Flushes the directory that holds `path` (the entry the rename changed) to
// the disk. `path` is overwritten: it is cut to the directory's name.
// Best effort: by now the file holds the new content, so a directory that
// cannot be opened or flushed is no reason to call the save failed.
void syncDirectoryOf(char* path, uint32_t length) {
    uint32_t slash = length;
    while (slash > 0 && path[slash - 1] != '/') --slash;
    const char* directory = ".";
    if (slash > 0) {
        path[slash == 1 ? 1 : slash - 1] = '\0';  // "/name" keeps its root
        directory = path;
    }
    const int fd = open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}
}  // namespace

namespace {
// Creates a new file of a name of its own beside `path` (the name ends in
// ".new"): exclusively, so that no other save's file is ever opened, and
// never through a link. -1 when none can be had.
int createTemporary(const char* path, mode_t mode, String& name) {
    static uint32_t saves = 0;  // this process's saves, for names of their own
    for (int attempt = 0; attempt < 64; ++attempt) {
        const bool named = name.assign(path) && name.append(".") && name.append(static_cast<int32_t>(getpid())) &&
                           name.append("-") && name.append(static_cast<int32_t>(++saves & 0x7FFFFFFF)) &&
                           name.append(".new");
        if (!named) return -1;
        const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}
}  // namespace

bool replaceFile(const char* path, const char* data, uint32_t size) {
    // The new file keeps the old one's permission bits; an old file without
    // any write bit is locked by its owner and is not replaced (checked on
    // the bits, since open() would let root write it anyway).
    struct stat old {};
    const bool hasOld = stat(path, &old) == 0 && S_ISREG(old.st_mode);
    if (hasOld && (old.st_mode & 0222) == 0) return false;
    String temporary;
    const int fd = createTemporary(path, hasOld ? 0600 : 0644, temporary);
    if (fd < 0) return false;
    const bool written =
        (!hasOld || fchmod(fd, old.st_mode & 07777) == 0) && writeAll(fd, data, size) && fsync(fd) == 0;
    const bool closed = close(fd) == 0;
    if (!written || !closed || rename(temporary.c_str(), path) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    // The rename is durable only once the directory is on the disk too (the
    // Windows side's write-through does the same). The temporary name is not
    // needed any more: its buffer holds the directory's name.
    syncDirectoryOf(temporary.chars, temporary.length);
    return true;
}

namespace {
// UTF-16 code points, one at a time; a lone surrogate reads as U+FFFD.
struct Utf16Reader {
    const unsigned char* at;
    const unsigned char* end;
    bool bigEndian;

    uint32_t unit(const unsigned char* p) const { return bigEndian ? (p[0] << 8u) | p[1] : (p[1] << 8u) | p[0]; }
    bool next(uint32_t& point) {
        if (end - at < 2) return false;
        point = unit(at);
        at += 2;
        if (point >= 0xDC00 && point <= 0xDFFF) {
            point = 0xFFFD;
        } else if (point >= 0xD800 && point <= 0xDBFF) {
            const uint32_t low = end - at >= 2 ? unit(at) : 0;
            if (low >= 0xDC00 && low <= 0xDFFF) {
                point = 0x10000 + ((point - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            } else {
                point = 0xFFFD;
            }
        }
        return true;
    }
};

uint32_t utf8Length(uint32_t point) { return point < 0x80 ? 1 : point < 0x800 ? 2 : point < 0x10000 ? 3 : 4; }

char* putUtf8(char* out, uint32_t point) {
    const uint32_t n = utf8Length(point);
    static const unsigned char lead[] = {0, 0, 0xC0, 0xE0, 0xF0};
    for (uint32_t i = n - 1; i > 0; --i) {
        out[i] = static_cast<char>(0x80 | (point & 0x3F));
        point >>= 6;
    }
    out[0] = static_cast<char>(n == 1 ? point : lead[n] | point);
    return out + n;
}
}  // namespace

bool narrowFromUtf16(const char* bytes, uint32_t size, bool bigEndian, String& text) {
    const auto* start = reinterpret_cast<const unsigned char*>(bytes);
    Utf16Reader reader{start, start + size, bigEndian};
    uint64_t length = 0;
    uint32_t point = 0;
    while (reader.next(point)) length += utf8Length(point);
    String narrow;
    // At most 3 bytes per 2: never more than the 16 MiB file's 24 MiB.
    if (length > 0xFFFFFFFEu || !narrow.assignRepeated('\0', static_cast<uint32_t>(length))) return false;
    reader.at = start;
    char* out = narrow.chars;
    while (reader.next(point)) out = putUtf8(out, point);
    text.swap(narrow);
    return true;
}

bool narrowFromUtf8(const char* bytes, uint32_t size, String& text) {
    String narrow;
    if (!narrow.assign(bytes, size)) return false;
    text.swap(narrow);
    return true;
}

uint32_t narrowCharacter(const char* bytes, uint32_t size, uint32_t& codePoint) {
    return utf8Character(bytes, size, codePoint);
}

bool utf8FromUtf16(const char* bytes, uint32_t size, bool bigEndian, String& text) {
    return narrowFromUtf16(bytes, size, bigEndian, text);
}

bool utf8FromNarrow(const char* bytes, uint32_t size, String& text) { return narrowFromUtf8(bytes, size, text); }

ReadStatus readFile(const char* path, uint32_t maxSize, String& text) {
    // Non-blocking, so that a pipe of that name cannot hold the host up;
    // reads of a regular file are not affected by it.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? ReadStatus::Missing : ReadStatus::Failed;
    struct stat info {};
    ReadStatus status = ReadStatus::Ok;
    if (fstat(fd, &info) != 0) {
        status = ReadStatus::Failed;
    } else if (!S_ISREG(info.st_mode)) {
        status = ReadStatus::NotAFile;
    } else if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) > maxSize) {
        status = ReadStatus::TooLarge;
    }
    String content;
    const auto size = static_cast<uint32_t>(status == ReadStatus::Ok ? info.st_size : 0);
    if (status == ReadStatus::Ok && !content.assignRepeated('\0', size)) status = ReadStatus::NoMemory;
    uint32_t got = 0;
    while (status == ReadStatus::Ok && got < size) {
        const ssize_t n = read(fd, content.chars + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            status = ReadStatus::Failed;  // an error, or shorter than it was a moment ago
        } else {
            got += static_cast<uint32_t>(n);
        }
    }
    close(fd);  // read only: nothing is lost if closing fails
    if (status == ReadStatus::Ok) text.swap(content);
    return status;
}

}  // namespace idlewarden::platform
