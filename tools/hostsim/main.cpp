// hostsim: a host of our own that loads the built module and plays a
// scenario against it (docs/hostsim.md). With no scenario file it reads
// scenario lines from standard input, one at a time.
//
// Exit codes: 0 every expectation held; 1 to 5 as exit_codes.h says; 130 /
// 143 interrupted (Ctrl-C / a termination request).
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "anonymize.h"
#include "check_settings.h"
#include "exit_codes.h"
#include "hostkit/module_loader.h"
#include "hostkit/scratch_dir.h"
#include "hostkit/virtual_clock.h"
#include "idlewarden/module_facts.h"
#include "options.h"
#include "package_layout.h"
#include "report.h"
#include "scenario.h"
#include "scenario_stream.h"
#include "sim_host.h"
#include "terminal.h"
#include "work_paths.h"

namespace fs = std::filesystem;
using namespace hostsim;

namespace {

constexpr int Continue = -1;  // no exit code yet: go on

const char* const SettingsFile = idlewarden::SettingsFileName;

// The operator ended the interactive session (quit, exit or the end of
// input): the errors on the way were shown as they came, and a window of
// its own may close.
bool endedByOperator = false;

int fail(const std::string& message, int code = ExitScenario) {
    std::cout.flush();
    std::cerr << "hostsim: error: " << message << "\n";
    return code;
}

// The module file: --module, or the one that package_layout.h finds.
fs::path modulePathOf(const Args& args, const char* self) {
    const fs::path path = args.module.empty() ? defaultModulePath(self) : fs::path(args.module);
    return fs::absolute(path).lexically_normal();
}

// The whole of FILE; false with `why` saying what is wrong with it.
bool readWhole(const fs::path& path, std::string& content, std::string& why) {
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (!fs::exists(status)) {
        why = "no such file";
    } else if (!fs::is_regular_file(status)) {
        why = "it is a directory or a device, not a file";
    } else {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        content = s.str();
        if (in && !in.bad()) return true;
        why = "the system refused to read it";
    }
    return false;
}

void reportError(const std::string& source, const ScenarioError& e) {
    std::cout.flush();
    std::cerr << source << ":" << e.line << ":" << e.column << ": error: " << e.what() << "\n";
}

// Memory ran out: said plainly, and never taken for a missing module.
int outOfMemory(const std::string& where) {
    std::cout.flush();
    std::cerr << where
              << ": error: out of memory; hostsim stopped (it holds one statement at a time: "
                 "close other programs, or split the longest statement)\n";
    return ExitOutOfMemory;
}

// The whole scenario file parsed once, statement by statement, with its
// paths checked, before anything runs; nothing is kept.
int checkScenario(const std::string& file) {
    ScenarioStream stream;
    std::string why;
    if (!stream.open(file, why)) return fail(why);
    ScenarioPathCheck paths;
    try {
        while (auto st = stream.next()) paths.check(*st);
    } catch (const ScenarioError& e) {
        reportError(file, e);
        return ExitScenario;
    } catch (const std::bad_alloc&) {
        return outOfMemory(file + ":" + std::to_string(stream.line));
    }
    return Continue;
}

int openModule(const fs::path& path, LoadedModule& module, const Args& args, const char* self) {
    std::string error;
    if (!fs::exists(path) && args.module.empty()) return fail(noDefaultModuleMessage(self), ExitModule);
    if (!fs::exists(path)) {
        return fail("module file " + path.string() + " does not exist (build it, or give --module PATH)", ExitModule);
    }
    if (!loadModule(path.string(), module, error)) return fail(error, ExitModule);
    return Continue;
}

// The work directory: a fresh one in the system's temporary directory, or
// --workdir. It becomes the current directory, seeded with the settings.
int enterWorkDir(const Args& args, const std::string& settings, fs::path& workDir) {
    std::error_code ec;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string hint = std::string("; set TMPDIR") +
                             (tmpdir != nullptr ? " (now \"" + std::string(tmpdir) + "\")" : std::string()) +
                             " to an existing absolute directory that you may write to, or give --workdir DIR";
    if (args.workdir.empty()) {
        const fs::path root = fs::temp_directory_path(ec);
        if (ec || root.empty() || !root.is_absolute() || !fs::is_directory(root, ec)) {
            return fail(std::string("the temporary directory ") +
                        (tmpdir != nullptr ? "(TMPDIR=\"" + std::string(tmpdir) + "\") " : "") +
                        "is not an existing absolute directory" + hint);
        }
        if (!hostkit::makeScratchDirectory(root, "hostsim", workDir)) {
            return fail("cannot make a work directory in " + root.string() + hint);
        }
    } else {
        workDir = fs::absolute(args.workdir);
        fs::create_directories(workDir, ec);
    }
    if (!ec) workDir = fs::canonical(workDir, ec);
    if (!ec) fs::current_path(workDir, ec);
    if (!ec && !args.settings.empty()) {
        std::ofstream out(workDir / SettingsFile, std::ios::binary | std::ios::trunc);
        out << settings;
        if (!out) ec = std::make_error_code(std::errc::io_error);
    }
    if (ec) return fail("cannot use work directory " + workDir.string() + ": " + ec.message());
    return Continue;
}

// What the end of a run needs: the summary, the module unloaded, and the
// work directory removed or kept.
struct Session {
    SimHost& host;
    LoadedModule& module;
    fs::path startDir, workDir;
    bool temporary = false, keep = false, clean = false;

    // The report page, drawn once the run has ended, whatever its exit
    // code; false when it could not be written.
    bool writeReport(int status) const {
        if (host.report == nullptr) return true;
        std::string error;
        if (host.report->write({host.elapsedMs, status}, error)) return true;
        std::cout.flush();
        std::cerr << "hostsim: error: " << error << "\n";
        return false;
    }

    void finish(bool unload) const {
        const bool removed = temporary && !keep && (host.settingsWritten.empty() || clean);
        host.printSummary(removed);
        if (unload) unloadModule(module);
        std::error_code ec;
        fs::current_path(startDir, ec);
        if (removed) {
            fs::remove_all(workDir, ec);
        } else if (temporary) {
            std::cout << "work directory kept: " << workDir.string() << "\n";
        }
        std::cout.flush();
    }
};

// Runs statements and turns what they throw into the exit code, with the
// report on standard error. Continue when the statement ran.
struct Runner {
    SimHost& host;
    const std::string& source;

    // Plays the scenario file a statement at a time: parsed, run, forgotten.
    // A file that was not checked before (a pipe, which can be read only
    // once) has each statement's paths checked before it runs.
    int play(const std::string& file, bool checked) {
        ScenarioStream stream;
        std::string why;
        if (!stream.open(file, why)) return fail(why);
        ScenarioPathCheck paths;
        int lastLine = 0;
        return guarded([&] {
            while (auto st = stream.next()) {
                if (!checked) paths.check(*st);
                lastLine = st->line;
                host.run(*st);
            }
            host.closeExpectBlock(lastLine);
        });
    }
    template <typename Work>
    int guarded(Work work) {
        try {
            work();
            return Continue;
        } catch (const ScenarioError& e) {
            reportError(source, e);
            return ExitScenario;
        } catch (const ExpectationFailed& e) {
            std::cout.flush();
            std::cerr << source << ":" << e.line << ": " << e.what() << "\n";
            return ExitExpectation;
        } catch (const ReleasedRecordTouched& e) {
            std::cout.flush();
            std::cerr << (e.line > 0 ? source + ":" + std::to_string(e.line) : "hostsim") << ": error: " << e.what()
                      << "\n";
            return ExitReleasedRecord;
        } catch (const Interrupted& e) {
            return e.exitCode;  // reported by the caller, once
        } catch (const std::bad_alloc&) {
            return outOfMemory(host.currentLine > 0 ? source + ":" + std::to_string(host.currentLine) : "hostsim");
        } catch (const std::exception& e) {
            std::cout.flush();
            std::cerr << source << ":" << host.currentLine << ": error: " << e.what() << "\n";
            return ExitScenario;
        }
    }
};

// Standard input, a line at a time. The session goes on after a failed
// line and ends with the exit code of the first one; a released record
// touched or an interrupt ends it at once.
int runInteractive(SimHost& host, bool bare) {
    Runner runner{host, host.options.source};
    const bool prompt = stdinIsTerminal();
    // A typed line that does not fit in memory is std::bad_alloc, not the
    // end of the input.
    std::cin.exceptions(std::ios::badbit);
    int line = 0, failures = 0, status = 0;
    auto more = [&](std::string& next) {
        if (prompt) std::cout << "...> " << std::flush;
        return static_cast<bool>(std::getline(std::cin, next));
    };
    auto runOne = [&](const std::string& text) {
        const int code = runner.guarded([&] {
            if (auto st = parseLine(text, line, more)) host.run(*st);
        });
        if (interruptExitCode() != 0) return false;
        if (code == ExitReleasedRecord || code == ExitOutOfMemory) status = code;
        if (code != Continue && failures++ == 0) status = code;
        return code != ExitReleasedRecord && code != ExitOutOfMemory;
    };
    bool going = true;
    if (!bare) {
        std::cout << "hostsim: interactive; bot 1 connects with version 6.6. Type scenario lines\n"
                     "hostsim: (help lists them); !command and ?help lines are typed by Operator\n"
                     "hostsim: (ident 1000, access 12). End with quit or "
                  << endOfInputKeys() << ".\n";
        // What the connect sends is shown, not checked: the first expect
        // looks at what comes after it.
        going = runOne("connect 6.6") && runOne("ignore");
    }
    for (std::string text; going && interruptExitCode() == 0;) {
        if (prompt) std::cout << "hostsim> " << std::flush;
        if (!std::getline(std::cin, text)) break;
        if (++line == 1 && runner.guarded([&] { startOfScenario(text); }) != Continue) return ExitScenario;
        const size_t first = text.find_first_not_of(" \t");
        const size_t last = text.find_last_not_of(" \t\r");
        const std::string word = first == std::string::npos ? "" : text.substr(first, last - first + 1);
        if (word == "quit" || word == "exit") break;
        if (word == "help") {
            std::cout << statementSummary() << std::flush;
            continue;
        }
        going = runOne(text);
    }
    if (status == ExitReleasedRecord || status == ExitOutOfMemory) return status;
    if (const int code = interruptExitCode()) return code;
    endedByOperator = true;
    if (prompt) std::cout << "\n";
    if (runner.guarded([&] { host.closeExpectBlock(line); }) != Continue && failures++ == 0) status = ExitExpectation;
    if (failures > 0) {
        std::cout.flush();
        std::cerr << "hostsim: " << failures << (failures == 1 ? " line" : " lines") << " failed\n";
    }
    return status;
}

HostOptions hostOptions(const Args& args, const fs::path& scenarioDir, const fs::path& workDir) {
    const char* noColour = std::getenv("NO_COLOR");
    HostOptions options;
    options.colour =
        args.colour >= 0 ? args.colour == 1 : stdoutIsTerminal() && (noColour == nullptr || noColour[0] == '\0');
    options.quiet = args.quiet;
    options.strictRecords = args.strictRecords;
    options.progress = stderrIsTerminal();
    options.source = args.scenario.empty() ? "<stdin>" : args.scenario;
    options.interactive = args.scenario.empty();
    options.scenarioDir = scenarioDir;
    options.workDir = workDir;
    return options;
}

// The banner: the module, the work directory and where its settings file
// comes from, when it has one before anything runs.
void printBanner(const Args& args, const fs::path& modulePath, const fs::path& workDir, bool hadSettings) {
    std::cout << "hostsim: module " << modulePath.string() << "\nhostsim: work directory " << workDir.string() << "\n";
    if (!args.settings.empty()) {
        std::cout << "hostsim: settings file seeded from " << args.settings << "\n";
    } else if (hadSettings) {
        std::cout << "hostsim: the work directory already holds " << SettingsFile
                  << " (from an earlier run?); the module reads it at its Connect\n";
    }
}

// Plays the scenario file, or the lines typed on standard input.
int playInput(SimHost& host, const Args& args, const fs::path& startDir, bool checked) {
    if (!args.scenario.empty()) {
        // The work directory is the current directory now: the file is
        // opened by the path it had at the start.
        return Runner{host, args.scenario}.play((startDir / args.scenario).string(), checked);
    }
    // A typed line that does not fit in memory ends the session as every
    // run ends, with the summary.
    try {
        return runInteractive(host, args.bare);
    } catch (const std::bad_alloc&) {
        return outOfMemory("<stdin>");
    }
}

// A whole run: everything the command line names is read and checked
// before the work directory becomes the current directory.
int runSession(const Args& args, const char* self) {
    std::error_code here;
    const fs::path startDir = fs::current_path(here);
    if (here)
        return fail("cannot read the current directory (" + here.message() + "); start hostsim in one that exists");
    // A scenario file is checked whole before anything runs; a pipe, which
    // cannot be read twice, as it plays.
    std::error_code kind;
    const bool checked = !args.scenario.empty() && !fs::is_fifo(args.scenario, kind) &&
                         !fs::is_character_file(args.scenario, kind) && !fs::is_socket(args.scenario, kind);
    if (checked) {
        if (const int code = checkScenario(args.scenario); code != Continue) return code;
    }
    std::string settings, why;
    if (!args.settings.empty() && !readWhole(args.settings, settings, why)) {
        return fail("cannot read the settings file " + args.settings + ": " + why);
    }
    const fs::path modulePath = modulePathOf(args, self);
    LoadedModule module;
    if (const int code = openModule(modulePath, module, args, self); code != Continue) return code;
    const fs::path scenarioDir = args.scenario.empty() ? startDir : fs::absolute(args.scenario).parent_path();
    std::error_code ec;
    const bool hadSettings = !args.workdir.empty() && fs::exists(fs::absolute(args.workdir) / SettingsFile, ec);
    Report report;
    if (std::string error;
        !args.report.empty() &&
        !report.open(fs::absolute(args.report),
                     {modulePath.string(), args.scenario.empty() ? "<stdin>" : args.scenario}, error)) {
        unloadModule(module);
        return fail(error);
    }
    fs::path workDir;
    if (const int code = enterWorkDir(args, settings, workDir); code != Continue) {
        unloadModule(module);
        return code;
    }
    virtual_clock::enable(0);
    SimHost host(hostOptions(args, scenarioDir, workDir), module);
    if (!args.report.empty()) host.report = &report;
    const Session session{host, module, startDir, workDir, args.workdir.empty(), args.keep, args.clean};
    printBanner(args, modulePath, workDir, hadSettings);
    int status = playInput(host, args, startDir, checked);
    if (interruptExitCode() != 0 && status == interruptExitCode()) {
        std::cout.flush();
        std::cerr << "hostsim: interrupted\n";
    }
    if (status == Continue) status = 0;
    const bool drawn = session.writeReport(status);
    // The module's state is past saving once it touched a released record:
    // it is not unloaded.
    session.finish(status != ExitReleasedRecord);
    return status == 0 && !drawn ? ExitScenario : status;
}

}  // namespace

static int runHostsim(int argc, char** argv) {
    installInterruptHandler();
    Args args;
    std::string error;
    if (!parseArgs(std::vector<std::string>(argv + 1, argv + argc), args, error)) {
        std::cerr << "hostsim: error: " << error << "\n" << usageText();
        return ExitScenario;
    }
    if (args.help) {
        std::cout << usageText();
        return 0;
    }
    if (args.version) {
        std::cout << "hostsim (Idlewarden) " IDLEWARDEN_VERSION "\n";
        return 0;
    }
    if (!args.checkSettings.empty()) return checkSettings(args.checkSettings, modulePathOf(args, argv[0]).string());
    if (!args.anonymize.empty()) return anonymizeTrace(args.anonymize);
    return runSession(args, argv[0]);
}

// Out of memory anywhere outside a statement (reading the command line, a
// settings file, the scenario's first pass) ends here.
static int runGuarded(int argc, char** argv) {
    try {
        return runHostsim(argc, argv);
    } catch (const std::bad_alloc&) {
        return outOfMemory("hostsim");
    } catch (const std::exception& e) {
        std::cout.flush();
        std::cerr << "hostsim: error: " << e.what() << "\n";
        return ExitScenario;
    }
}

int main(int argc, char** argv) {
    useConsoleForOutput();
    const int status = runGuarded(argc, argv);
    // A hostsim started without arguments may be a double-click: its window
    // stays until the operator has read the error.
    return argc == 1 && !endedByOperator ? holdWindowOnError(status) : status;
}
