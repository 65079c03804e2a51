#include "check_settings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "host/protocol.h"
#include "host_text.h"
#include "hostkit/bot_readout.h"
#include "hostkit/module_loader.h"
#include "hostkit/scratch_dir.h"
#include "kit/text_string.h"
#include "platform/platform.h"
#include "settings/settings_check.h"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

using hostkit::LoadedModule;
using hostkit::loadModule;
using hostkit::unloadModule;
using idlewarden::platform::ReadStatus;

const char* readFailure(ReadStatus status) {
    switch (status) {
        case ReadStatus::Missing: return "no such file";
        case ReadStatus::NotAFile: return "it is a directory or a device, not a file";
        case ReadStatus::TooLarge: return "it is larger than 16 MiB, and the module reads no file of that size";
        case ReadStatus::NoMemory: return "out of memory";
        case ReadStatus::Failed:
        case ReadStatus::Ok: break;
    }
    return "the system refused to read it";
}

struct Collected {
    std::vector<std::pair<uint32_t, std::string>> warnings;
};

// What the module holds (the system's narrow text: the ANSI code page on
// Windows) as the UTF-8 that hostsim writes, so that a console shows it as
// written and redirected output is UTF-8 throughout. A copy on POSIX.
std::string asWritten(const char* narrow, size_t size) {
    idlewarden::String text;
    if (!idlewarden::platform::utf8FromNarrow(narrow, static_cast<uint32_t>(size), text)) return {narrow, size};
    return {text.c_str(), text.length};
}

void collect(void* context, uint32_t line, const char* text) {
    static_cast<Collected*>(context)->warnings.emplace_back(line, asWritten(text, std::strlen(text)));
}

}  // namespace

int checkSettings(const std::string& file, const std::string& modulePath) {
    // The warnings first: a file that cannot be read is not worth a module.
    Collected collected;
    int32_t count = 0;
    const ReadStatus status = idlewarden::checkSettingsFile(file.c_str(), &collect, &collected, count);
    if (status != ReadStatus::Ok) {
        std::cerr << "hostsim: error: cannot read settings file " << file << ": " << readFailure(status) << "\n";
        return 2;
    }
    if (count < 0) {
        std::cerr << "hostsim: error: out of memory while checking " << file << "\n";
        return 2;
    }

    LoadedModule module;
    std::string loadError;
    if (!loadModule(modulePath, module, loadError)) {
        std::cerr << "hostsim: error: " << loadError << "\n";
        return 3;
    }
    std::error_code ec;
    const fs::path source = fs::absolute(file, ec);
    hostkit::ScratchDir scratch;
    if (!scratch.enter("hostsim-check") || !fs::copy_file(source, "Idlewarden.ini", ec)) {
        std::cerr << "hostsim: error: cannot set up a scratch directory for the check (set TMPDIR to a directory "
                     "that you may write to)\n";
        unloadModule(module);
        scratch.leave();
        return 2;
    }
    hostkit::BotReadout state;
    const bool answered = hostkit::readBot(module.talk, state);
    unloadModule(module);
    scratch.leave();
    if (!answered) {
        std::cerr << "hostsim: error: the module did not answer afkstatus, afktime and listexempt as expected\n";
        return 3;
    }

    std::cout << file << " as the module reads it (a bot connected with version 6.6):\n"
              << "  checking: " << (state.checking ? "on" : "off") << "\n"
              << "  time limit: "
              << (state.minutes == 0   ? std::string("not set")
                  : state.minutes == 1 ? std::string("1 minute")
                                       : std::to_string(state.minutes) + " minutes")
              << "\n"
              << "  exempt names: " << state.names.size() << "\n";
    // One name per line, each as written.
    for (const std::string& name : state.names)
        std::cout << "    " << printable(asWritten(name.data(), name.size())) << "\n";
    for (const auto& [line, text] : collected.warnings)
        std::cout << file << ":" << line << ": warning: " << text << "\n";
    if (collected.warnings.empty()) {
        std::cout << "no warnings: the module reads every line as written\n";
        return 0;
    }
    std::cout << collected.warnings.size() << (collected.warnings.size() == 1 ? " warning\n" : " warnings\n");
    return 1;
}

}  // namespace hostsim
