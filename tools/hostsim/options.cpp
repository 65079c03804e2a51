/*
 * Turns hostsim's command-line words into Args and builds the --help text, both from the one
 * Options table. parseArgs looks each word up by name or alias, takes a word that matches nothing
 * and does not begin with '-' as the scenario file, and lets the matched entry's apply store its
 * value. The given array records, per slot, which entry has claimed it, so a repeat or a
 * contradiction is refused before apply runs. Once every word is read, consistent checks the
 * combinations that slots cannot express. usageText walks the same table in order, folding an
 * entry without help into the line of the entry before it.
 */
#include "options.h"

#include <algorithm>
#include <iterator>

#include "exit_codes.h"

namespace hostsim {

namespace {

// Options of one slot exclude each other: a second one repeats or
// contradicts the first. Mode: the settings check and the anonymized copy
// of a trace, which run no scenario.
enum Slot { Module, Settings, Workdir, Keeping, Quiet, Colour, Bare, Strict, Report, Mode, Version, Help };

// One row of the table: find matches name and alias, parseArgs uses slot, value and apply, and
// usageText uses name, value and help.
struct Option {
    const char* name;
    const char* alias;  // another spelling, not shown in the usage
    const char* value;  // the name of its value, or null for a switch
    const char* needs;  // what the value is, for the error when it is missing
    const char* help;   // null: shown on the line of the option before it
    Slot slot;
    // Receives the word after the option when value is set, and an empty string for a switch.
    void (*apply)(Args& args, const std::string& value);
};

// Table order is usage order. An entry with null help must follow the entry whose line it joins
// and share its slot, as --no-color follows --color, so giving both is reported as a
// contradiction.
const Option Options[] = {
    {"--module", nullptr, "PATH", "a path",
     "the module file (default: the one beside hostsim, else\nthe one in the folder above, as in the Windows package)",
     Module, [](Args& a, const std::string& v) { a.module = v; }},
    {"--settings", nullptr, "FILE", "a file", "seed the work directory's settings file with FILE", Settings,
     [](Args& a, const std::string& v) { a.settings = v; }},
    {"--workdir", nullptr, "DIR", "a directory", "run in DIR (made if missing, never removed)", Workdir,
     [](Args& a, const std::string& v) { a.workdir = v; }},
    {"--keep", nullptr, nullptr, nullptr, "keep the temporary work directory", Keeping,
     [](Args& a, const std::string&) { a.keep = true; }},
    {"--clean", nullptr, nullptr, nullptr, "remove it even when a settings file was written", Keeping,
     [](Args& a, const std::string&) { a.clean = true; }},
    {"--quiet", "-q", nullptr, nullptr, "show only what the module sends", Quiet,
     [](Args& a, const std::string&) { a.quiet = true; }},
    {"--color", "--colour", nullptr, nullptr, "force colour on or off (default: on a terminal\nunless NO_COLOR is set)",
     Colour, [](Args& a, const std::string&) { a.colour = 1; }},
    {"--no-color", "--no-colour", nullptr, nullptr, nullptr, Colour, [](Args& a, const std::string&) { a.colour = 0; }},
    {"--bare", nullptr, nullptr, nullptr, "interactive mode without the default connect", Bare,
     [](Args& a, const std::string&) { a.bare = true; }},
    {"--strict-records", nullptr, nullptr, nullptr,
     "whether a player record that\nthe host has released becomes inaccessible (default on:\na module that "
     "touches one is stopped with exit code 4)",
     Strict, [](Args& a, const std::string&) { a.strictRecords = true; }},
    {"--no-strict-records", nullptr, nullptr, nullptr, nullptr, Strict,
     [](Args& a, const std::string&) { a.strictRecords = false; }},
    {"--report", nullptr, "PAGE", "a file",
     "also draw the session as one HTML page, PAGE\n(a timeline per bot, with tables)", Report,
     [](Args& a, const std::string& v) { a.report = v; }},
    {"--check-settings", nullptr, "FILE", "a file",
     "explain how the module reads settings file FILE\n(exit 0 clean, 1 warnings, 2 unreadable)", Mode,
     [](Args& a, const std::string& v) { a.checkSettings = v; }},
    {"--anonymize", nullptr, "TRACE", "a trace",
     "write a copy of a trace with every player name\nreplaced, as TRACE's name with -anonymized", Mode,
     [](Args& a, const std::string& v) { a.anonymize = v; }},
    {"--version", nullptr, nullptr, nullptr, "the release of hostsim and the module it comes with", Version,
     [](Args& a, const std::string&) { a.version = true; }},
    {"--help", "-h", nullptr, nullptr, "this text", Help, [](Args& a, const std::string&) { a.help = true; }},
};

const Option* find(const std::string& word) {
    for (const Option& o : Options) {
        if (word == o.name || (o.alias != nullptr && word == o.alias)) return &o;
    }
    return nullptr;
}

// What the options given say together: a scenario file and the check
// exclude each other, and so do the interactive switch and a scenario.
bool consistent(const Args& args, std::string& error) {
    // The clashes are tried in this order, and only the first one found becomes the error.
    if (!args.checkSettings.empty() && !args.scenario.empty()) {
        error = "--check-settings checks one settings file and plays no scenario; remove " + args.scenario;
    } else if (!args.anonymize.empty() && !args.scenario.empty()) {
        error = "--anonymize copies one trace and plays no scenario; remove " + args.scenario;
    } else if (!args.report.empty() && (!args.checkSettings.empty() || !args.anonymize.empty())) {
        // With --report and --anonymize this reads "--report draws a session and --anonymize plays
        // none; give one of them".
        error = std::string("--report draws a session and ") +
                (args.checkSettings.empty() ? "--anonymize plays none" : "--check-settings plays none") +
                "; give one of them";
    } else if (args.bare && !args.scenario.empty()) {
        error = "--bare is for interactive mode; remove it, or the scenario " + args.scenario;
    }
    return error.empty();
}

}  // namespace

bool parseArgs(const std::vector<std::string>& words, Args& args, std::string& error) {
    // Indexed by Slot; the table has 16 entries and Slot has 12 values, so every slot index fits.
    const Option* given[std::size(Options)] = {};
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        const Option* option = find(word);
        // A lone "-" has size 1, so it is taken as the scenario file, not as an unknown option.
        if (option == nullptr && word.size() > 1 && word[0] == '-') {
            error = "unknown option " + word;
            return false;
        }
        if (option == nullptr) {
            if (!args.scenario.empty()) {
                error = "only one scenario file at a time: " + args.scenario + " and " + word;
                return false;
            }
            args.scenario = word;
            continue;
        }
        const Option*& before = given[option->slot];
        if (before != nullptr) {
            // The error names the spelling from the table, not the one typed: "-q -q" gives
            // "--quiet is given twice", and "--keep --clean" gives "--keep and --clean contradict
            // each other; give one of them".
            error = before == option ? std::string(option->name) + " is given twice"
                                     : std::string(before->name) + " and " + option->name +
                                           " contradict each other; give one of them";
            return false;
        }
        before = option;
        if (option->value != nullptr && i + 1 >= words.size()) {
            error = std::string(option->name) + " needs " + option->needs;
            return false;
        }
        // ++i consumes the value word, so it is never looked up as an option; a value that begins
        // with '-' is taken as it stands.
        option->apply(args, option->value != nullptr ? words[++i] : std::string());
    }
    // Checked only after the loop, since the scenario may come before or after the options.
    return consistent(args, error);
}

std::string usageText() {
    std::string text =
        "usage: hostsim [options] [SCENARIO.scn]\n"
        "Plays a scenario against the built module; with no scenario, reads\n"
        "scenario lines from standard input (bot 1 connected with version 6.6;\n"
        "lines beginning with ! or ? are typed by the default operator; help\n"
        "lists the statements).\n\n";
    // The left column's width: a shorter left part is padded to it, a longer one gets three spaces
    // instead.
    constexpr size_t Width = 16;
    for (size_t i = 0; i < std::size(Options); ++i) {
        const Option& o = Options[i];
        std::string left = std::string(o.name) + (o.value != nullptr ? std::string(" ") + o.value : "");
        // Gathers the following help-less entries into this line, giving "--color, --no-color",
        // and moves i past them.
        for (; i + 1 < std::size(Options) && Options[i + 1].help == nullptr; ++i)
            left += std::string(", ") + Options[i + 1].name;
        std::string help = o.help;
        // Each line break in the help gets Width + 2 = 18 spaces after it, the two of the indent
        // plus the left column, so continued lines start under the help's first line; at then
        // skips the break and those spaces.
        for (size_t at = 0; (at = help.find('\n', at)) != std::string::npos; at += Width + 3)
            help.insert(at + 1, Width + 2, ' ');
        text += "  " + left + (left.size() < Width ? std::string(Width - left.size(), ' ') : "   ") + help + "\n";
    }
    static const struct {
        int code;
        const char* meaning;
    } exits[] = {{ExitOk, "every expectation held"},
                 {ExitExpectation, "an expectation failed"},
                 {ExitScenario, "a bad command line, scenario, statement or file"},
                 {ExitModule, "the module file is missing, cannot be loaded or has no talk"},
                 {ExitReleasedRecord, "the module touched a record the host had released"},
                 {ExitOutOfMemory, "out of memory"}};
    text += "\nexit codes:\n";
    for (const auto& e : exits) text += "  " + std::to_string(e.code) + "  " + e.meaning + "\n";
    // The interrupt codes are not in the table and are added as a fixed last line.
    return text + "  130, 143  interrupted (Ctrl-C, a termination request)\n";
}

}  // namespace hostsim
