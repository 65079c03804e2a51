/*
 * Supplies the module's file name, and ModuleFile, which loads in its constructor (aborting with
 * the loader's message on failure) and unloads when destroyed.
 */
#include <cstdio>
#include <cstdlib>

#include "idlewarden/module_facts.h"
#include "module_loader.h"

namespace hostkit {

const char* moduleFileName() { return idlewarden::ModuleFileName; }

ModuleFile::ModuleFile(const std::string& path) {
    std::string error;
    if (!loadModule(path, loaded, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
}

ModuleFile::~ModuleFile() { unloadModule(loaded); }

}  // namespace hostkit
