/*
 * Reads a settings file through the module's own reader, SettingsReading. It then records where
 * each name value lies in the text that reader saw. A file with a byte order mark is decoded
 * first, and offsets always refer to that decoded or raw text.
 */
#include "settings_names.h"

#include <cctype>
#include <new>

#include "settings/settings_reading.h"

namespace hostsim {

namespace {

// Name<K>, in any letter case.
bool isNameKey(const idlewarden::TextSpan& key) {
    // The key must be at least five bytes, so "Name" alone fails. Its first four letters are
    // compared case-blind, and every byte after them must be a digit. For example, "NAME12"
    // matches and "Name1a" does not.
    if (key.length < 5) return false;
    for (uint32_t i = 0; i < 4; ++i) {
        if (std::tolower(static_cast<unsigned char>(key.start[i])) != "name"[i]) return false;
    }
    for (uint32_t i = 4; i < key.length; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(key.start[i]))) return false;
    }
    return true;
}

}  // namespace

SettingsNames settingsNames(const std::string& bytes) {
    using namespace idlewarden;
    String raw;
    String decoded;
    if (!raw.assign(bytes.data(), static_cast<uint32_t>(bytes.size()))) throw std::bad_alloc();
    const bool marked = hasByteOrderMark(raw);
    if (marked && !decodeSettingsText(raw, decoded)) throw std::bad_alloc();
    const String& read = marked ? decoded : raw;
    SettingsReading reading;
    const ExemptList none;
    if (!reading.make(read, none, SettingsReading::Keep::Everything)) throw std::bad_alloc();
    SettingsNames result;
    result.text.assign(read.c_str(), read.length);
    // A mark that is not the UTF-8 one can only be UTF-16, and its text is decoded rather than a
    // slice of the bytes.
    result.offset = !marked ? 0 : bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : -1;
    for (uint32_t i = 0; i < reading.count; ++i) {
        const ReadLine& line = reading.lines[i];
        if (line.kind != IniLine::Key || line.value.length == 0) continue;
        if (line.setting != Setting::Name && !isNameKey(line.name)) continue;
        result.names.push_back({static_cast<size_t>(line.value.start - read.c_str()), line.value.length});
    }
    return result;
}

}  // namespace hostsim
