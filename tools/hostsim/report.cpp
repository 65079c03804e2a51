// The report's recording: the events of the session, as the host sends
// them and as the module answers, kept per lane and per column of the time
// axis; the table rows go to scratch files as they come.
#include "report.h"

#include <algorithm>
#include <cstring>

#include "check_settings.h"
#include "host_text.h"
#include "idlewarden/status_replies.h"
#include "module_text.h"
#include "report_recording.h"
#include "sim_host.h"

namespace hostsim {

namespace fs = std::filesystem;

// ---- rows and text ----

Rows::Rows() : file(std::tmpfile()) {}

Rows::~Rows() {
    if (file != nullptr) (void)std::fclose(file);
}

// Each row goes to the scratch file; when tmpfile gave none or a write comes up short, the row is
// kept in memory instead. count rises either way, and callers use it for the rows' ids and the
// marks' row numbers.
void Rows::add(const std::string& row) {
    ++count;
    if (file != nullptr && std::fwrite(row.data(), 1, row.size(), file) == row.size()) return;
    memory += row;
}

// Reads the scratch file from its start, then appends the rows held in memory.
void Rows::copyTo(std::ostream& out) {
    if (file != nullptr) {
        std::rewind(file);
        char buffer[1 << 16];
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) out.write(buffer, std::streamsize(n));
    }
    out << memory;
}

// Escapes the five characters that matter in HTML text and in quoted attributes, so "a<b" becomes
// "a&lt;b"; every other byte passes unchanged.
std::string html(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

namespace {

bool startsWith(const std::string& text, const char* head) { return text.compare(0, std::strlen(head), head) == 0; }

// A name as the exemption list compares it: letters lowered.
std::string comparedName(const std::string& name) {
    std::string s = name;
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return s;
}

// Wraps each text in a cell as given; callers escape with html where a text is not already markup.
std::string cells(std::initializer_list<std::string> texts) {
    std::string row;
    for (const std::string& t : texts) row += "<td>" + t + "</td>";
    return row;
}

// ---- columns ----

void mergeMarks(std::vector<Mark>& marks) {
    // Used when the columns double in width: each mark's column is halved and, among the marks
    // already merged into that new column, one of the same kind absorbs its count. Warned marks in
    // columns 4 and 5, say, become one Warned mark in column 2 with their counts summed, keeping
    // the first one's time, row and text.
    std::vector<Mark> merged;
    for (Mark& m : marks) {
        m.column /= 2;
        // Searches back from the end only through the marks of the current new column, stopping at
        // one of another column or at one of the same kind.
        auto same = std::find_if(merged.rbegin(), merged.rend(),
                                 [&](const Mark& o) { return o.column != m.column || o.kind == m.kind; });
        if (same != merged.rend() && same->column == m.column && same->kind == m.kind) {
            same->count += m.count;
        } else {
            merged.push_back(std::move(m));
        }
    }
    marks = std::move(merged);
}

template <typename T, typename Join>
void halve(std::vector<T>& columns, Join join) {
    // Column i takes the join of columns 2i and 2i+1, and the upper half is then zeroed; shot
    // counts [1,2,3,0] become [3,3,0,0]. Writing in place works since 2i is never below i.
    for (size_t i = 0; i < columns.size() / 2; ++i) columns[i] = join(columns[2 * i], columns[2 * i + 1]);
    std::fill(columns.begin() + static_cast<std::ptrdiff_t>(columns.size() / 2), columns.end(), T{});
}

void widen(Lane& lane) {
    halve(lane.shots, [](uint32_t a, uint32_t b) { return a + b; });
    // Bits are OR'd, so a wider column shows a state if either half had it.
    halve(lane.state, [](uint8_t a, uint8_t b) { return static_cast<uint8_t>(a | b); });
    mergeMarks(lane.marks);
}

void newLane(Lane& lane, std::string name, uint16_t ident) {
    lane.name = std::move(name);
    lane.ident = ident;
    lane.shots.assign(AxisColumns, 0);
    lane.state.assign(AxisColumns, 0);
}

// Looks back only through the trailing marks in the same column; one of the same kind there has
// its count raised instead of getting a new mark, keeping its first time, row and text.
void addMark(Recording& r, Lane& lane, MarkKind kind, uint64_t atMs, uint64_t row, const std::string& text) {
    const uint32_t column = columnOf(r, atMs);
    for (auto m = lane.marks.rbegin(); m != lane.marks.rend() && m->column == column; ++m) {
        if (m->kind == kind) {
            ++m->count;
            return;
        }
    }
    lane.marks.push_back({atMs, column, 1, row, kind, text});
}

}  // namespace

// Doubles the column width until atMs falls on the axis, halving every column array and merging
// the marks with each doubling. An atMs 2.5 times the axis's present span needs two doublings
// (1.25, then 0.625). Callers run this before columnOf for a new time.
void reach(Recording& r, uint64_t atMs) {
    while (atMs / r.columnMs >= AxisColumns) {
        r.columnMs *= 2;
        for (BotLanes& b : r.bots) {
            halve(b.sweeps, [](uint32_t x, uint32_t y) { return x + y; });
            for (Lane& lane : b.lanes) widen(lane);
            widen(b.operators);
        }
    }
}

uint32_t columnOf(const Recording& r, uint64_t atMs) { return static_cast<uint32_t>(atMs / r.columnMs); }

// Sets bit in every column from fromMs to toMs, both included, clipped at the axis's end.
void paint(const Recording& r, Lane& lane, uint64_t fromMs, uint64_t toMs, uint8_t bit) {
    for (uint32_t c = columnOf(r, fromMs); c <= columnOf(r, toMs) && c < AxisColumns; ++c) lane.state[c] |= bit;
}

// ---- lanes ----

namespace {

// A bot seen for the first time gets its operators' lane, with ident 0, and a zeroed sweep count
// per column.
BotLanes& botLanes(Recording& r, uintptr_t handle) {
    for (BotLanes& b : r.bots) {
        if (b.handle == handle) return b;
    }
    r.bots.emplace_back();
    r.bots.back().handle = handle;
    newLane(r.bots.back().operators, "operators' commands", 0);
    r.bots.back().sweeps.assign(AxisColumns, 0);
    return r.bots.back();
}

void setExempt(const Recording& r, Lane& lane, bool exempt, uint64_t atMs) {
    // A span is painted only when it ends; an exempt span still open here is left unpainted.
    if (lane.exempt && !exempt) paint(r, lane, lane.exemptSince, atMs, Exempt);
    if (!lane.exempt && exempt) lane.exemptSince = atMs;
    lane.everExempt = lane.everExempt || exempt;
    lane.exempt = exempt;
}

// Reruns after every change to exemptNames and for every new lane, comparing lowered names.
void refreshExempt(const Recording& r, BotLanes& b, uint64_t atMs) {
    for (Lane& lane : b.lanes) {
        const bool listed = b.exemptNames.count(comparedName(lane.name)) > 0;
        setExempt(r, lane, listed, atMs);
    }
}

// Lanes are keyed by printable name, so a player who leaves and comes back keeps one lane, its
// ident updated to the latest.
Lane& laneOf(Recording& r, BotLanes& b, const Player& p, uint64_t atMs) {
    const std::string name = printable(p.name);
    auto [it, made] = b.byName.emplace(name, b.lanes.size());
    if (made) {
        b.lanes.emplace_back();
        newLane(b.lanes.back(), name, p.ident);
        // Refreshes the exemption at once, so a name already on the list is exempt from the lane's
        // start.
        refreshExempt(r, b, atMs);
    }
    Lane& lane = b.lanes[it->second];
    lane.ident = p.ident;
    return lane;
}

// The lane of the player with `ident` on the bot, the present one first.
Lane* laneByIdent(BotLanes& b, uint16_t ident) {
    Lane* found = nullptr;
    for (Lane& lane : b.lanes) {
        // A present lane, once found, is kept; until then each later lane replaces the earlier, so
        // with none present the last one listed is returned.
        if (lane.ident == ident && (found == nullptr || !found->present)) found = &lane;
    }
    return found;
}

Lane* laneByName(BotLanes& b, const std::string& name) {
    auto it = b.byName.find(name);
    return it == b.byName.end() ? nullptr : &b.lanes[it->second];
}

void setPlace(const Recording& r, Lane& lane, bool present, bool inShip, uint64_t atMs) {
    // Each ending of being present or in a ship paints that span; time in a ship also adds to
    // shipMs. A PlayerLeft passes false for both, closing both spans.
    if (lane.present && !present) paint(r, lane, lane.presentSince, atMs, Present);
    if (!lane.present && present) lane.presentSince = atMs;
    if (lane.inShip && !inShip) {
        paint(r, lane, lane.shipSince, atMs, InShip);
        lane.shipMs += atMs - lane.shipSince;
    }
    if (!lane.inShip && inShip) lane.shipSince = atMs;
    lane.present = present;
    lane.inShip = inShip;
}

void rosterRow(Recording& r, const BotLanes& b, Lane& lane, uint64_t atMs, const std::string& what, MarkKind* kind) {
    // The row's id is "r" plus the count before the add, and the mark gets count - 1 after it, the
    // same number, which ties the mark to its row.
    r.roster.add("<tr id=\"r" + std::to_string(r.roster.count) + "\">" +
                 cells({clockText(atMs), std::to_string(b.handle), html(lane.name), html(what)}) + "</tr>\n");
    if (kind != nullptr) addMark(r, lane, *kind, atMs, r.roster.count - 1, lane.name + " " + what);
}

// Everyone on the host's roster has a lane and is present: the module can
// read the roster at any event, so a player put there without an event
// (before the Connect, say) is on it all the same.
void rosterSeen(Recording& r, BotLanes& b, const Bot& bot, uint64_t atMs) {
    for (const Player* p : bot.roster) {
        Lane& lane = laneOf(r, b, *p, atMs);
        if (!lane.present) rosterRow(r, b, lane, atMs, "on the roster", nullptr);
        setPlace(r, lane, true, p->ship() != SpectatorShip, atMs);
    }
    // Remembers the roster's size; delivered rescans only when the size differs.
    b.rosterSeen = bot.roster.size();
}

// After a RosterReset the roster is exactly the host's list.
void rosterReset(Recording& r, BotLanes& b, const Bot& bot, uint64_t atMs) {
    // Marks everyone listed as present first, then takes out, by printable name, each present lane
    // the host no longer lists.
    rosterSeen(r, b, bot, atMs);
    MarkKind left = MarkKind::Left;
    for (Lane& lane : b.lanes) {
        if (!lane.present) continue;
        const bool listed = std::any_of(bot.roster.begin(), bot.roster.end(),
                                        [&](const Player* p) { return printable(p->name) == lane.name; });
        if (listed) continue;
        setPlace(r, lane, false, false, atMs);
        rosterRow(r, b, lane, atMs, "not on the roster at a RosterReset", &left);
    }
}

}  // namespace

// ---- the settings a Connect reads ----

namespace {

// The settings file as the module's one reading takes it, in words; its
// names join the bot's exempt names (a load adds, never removes).
std::string describeSettings(const fs::path& file, std::set<std::string>& names) {
    // Reads the file as the module would; a file that cannot be read yields only the "nothing
    // loaded" text and adds no names. A load with checking on, 5 minutes and no names reads
    // "checking switched on; time limit 5 min; exempt: none".
    SettingsLoad load;
    if (!readSettingsLoad(file.string(), load)) return "no settings file read: nothing loaded";
    std::string s = load.checkingOn ? "checking switched on" : "checking not switched on";
    s += load.minutes ? "; time limit " + std::to_string(*load.minutes) + " min" : "; time limit left as it was";
    std::string listed;
    for (const std::string& held : load.names) {
        const std::string name = fromModule(held);  // as written, as the lanes' names are
        listed += (listed.empty() ? "" : ", ") + printable(name);
        names.insert(comparedName(name));
    }
    return s + "; exempt: " + (listed.empty() ? "none" : listed);
}

}  // namespace

// ---- the observer ----

Report::Report() = default;
Report::~Report() = default;

// The Recording is made first; when the page cannot be opened it is dropped again, and every other
// method then returns at its !state check, recording nothing.
bool Report::open(const fs::path& page, ReportHeading heading, std::string& error) {
    state = std::make_unique<Recording>();
    state->pagePath = page;
    state->page.open(page, std::ios::binary | std::ios::trunc);
    if (!state->page) {
        error = "cannot write the report page " + page.string();
        state.reset();
        return false;
    }
    state->heading = std::move(heading);
    return true;
}

void Report::delivered(const Bot& bot, const BotEvent& event, const Player* player, const std::string& command,
                       uint64_t atMs, const fs::path& settingsFile) {
    if (!state) return;
    Recording& r = *state;
    // Fits the axis to atMs before any column is taken for it.
    reach(r, atMs);
    BotLanes& b = botLanes(r, bot.handle);
    // The talk fields set here describe the module's present talk; sent and returned read them
    // until returned clears them.
    r.talkBot = &b;
    r.talkCode = event.code;
    r.talkAtMs = atMs;
    r.talkCommand = command;
    r.talkPlayer = player != nullptr ? &laneOf(r, b, *player, atMs) : nullptr;
    Lane* lane = r.talkPlayer;
    const bool aboutPlayer = event.code == PlayerArrived || event.code == PlayerLeft || event.code == ShipChanged ||
                             event.code == PlayerSpectated || event.code == WeaponFired;
    if (aboutPlayer && lane == nullptr) return;  // a raw event without a player of the host's
    MarkKind arrived = MarkKind::Arrived, left = MarkKind::Left;
    switch (event.code) {
        case Connect:
            // Index of this bot's Connect row, which logged fills with the module's answer and
            // rules.
            b.connect = r.connects.size();
            r.connects.push_back({atMs,
                                  bot.handle,
                                  versionText(event.p[0] & 0xFFFFFFFFu),
                                  describeSettings(settingsFile, b.exemptNames),
                                  {},
                                  {}});
            // After describeSettings has added the file's names, the lanes are checked against the
            // list again.
            refreshExempt(r, b, atMs);
            break;
        case RosterReset: rosterReset(r, b, bot, atMs); break;
        case PlayerArrived:
            setPlace(r, *lane, true, player->ship() != SpectatorShip, atMs);
            rosterRow(r, b, *lane, atMs, "arrived", &arrived);
            break;
        case PlayerLeft:
            setPlace(r, *lane, false, false, atMs);
            rosterRow(r, b, *lane, atMs, "left", &left);
            break;
        case ShipChanged:
        case PlayerSpectated:
            setPlace(r, *lane, true, player->ship() != SpectatorShip, atMs);
            rosterRow(r, b, *lane, atMs,
                      player->ship() == SpectatorShip ? "spectating" : "in ship " + std::to_string(player->ship()),
                      nullptr);
            break;
        case WeaponFired:
            // reach has already fitted the axis to atMs, so the column lies within it.
            ++lane->shots[columnOf(r, atMs)];
            ++lane->shotCount;
            lane->lastShotMs = atMs;
            break;
        default: break;
    }
    // Catches roster changes made without an event of their own.
    if (bot.roster.size() != b.rosterSeen) rosterSeen(r, b, bot, atMs);
}

namespace {

PendingSpectate* pendingFor(Recording& r, uint16_t ident) {
    for (PendingSpectate& p : r.specs) {
        if (p.ident == ident) return &p;
    }
    return nullptr;
}

void warningRow(Recording& r, Lane& lane, MarkKind kind, uint64_t atMs, const std::string& what,
                const std::string& text) {
    // The id number and the mark's row are the same, as in rosterRow; what is inserted as markup,
    // unescaped. r.talkBot must be set, which sent checks before any path reaches here.
    r.warnings.add("<tr id=\"w" + std::to_string(r.warnings.count) + "\">" +
                   cells({clockText(atMs), std::to_string(r.talkBot->handle), html(lane.name), what, html(text)}) +
                   "</tr>\n");
    addMark(r, lane, kind, atMs, r.warnings.count - 1, lane.name + ": " + text);
}

// The name in "Idlewarden: HEAD NAME after ...": the log shows it as the
// transcript does.
Lane* loggedLane(Recording& r, const std::string& text, const char* head) {
    // Takes the text after the head's length up to the last " after ", so "Idlewarden: would warn
    // Ann after ..." gives "Ann"; nothing when there is no " after " past the head.
    const size_t from = std::strlen(head);
    const size_t to = text.rfind(" after ");
    if (to == std::string::npos || to < from) return nullptr;
    return laneByName(*r.talkBot, text.substr(from, to - from));
}

// The dry run's lines, as the module words them.
struct DryRunLine {
    const char* head;
    MarkKind kind;
    const char* what;
};
const DryRunLine DryRunLines[] = {
    {"Idlewarden: would warn ", MarkKind::WouldWarn, "would warn (dry run)"},
    {"Idlewarden: would spectate ", MarkKind::WouldSpectate, "would spectate (dry run)"},
};

void logged(Recording& r, const std::string& text, uint64_t atMs) {
    // During a Connect every log line joins the Connect row's answer, split by " / "; the rules
    // line is also kept without its head.
    if (r.talkCode == Connect && r.talkBot->connect) {
        ConnectRow& c = r.connects[*r.talkBot->connect];
        if (startsWith(text, idlewarden::RulesLogHead)) c.rules = text.substr(std::strlen(idlewarden::RulesLogHead));
        c.answer += (c.answer.empty() ? "" : " / ") + text;
    }
    // The first head that yields a known lane counts the line once and ends the handling.
    for (const DryRunLine& line : DryRunLines) {
        if (Lane* lane = loggedLane(r, text, line.head)) {
            warningRow(r, *lane, line.kind, atMs, line.what, text);
            ++r.dryRunCount;
            return;
        }
    }
    // A spectating's log line joins the explanation in its row.
    if (Lane* lane = loggedLane(r, text, "Idlewarden: spectated ")) {
        // Appended to every pending spectate of that lane.
        for (PendingSpectate& p : r.specs) {
            if (p.lane == lane) p.text += (p.text.empty() ? "" : " / ") + text;
        }
    }
}

// The cases are tried in order. "*spec" opens one pending spectate per ident; the next private
// line to that ident becomes its explanation; a "You will be spectated in" line is a warning;
// anything else sent to the commanding player is a reply to the command.
void chatted(Recording& r, uint16_t ident, const std::string& text, uint64_t atMs) {
    Lane* lane = laneByIdent(*r.talkBot, ident);
    PendingSpectate* spec = pendingFor(r, ident);
    if (text == "*spec") {
        if (spec == nullptr && lane != nullptr) r.specs.push_back({lane, ident, {}});
    } else if (spec != nullptr && spec->text.empty()) {
        spec->text = text;
    } else if (lane != nullptr && startsWith(text, "You will be spectated in ")) {
        warningRow(r, *lane, MarkKind::Warned, atMs, "warned", text);
        ++lane->warnedCount;
        ++r.warningCount;
    } else if (r.talkPlayer != nullptr && lane == r.talkPlayer && !r.talkCommand.empty()) {
        r.replies.push_back(text);
        if (text == "Idlewarden: Save Complete") ++r.saveCount;
    }
}

}  // namespace

// Every outgoing message gets a message row and counts toward answers, whatever its bot; only the
// talking bot's messages are read further. After returned, talkBot is null, so a message then gets
// its row alone.
void Report::sent(const Outgoing& out, const std::string& line, uint64_t atMs) {
    if (!state) return;
    Recording& r = *state;
    r.messages.add("<tr id=\"m" + std::to_string(r.messages.count) + "\">" + cells({clockText(atMs), html(line)}) +
                   "</tr>\n");
    ++r.answers;
    if (r.talkBot == nullptr || out.handle != r.talkBot->handle) return;
    // As written, as the typed line and the names are.
    const std::string text = fromModule(out.text);
    if (out.code == HostLog) logged(r, printable(text), atMs);
    // The target ident in p[2] must fit 16 bits.
    if (out.code == SendChat && out.p[0] == PrivateChat && out.p[2] <= 0xFFFF) {
        chatted(r, static_cast<uint16_t>(out.p[2]), text, atMs);
    }
}

namespace {

// Replies that change the exemption list, as the module words them.
void exemptionReplies(Recording& r, BotLanes& b) {
    // Splits the command at its first blank, so "!addexempt Ann" with the reply "Ann Added
    // Successfully!" adds storedExemptName("Ann"), lowered; a matching delete reply erases it.
    const size_t blank = r.talkCommand.find(' ');
    const std::string word = r.talkCommand.substr(0, blank);
    const std::string name = blank == std::string::npos ? "" : r.talkCommand.substr(blank + 1);
    for (const std::string& reply : r.replies) {
        const std::string stored = comparedName(storedExemptName(name));
        if (word == "!addexempt" && reply == name + " Added Successfully!") b.exemptNames.insert(stored);
        if (word == "!delexempt" && reply == name + " Deleted Successfully!") b.exemptNames.erase(stored);
    }
    refreshExempt(r, b, r.talkAtMs);
}

void commandDone(Recording& r) {
    BotLanes& b = *r.talkBot;
    std::string replies;
    for (const std::string& reply : r.replies) replies += (replies.empty() ? "" : "<br>") + html(printable(reply));
    const std::string who = r.talkPlayer != nullptr ? r.talkPlayer->name : "(no player)";
    r.commands.add("<tr id=\"c" + std::to_string(r.commands.count) + "\">" +
                   cells({clockText(r.talkAtMs), std::to_string(b.handle), html(who), html(printable(r.talkCommand)),
                          replies.empty() ? "<i>no reply</i>" : replies}) +
                   "</tr>\n");
    const std::string first = r.replies.empty() ? "no reply" : printable(r.replies.front());
    // The operators' lane gets one mark per command, with the first reply or "no reply".
    addMark(r, b.operators, MarkKind::Command, r.talkAtMs, r.commands.count - 1,
            who + ": " + printable(r.talkCommand) + " → " + first);
    exemptionReplies(r, b);
}

void spectateDone(Recording& r, PendingSpectate& p) {
    // A spectate with no explanation line is shown as "*spec".
    const std::string text = p.text.empty() ? "*spec" : printable(p.text);
    r.spectated.add("<tr id=\"s" + std::to_string(r.spectated.count) + "\">" +
                    cells({clockText(r.talkAtMs), std::to_string(r.talkBot->handle), html(p.lane->name), html(text)}) +
                    "</tr>\n");
    addMark(r, *p.lane, MarkKind::Spectated, r.talkAtMs, r.spectated.count - 1, p.lane->name + ": " + text);
    ++p.lane->spectatedCount;
    ++r.spectateCount;
}

}  // namespace

// Closes the talk that delivered opened: pending spectates become rows, a Tick that sent anything
// counts as one sweep in its column, a command gets its row, and the talk fields are reset.
// Returns at once when no talk is open.
void Report::returned(uint64_t atMs) {
    if (!state || state->talkBot == nullptr) return;
    Recording& r = *state;
    for (PendingSpectate& p : r.specs) spectateDone(r, p);
    if (r.talkCode == Tick && r.answers > 0) {
        ++r.talkBot->sweeps[columnOf(r, atMs)];
        r.sweepRows.add("<tr>" +
                        cells({clockText(atMs), std::to_string(r.talkBot->handle), std::to_string(r.answers)}) +
                        "</tr>\n");
    }
    if (!r.talkCommand.empty()) commandDone(r);
    r.specs.clear();
    r.replies.clear();
    r.talkCommand.clear();
    r.answers = 0;
    r.talkBot = nullptr;
    r.talkPlayer = nullptr;
}

void Report::failed(const std::string& source, int line, const std::string& expected, const std::string& actual,
                    uint64_t atMs) {
    if (!state || state->failure) return;
    // Only the first failure is kept; later ones are ignored.
    state->failure = Failure{source, expected, actual, line, atMs};
}

// Report::write: report_page.cpp.

}  // namespace hostsim
