// The Windows clock.
//
// The module reads its millisecond tick count with GetTickCount, imported
// from KERNEL32.dll. Every call of an imported function goes through the
// module's import address table (IAT): one pointer slot per imported
// function, filled in by the loader. After LoadLibraryA, attachToModule
// walks the module's import descriptors to the slot of KERNEL32!GetTickCount
// and writes the address of virtualGetTickCount into it. From then on the
// module's clock is this file's: the virtual time while it is on, the real
// GetTickCount otherwise. A module that loads further module files itself
// (the trace module loads the module beside it) has its import of
// LoadLibraryA pointed here too, so that each file it loads is attached the
// same way. The program's own import is pointed here at its start, so that
// the module's body linked into a program (the unit tests) reads the same
// clock, as every caller does on POSIX. Nothing else in the process is
// touched.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <string>

#include "virtual_clock.h"

namespace {
using TickFunction = DWORD(WINAPI*)();

// KERNEL32's own: a call by name from here would go through the program's
// import slot, which points back at virtualGetTickCount.
TickFunction realGetTickCount() {
    static const auto real = reinterpret_cast<TickFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetTickCount")));
    return real;
}

// Same signature and calling convention as GetTickCount (stdcall on i686).
DWORD WINAPI virtualGetTickCount() {
    if (!virtual_clock::isEnabled()) return realGetTickCount()();
    return static_cast<DWORD>(virtual_clock::now());  // wraps after 2^32 ms like the real one
}

// `rva` is an offset from the module's base, as every PE header field is.
template <typename T>
T* at(HMODULE module, DWORD rva) {
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// The import slot of KERNEL32!`function` in `module`, or null.
IMAGE_THUNK_DATA* importSlot(HMODULE module, const char* function) {
    const auto* dos = at<IMAGE_DOS_HEADER>(module, 0);
    const auto* nt = at<IMAGE_NT_HEADERS>(module, static_cast<DWORD>(dos->e_lfanew));
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (imports.VirtualAddress == 0) return nullptr;
    // One descriptor per imported DLL; a zeroed one ends the array.
    for (auto* dll = at<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress); dll->Name != 0; ++dll) {
        if (_stricmp(at<char>(module, dll->Name), "KERNEL32.dll") != 0 || dll->OriginalFirstThunk == 0) continue;
        // Two parallel arrays: the names (OriginalFirstThunk, left as built)
        // and the slots (FirstThunk, overwritten with addresses at load).
        const auto* name = at<IMAGE_THUNK_DATA>(module, dll->OriginalFirstThunk);
        auto* slot = at<IMAGE_THUNK_DATA>(module, dll->FirstThunk);
        for (; name->u1.AddressOfData != 0; ++name, ++slot) {
            if (IMAGE_SNAP_BY_ORDINAL(name->u1.Ordinal)) continue;
            const auto* byName = at<IMAGE_IMPORT_BY_NAME>(module, static_cast<DWORD>(name->u1.AddressOfData));
            if (std::strcmp(reinterpret_cast<const char*>(byName->Name), function) == 0) return slot;
        }
    }
    return nullptr;
}

// Writes `address` into an import slot. The table may sit in a read-only
// section: it is opened for the one write, then its protection restored.
bool patch(IMAGE_THUNK_DATA* slot, const void* address) {
    DWORD oldProtection = 0;
    if (!VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, PAGE_READWRITE, &oldProtection)) return false;
    slot->u1.Function = reinterpret_cast<ULONG_PTR>(address);
    VirtualProtect(&slot->u1.Function, sizeof slot->u1.Function, oldProtection, &oldProtection);
    return true;
}

// A module that loads another module file (the trace module loads the
// module beside it) does so through this: the file it loads reads the
// virtual clock too.
HMODULE WINAPI attachingLoadLibraryA(LPCSTR name) {
    // KERNEL32's own, for the reason given at realGetTickCount: the
    // program's import slot may point back here.
    using LoadFunction = HMODULE(WINAPI*)(LPCSTR);
    static const auto real = reinterpret_cast<LoadFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "LoadLibraryA")));
    HMODULE loaded = real(name);
    std::string ignored;  // a file without the clock import keeps its own
    if (loaded != nullptr) virtual_clock::attachToModule(loaded, ignored);
    return loaded;
}
}  // namespace

namespace virtual_clock {

bool attachToModule(void* library, std::string& error) {
    auto* module = static_cast<HMODULE>(library);
    IMAGE_THUNK_DATA* clock = importSlot(module, "GetTickCount");
    if (clock == nullptr) {
        error = "does not import GetTickCount from KERNEL32.dll, so its clock cannot be replaced";
        return false;
    }
    if (!patch(clock, reinterpret_cast<const void*>(&virtualGetTickCount))) {
        error = "cannot write its import table";
        return false;
    }
    if (IMAGE_THUNK_DATA* loader = importSlot(module, "LoadLibraryA")) {
        patch(loader, reinterpret_cast<const void*>(&attachingLoadLibraryA));
    }
    return true;
}

}  // namespace virtual_clock

namespace {
// The program itself, at its start; one that imports no GetTickCount has
// nothing to point here.
[[maybe_unused]] const bool programAttached = [] {
    std::string ignored;
    realGetTickCount();
    return virtual_clock::attachToModule(GetModuleHandleA(nullptr), ignored);
}();
}  // namespace
