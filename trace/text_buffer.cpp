/*
 * Growth and number formatting for TextBuffer. Every append goes through the byte-count form,
 * which doubles the block starting from 256 bytes. Bytes are copied only after growth succeeds, so
 * a failed append leaves data, size and capacity as they were.
 */
#include "text_buffer.h"

#include <cstdlib>
#include <cstring>

namespace trace {

TextBuffer::~TextBuffer() { release(); }

void TextBuffer::release() {
    std::free(data);
    data = nullptr;
    size = capacity = 0;
}

bool TextBuffer::append(const char* bytes, size_t count) {
    if (count == 0) return true;
    // The free space is compared as a gap rather than as size + count, which cannot overflow.
    if (count > capacity - size) {
        size_t wanted = capacity < 256 ? 256 : capacity;
        while (wanted - size < count) {
            if (wanted > SIZE_MAX / 2) return false;
            wanted *= 2;
        }
        void* grown = std::realloc(data, wanted);
        if (grown == nullptr) return false;
        data = static_cast<char*>(grown);
        capacity = wanted;
    }
    std::memcpy(data + size, bytes, count);
    size += count;
    return true;
}

bool TextBuffer::append(const char* text) { return append(text, std::strlen(text)); }

bool TextBuffer::appendNumber(uint64_t value) {
    char digits[20];
    size_t n = 0;
    do {
        // Digits fill the array from its end; 20 places hold UINT64_MAX, the longest value.
        digits[sizeof digits - 1 - n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return append(digits + sizeof digits - n, n);
}

bool TextBuffer::appendSigned(int64_t value) {
    if (value >= 0) return appendNumber(static_cast<uint64_t>(value));
    // Negating in unsigned arithmetic avoids signed overflow: INT64_MIN gives 9223372036854775808.
    return append('-') && appendNumber(0 - static_cast<uint64_t>(value));
}

bool TextBuffer::appendHex(uint64_t value) {
    static const char Digits[] = "0123456789abcdef";
    char digits[16];
    size_t n = 0;
    do {
        digits[sizeof digits - 1 - n++] = Digits[value & 15];
        value >>= 4;
    } while (value != 0);
    return append("0x", 2) && append(digits + sizeof digits - n, n);
}

}  // namespace trace
