/*
 * Explains a settings file in two ways and checks that they agree. The core library's settings
 * check first collects warnings by line. The module is then loaded and a bot connected in a
 * scratch directory that holds a copy of the file, and its state is read back. The state, the
 * rules the file turns on, and the warnings are printed, and the exit status reports the worst
 * outcome. readSettingsLoad and storedExemptName give the same reading for the report page without
 * loading the module.
 */
#include "check_settings.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "exit_codes.h"
#include "host_text.h"
#include "hostkit/bot_readout.h"
#include "hostkit/module_loader.h"
#include "hostkit/scratch_dir.h"
#include "idlewarden/module_facts.h"
#include "idlewarden/protocol.h"
#include "kit/text_string.h"
#include "module_text.h"
#include "platform/platform.h"
#include "settings/settings_check.h"
#include "settings/settings_reading.h"
#include "settings/settings_rules.h"

namespace fs = std::filesystem;

namespace hostsim {

namespace {

using hostkit::LoadedModule;
using hostkit::loadModule;
using hostkit::unloadModule;
using idlewarden::platform::ReadStatus;

// Only called with a status other than Ok; Failed and Ok both fall through to the general text at
// the end.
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

// The context that checkSettingsFile hands back to collect, with warnings kept in the order
// reported, each with its line.
struct Collected {
    std::vector<std::pair<uint32_t, std::string>> warnings;
};

// The warnings name what the module holds: written as UTF-8, as the names
// are, so that a console shows them as written and redirected output is
// UTF-8 throughout.
void collect(void* context, uint32_t line, const char* text) {
    // `context` is the Collected passed alongside collect in checkSettings.
    static_cast<Collected*>(context)->warnings.emplace_back(line, fromModule(text));
}

// The limit reads as "not set" for 0, "1 minute" for 1 and, for example, "5 minutes" for 5.
void showState(const std::string& file, const hostkit::BotReadout& state) {
    std::cout << file << " as the module reads it (a bot connected with version 6.6):\n"
              << "  checking: " << (state.checking ? "on" : "off") << "\n"
              << "  time limit: "
              << (state.minutes == 0   ? std::string("not set")
                  : state.minutes == 1 ? std::string("1 minute")
                                       : std::to_string(state.minutes) + " minutes")
              << "\n"
              << "  exempt names: " << state.names.size() << "\n";
    // One name per line, each as written.
    for (const std::string& name : state.names) std::cout << "    " << printable(fromModule(name)) << "\n";
}

// The operator rules that the file turns on, each with what it does, under
// the module's own rules line. False when the file's reading and the
// module's line disagree (or the file cannot be read again).
bool showRules(const std::string& file, const std::string& moduleLine) {
    using namespace idlewarden;
    // An empty rules line from the module is taken as agreement, and no rules are listed.
    if (moduleLine.empty()) return true;
    String text, line;
    RuleValues rules;
    // The file is read again and its rules described in the core library's words; that line must
    // equal RulesLogHead followed by the module's line exactly.
    if (platform::readFile(file.c_str(), SettingsFileMaxSize, text) != ReadStatus::Ok ||
        !rulesOfSettingsText(text, rules) || !describeRules(rules, line) ||
        std::string(line.c_str()) != RulesLogHead + moduleLine) {
        return false;
    }
    std::cout << "  rules: " << printable(moduleLine) << "\n";
    for (uint32_t i = 0; i < RuleCount; ++i) {
        // A rule whose value is 0 is off and not listed.
        if (rules.value[i] == 0) continue;
        std::cout << "    " << RuleTable[i].key << "=" << rules.value[i] << ": " << RuleTable[i].does << "\n";
    }
    return true;
}

}  // namespace

// Reads with an empty exempt list. The limit is set only when the file has an afk time line whose
// limit is usable, and names come only from lines whose fate is Read.
bool readSettingsLoad(const std::string& path, SettingsLoad& load) {
    idlewarden::String text;
    if (idlewarden::readSettingsText(path.c_str(), text) != ReadStatus::Ok) return false;
    idlewarden::ExemptList none;
    idlewarden::SettingsReading reading;
    if (!reading.make(text, none, idlewarden::SettingsReading::Keep::Settings)) return false;
    load.checkingOn = reading.checkingOn;
    if (reading.afkTime != idlewarden::NoLine && reading.limit.usable) load.minutes = reading.limit.minutes;
    // One buffer is reused for every name; storedName writes the stored form into it.
    char stored[idlewarden::ExemptName::Size];
    for (uint32_t i = 0; i < reading.nameCount; ++i) {
        const idlewarden::ReadLine& line = reading.lines[reading.names[i]];
        if (line.fate != idlewarden::Fate::Read) continue;
        idlewarden::storedName(line.value, stored);
        load.names.emplace_back(stored);
    }
    return true;
}

std::string storedExemptName(const std::string& name) {
    // Cut at the first NUL or at MaxLength, whichever comes first; with no NUL, find gives npos
    // and min picks MaxLength.
    return name.substr(0, std::min<size_t>(name.find('\0'), idlewarden::ExemptName::MaxLength));
}

int checkSettings(const std::string& file, const std::string& modulePath) {
    // The warnings first: a file that cannot be read is not worth a module.
    Collected collected;
    int32_t count = 0;
    const ReadStatus status = idlewarden::checkSettingsFile(file.c_str(), &collect, &collected, count);
    if (status != ReadStatus::Ok) {
        std::cerr << "hostsim: error: cannot read settings file " << file << ": " << readFailure(status) << "\n";
        return ExitScenario;
    }
    // The file was read, but a negative count means the check ran out of memory.
    if (count < 0) {
        std::cerr << "hostsim: error: out of memory while checking " << file << "\n";
        return ExitScenario;
    }

    LoadedModule module;
    std::string loadError;
    if (!loadModule(modulePath, module, loadError)) {
        std::cerr << "hostsim: error: " << loadError << "\n";
        return ExitModule;
    }
    std::error_code ec;
    // Taken before the scratch directory is entered, so a relative FILE still names the same file
    // when the copy is made under the bare settings file name there.
    const fs::path source = fs::absolute(file, ec);
    hostkit::ScratchDir scratch;
    if (!scratch.enter("hostsim-check") || !fs::copy_file(source, idlewarden::SettingsFileName, ec)) {
        std::cerr << "hostsim: error: cannot set up a scratch directory for the check (set TMPDIR to a directory "
                     "that you may write to)\n";
        // On failure the module is unloaded and the scratch directory left, as on the path that
        // succeeds.
        unloadModule(module);
        scratch.leave();
        return ExitScenario;
    }
    hostkit::BotReadout state;
    const bool answered = hostkit::readBot(module.talk, state);
    // Both are undone before any output, whether or not the bot answered.
    unloadModule(module);
    scratch.leave();
    if (!answered) {
        std::cerr << "hostsim: error: the module did not answer afkstatus, afktime and listexempt as expected\n";
        return ExitModule;
    }

    showState(file, state);
    // Compared only after the state is printed, so a mismatch still shows what the bot holds.
    if (!showRules(file, state.rules)) {
        std::cerr << "hostsim: error: the module's rules line differs from the file's reading: " << state.rules << "\n";
        return 3;
    }
    for (const auto& [line, text] : collected.warnings)
        std::cout << file << ":" << line << ": warning: " << text << "\n";
    if (collected.warnings.empty()) {
        std::cout << "no warnings: the module reads every line as written\n";
        return ExitOk;
    }
    // One warning reads "1 warning", more read "N warnings".
    std::cout << collected.warnings.size() << (collected.warnings.size() == 1 ? " warning\n" : " warnings\n");
    return ExitWarnings;
}

}  // namespace hostsim
