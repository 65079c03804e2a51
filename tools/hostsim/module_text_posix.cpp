// POSIX: the module's text is UTF-8, as scenario text is; nothing changes.
#include "module_text.h"

namespace hostsim {

std::string toModule(std::string_view text, const std::vector<size_t>&) { return std::string(text); }

std::string fromModule(std::string_view text) { return std::string(text); }

}  // namespace hostsim
