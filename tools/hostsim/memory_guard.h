// Pages that the host can take away from the module, and the handling of a
// module that touches one after that.
//
// A record that the host has released (strict records, docs/hostsim.md) is
// made inaccessible; a read or write of it then faults. The fault handler
// runs where the fault happened (a signal handler on POSIX, an exception
// handler on Windows), so it may only note the fault and give the pages
// back: the report is made once the module's call has returned. One
// implementation per system: memory_guard_posix.cpp (mmap, mprotect, a
// SIGSEGV handler) and memory_guard_windows.cpp (VirtualAlloc,
// VirtualProtect, a vectored exception handler).
#pragma once

#include <cstddef>

namespace hostsim {

// Whole pages, zero-filled and readable and writable; nullptr on failure.
// `bytes` is rounded up to the page size.
void* allocatePages(size_t bytes);
void freePages(void* start, size_t bytes);
// Makes the pages holding [start, start + bytes) inaccessible, or
// readable and writable again. Both are safe in a fault handler.
bool makeInaccessible(void* start, size_t bytes);
bool makeAccessible(void* start, size_t bytes);

enum class FaultAccess { Read, Write, Unknown };

// Called on a memory fault with the address touched, in the fault's
// context: only calls that are safe in a signal handler. True when the
// handler has made the address accessible, so that the access runs again;
// false lets the fault take its usual course (the process crashes).
using FaultHandler = bool (*)(const void* address, FaultAccess access);
void installFaultHandler(FaultHandler handler);

// Writes `length` bytes to standard error at once, unbuffered (safe in a
// fault handler).
void writeStandardError(const char* text, size_t length);

}  // namespace hostsim
