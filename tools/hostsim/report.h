// hostsim --report PAGE: a picture of the session as one self-contained
// HTML page (inline SVG and CSS, nothing loaded from anywhere, readable with
// scripting off and in print).
//
// The report is an observer of the host: SimHost calls it at the two places
// where the transcript's lines come from, with what it sends the module
// (`delivered`, before the `talk` call; `returned`, after it) and with each
// line the module sends back (`sent`, with the very line that the
// transcript prints). It never calls `talk` and changes nothing the host
// does, so a run with a report has the same transcript and exit code as one
// without.
//
// Memory follows the players and the pixel columns of the time axis, not
// the events: shots, time in a ship and marks are kept per column of each
// lane (a column takes twice the time whenever the session outgrows them),
// and the rows of the tables go to a scratch file as they come.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "idlewarden/protocol.h"

namespace hostsim {

struct Bot;
struct Player;
struct Outgoing;
struct Recording;  // report.cpp

// What the top of the page names.
struct ReportHeading {
    std::string module;    // the module file
    std::string scenario;  // the scenario or trace, or <stdin>
};

// How the run ended, for the top of the page.
struct ReportEnding {
    uint64_t durationMs = 0;  // scenario time at the end
    int exitCode = 0;
};

struct Report {
    // Opens PAGE for writing (truncating it). False, with `error` saying
    // why, when it cannot be written; nothing is recorded then.
    bool open(const std::filesystem::path& page, ReportHeading heading, std::string& error);
    Report();
    ~Report();
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // The host sends `event` to bot `bot` at scenario time `atMs`. `player`
    // is the host's player whose record the event carries (null when none);
    // `command` the typed line of a CommandIssued or HelpRequested
    // ("!word params", "?help topic"); `settingsFile` the file the module
    // reads at a Connect. Never throws for what the module does.
    void delivered(const Bot& bot, const BotEvent& event, const Player* player, const std::string& command,
                   uint64_t atMs, const std::filesystem::path& settingsFile);
    // The module's answer to the last delivered event is complete.
    void returned(uint64_t atMs);
    // The module sent `out`; `line` is the transcript's text of it.
    void sent(const Outgoing& out, const std::string& line, uint64_t atMs);
    // An expectation failed at `line` of `source`; only the first is kept.
    void failed(const std::string& source, int line, const std::string& expected, const std::string& actual,
                uint64_t atMs);
    // Writes the whole page. False, with `error`, when it could not be written.
    bool write(const ReportEnding& ending, std::string& error);

   private:
    std::unique_ptr<Recording> state;
};

}  // namespace hostsim
