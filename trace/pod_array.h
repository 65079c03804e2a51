// A growable array of plain records (trivially copyable), on malloc/realloc,
// that never throws: a growth that fails reports false and changes nothing.
// It is itself a plain record, so arrays of arrays need no constructors;
// `release` gives the memory back.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <type_traits>

namespace trace {

template <typename T>
struct PodArray {
    static_assert(std::is_trivially_copyable_v<T>);
    T* data;
    uint32_t size;
    uint32_t capacity;

    T& operator[](uint32_t i) const { return data[i]; }
    bool push(const T& item) {
        if (size == capacity) {
            const uint32_t wanted = capacity < 8 ? 8 : capacity * 2;
            if (wanted <= capacity) return false;
            void* grown = std::realloc(static_cast<void*>(data), sizeof(T) * wanted);
            if (grown == nullptr) return false;
            data = static_cast<T*>(grown);
            capacity = wanted;
        }
        data[size++] = item;
        return true;
    }
    // Removes item `i`; the items after it move up (order is kept).
    void erase(uint32_t i) {
        std::memmove(static_cast<void*>(data + i), data + i + 1, sizeof(T) * (size - i - 1));
        --size;
    }
    void release() {
        std::free(static_cast<void*>(data));
        data = nullptr;
        size = capacity = 0;
    }
};

}  // namespace trace
