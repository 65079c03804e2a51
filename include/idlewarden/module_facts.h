// What hosts, the trace module and the module itself must agree on beyond
// the records of protocol.h: the module's file name, its settings file, the
// command that writes that file, and the clock the module reads.
#pragma once

#include <cstdint>

namespace idlewarden {

// The module file as a host finds it in its plug-in folder.
#if defined(_WIN32)
inline constexpr char ModuleFileName[] = "idlewarden.dll";
#else
inline constexpr char ModuleFileName[] = "idlewarden.so";
#endif

// The settings file, in the host process's current directory, shared by
// every bot of the process.
inline constexpr char SettingsFileName[] = "Idlewarden.ini";

// The largest settings file that is read at all: a bigger one is treated as
// unreadable, as if it were missing.
inline constexpr uint32_t SettingsFileMaxSize = 16u << 20;

// The command word that writes the settings file.
inline constexpr char SaveCommandWord[] = "afksavesetts";

// The module's clock on POSIX: milliseconds of CLOCK_MONOTONIC, wrapping
// modulo 2^32 as GetTickCount does on Windows (where the module calls
// GetTickCount itself).
inline constexpr uint32_t tickFromMonotonic(int64_t seconds, long nanoseconds) {
    return static_cast<uint32_t>(static_cast<uint64_t>(seconds) * 1000u +
                                 static_cast<uint64_t>(nanoseconds) / 1000000u);
}

}  // namespace idlewarden
