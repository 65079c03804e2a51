// Text across the boundary to the module. Scenario text, what is typed at a
// console and what hostsim writes are UTF-8; the module holds the system's
// narrow text, as a real host gives it: UTF-8 on POSIX (where nothing is
// changed), the ANSI code page on Windows. One implementation per system:
// module_text_posix.cpp, module_text_windows.cpp (the system's own
// conversions, as a host makes them).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// `text` as the module is to hold it: each UTF-8 character in the narrow
// text. The bytes at the offsets `raw` (written \xNN in the scenario: the
// module's own bytes) pass unchanged, and so does a byte that begins no
// UTF-8 character (a trace that holds a code page's bytes replays as it was
// recorded). A character the code page lacks becomes what the system makes
// of it ('?' on Windows).
std::string toModule(std::string_view text, const std::vector<size_t>& raw = {});

// What the module holds or sent, as UTF-8 for the transcript.
std::string fromModule(std::string_view text);

}  // namespace hostsim
