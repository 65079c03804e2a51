#include <cstdio>
#include <cstdlib>

#include "module_loader.h"

namespace hostkit {

ModuleFile::ModuleFile(const std::string& path) {
    std::string error;
    if (!loadModule(path, loaded, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::abort();
    }
}

ModuleFile::~ModuleFile() { unloadModule(loaded); }

}  // namespace hostkit
