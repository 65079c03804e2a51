// A growable byte buffer that never throws: every append reports whether it
// fit, and a failed growth leaves the buffer as it was. Memory comes from
// malloc/realloc and is kept when the buffer is cleared, so a buffer that is
// reused costs an allocation only when it has to grow (amortised doubling).
#pragma once

#include <cstddef>
#include <cstdint>

namespace trace {

struct TextBuffer {
    char* data = nullptr;
    size_t size = 0;
    size_t capacity = 0;

    TextBuffer() = default;
    ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    // False when memory ran out; the buffer then holds what it held before.
    bool append(const char* bytes, size_t count);
    bool append(const char* text);
    bool append(char c) { return append(&c, 1); }
    bool append(const TextBuffer& other) { return append(other.data, other.size); }
    // Decimal, unsigned and signed.
    bool appendNumber(uint64_t value);
    bool appendSigned(int64_t value);
    bool appendHex(uint64_t value);  // "0x" and lower-case digits

    void clear() { size = 0; }
    // Gives the memory back.
    void release();
};

}  // namespace trace
