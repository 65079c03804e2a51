// Where a settings file's bytes hold player names, as the module reads the
// file (its one reading: quotes, edge blanks, sections, byte order marks):
// for the anonymizer, so that every spelling of a name is found as the
// name the module holds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace hostsim {

struct SettingsNames {
    struct Span {
        size_t at, size;
    };
    // The value of every Name<K> key line (in any section), quotes and edge
    // blanks off, in file order, as offsets into `text`.
    std::vector<Span> names;
    // The file as the module reads it: its bytes without a UTF-8 byte order
    // mark, or a UTF-16 file's text decoded (UTF-8 on POSIX).
    std::string text;
    // Where `text` starts in the bytes (3 after a UTF-8 mark), or -1 for a
    // UTF-16 file, whose `text` is not a part of the bytes.
    long offset = 0;
};

// Reads `bytes` as the module reads a settings file. Throws std::bad_alloc
// when memory runs out.
SettingsNames settingsNames(const std::string& bytes);

}  // namespace hostsim
