// The report page: the recording drawn as one HTML file. The timeline of
// each bot is inline SVG; every mark on it links to its row in a table
// below, which says the same in words. Colours come with shapes.
#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "host_text.h"
#include "report_recording.h"

namespace hostsim {

namespace {

constexpr int LabelWidth = 170;  // the lane names
constexpr int AxisWidth = 900;   // the time axis, in CSS pixels
// Each lane is 20 units tall. Inside it the presence line sits at 6–8, the ship bar at 3–11, the
// exempt frame at 1–19, the shot bars at 13–18 and the marks around 7, all measured from the
// lane's own top.
constexpr int LaneHeight = 20;
constexpr int MarkY = 7;  // the middle of the marks in a lane
// The axis strip above the lanes: labels near y 12, grid lines and sweep ticks start at 18, and
// the axis line is drawn at 22.
constexpr int AxisHeight = 26;

// With scripting on, a box that dims the lanes of the other players;
// without it the box stays hidden and nothing is missing.
const char* const Filter =
    R"(<p id="filter" hidden><label>Players whose name holds <input id="who" type="search"></label></p>
<script>
(function () {
  var box = document.getElementById('filter'), who = document.getElementById('who');
  box.hidden = false;
  who.addEventListener('input', function () {
    var text = who.value.toLowerCase();
    document.querySelectorAll('g.lane').forEach(function (lane) {
      lane.classList.toggle('dimmed', text !== '' && lane.dataset.player.toLowerCase().indexOf(text) < 0);
    });
  });
})();
</script>
)";

// In print, the filter box is hidden and link colours are dropped, so the page reads the same on
// paper with or without scripting.
const char* const Style = R"(
body{font:14px/1.4 system-ui,sans-serif;color:#111;background:#fff;margin:1.5em;max-width:1120px}
h1{font-size:1.4em}h2{font-size:1.15em;margin-top:1.6em;break-after:avoid}
table{border-collapse:collapse;margin:.5em 0}td,th{border:1px solid #bbb;padding:2px 6px;text-align:left;vertical-align:top}
th{background:#eee}caption{text-align:left;font-weight:bold}tr:target{background:#ffd}
dl.facts{display:grid;grid-template-columns:max-content auto;gap:2px 12px}dt{font-weight:bold}dd{margin:0}
.failure{border:2px solid #b00;padding:6px 10px;background:#fee}
svg.timeline{width:100%;height:auto;display:block}svg.icon{width:16px;height:14px;vertical-align:middle}svg text{font:11px system-ui,sans-serif;fill:#222}
.band{fill:#f4f4f4}.present{fill:#888}.ship{fill:#9cc3e6}
.exempt{fill:none;stroke:#555;stroke-dasharray:3 2}.d1{fill:#7a7a7a;opacity:.35}.d2{fill:#444;opacity:.6}.d3{fill:#000}
.sweep{stroke:#aaa;stroke-width:1}.axis{stroke:#666}.grid{stroke:#ddd}
.spectated{fill:#c00;stroke:#c00}.wouldspectate{fill:none;stroke:#c00;stroke-width:1.5}
.warned{fill:#e08a00;stroke:#e08a00}.wouldwarn{fill:none;stroke:#e08a00;stroke-width:1.5}
.arrived{fill:#2a8a2a}.left{fill:#777}.command{fill:#6a3d9a}.first-difference{stroke:#b00;stroke-width:2}
.dimmed{opacity:.15}.commands td,.messages td{white-space:pre-wrap}
@media print{body{margin:0;max-width:none}a{color:inherit;text-decoration:none}tr:target{background:none}#filter{display:none}}
)";

// How one kind of mark looks and where its link points. The link target is the row id written as
// `table` followed by the mark's row number.
struct KindStyle {
    const char* cls;
    const char* words;  // in the legend and the hover text
    char table;         // the id prefix of its table's rows
};

// Indexed by MarkKind, so the order must match the enum from Arrived to Command; writeMarks and
// writeLegend both rely on that. WouldSpectate uses 'w' because dry-run spectates are listed in
// the warnings table.
const KindStyle Kinds[] = {
    {"arrived", "arrived (right-pointing triangle)", 'r'},
    {"left", "left (left-pointing triangle)", 'r'},
    {"warned", "warned (filled triangle)", 'w'},
    {"wouldwarn", "would warn, dry run (hollow triangle)", 'w'},
    {"spectated", "spectated (filled diamond)", 's'},
    {"wouldspectate", "would spectate, dry run (hollow diamond)", 'w'},
    {"command", "command with the module's replies (circle)", 'c'},
};

// Coordinates are written with one decimal, e.g. 1062.5, which keeps the SVG short.
std::string number(double v) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The mark's shape around (x, y), y the middle of the lane.
std::string shape(MarkKind kind, double x, int y) {
    // Each shape is drawn around the lane's middle and is about 10 units tall. Command, and the
    // Count sentinel, fall through to the circle below.
    switch (kind) {
        case MarkKind::Arrived: return "<path d=\"M" + number(x - 3) + " " + std::to_string(y - 5) + "l7 5-7 5z\"/>";
        case MarkKind::Left: return "<path d=\"M" + number(x + 3) + " " + std::to_string(y - 5) + "l-7 5 7 5z\"/>";
        case MarkKind::Warned:
        case MarkKind::WouldWarn: return "<path d=\"M" + number(x) + " " + std::to_string(y - 5) + "l5 9h-10z\"/>";
        case MarkKind::Spectated:
        case MarkKind::WouldSpectate:
            return "<path d=\"M" + number(x) + " " + std::to_string(y - 6) + "l6 6-6 6-6-6z\"/>";
        case MarkKind::Command:
        case MarkKind::Count: break;
    }
    return "<circle cx=\"" + number(x) + "\" cy=\"" + std::to_string(y) + "\" r=\"4\"/>";
}

// Where the page's time axis puts things.
struct Axis {
    uint64_t durationMs = 0, columnMs = 1;
    uint32_t used = 1;  // columns that the session fills
    // Horizontal units per column: with 60 columns in use, each column is 900 / 60 = 15 units
    // wide.
    double perColumn() const { return double(AxisWidth) / used; }
    double x(uint32_t column) const { return LabelWidth + column * perColumn(); }
    // Maps a time onto the whole span the used columns cover. Example: used 60 and columnMs 1000
    // give a 60 s span, so 59,500 ms lands at 170 + 59.5 / 60 × 900 = 1062.5.
    double xAt(uint64_t ms) const { return LabelWidth + double(ms) / double(used * columnMs) * AxisWidth; }
};

// A clock label every `step`: the smallest step that gives at most ten.
uint64_t labelStep(uint64_t durationMs) {
    // Clock steps from 10 s up to 30 days. The first one that gives at most ten labels wins. For a
    // 25-minute session (1,500,000 ms), 10 s gives 150 labels, 30 s gives 50, 1 min gives 25 and 2
    // min gives 12, so 5 min (5 labels) is chosen. Anything longer keeps the last step.
    const uint64_t steps[] = {10000,    30000,    60000,     120000,    300000,     600000,
                              900000,   1800000,  3600000,   7200000,   10800000,   21600000,
                              43200000, 86400000, 172800000, 604800000, 1209600000, 2592000000};
    for (uint64_t s : steps) {
        if (durationMs / s <= 10) return s;
    }
    return steps[std::size(steps) - 1];
}

void writeAxis(std::ostream& out, const Axis& axis, const std::vector<uint32_t>& sweeps, int height) {
    // The axis line spans only the time area, to the right of the lane names.
    out << "<g class=\"time-axis\"><line class=\"axis\" x1=\"" << LabelWidth << "\" y1=\"" << AxisHeight - 4
        << "\" x2=\"" << LabelWidth + AxisWidth << "\" y2=\"" << AxisHeight - 4 << "\"/>";
    const uint64_t step = labelStep(axis.durationMs);
    // Labels start at 0 and stop at the last step that is not past the end. Each grid line runs
    // down through all the lanes to the figure's height.
    for (uint64_t t = 0; t <= axis.durationMs; t += step) {
        const std::string x = number(axis.xAt(t));
        out << "<line class=\"grid\" x1=\"" << x << "\" y1=\"" << AxisHeight - 8 << "\" x2=\"" << x << "\" y2=\""
            << height << "\"/><text x=\"" << x << "\" y=\"12\" text-anchor=\"middle\">" << clockText(t) << "</text>";
    }
    std::string d;
    // One short tick at the middle of each column where the module answered a Tick. This expects
    // `sweeps` to have an entry for every used column.
    for (uint32_t c = 0; c < axis.used; ++c) {
        if (sweeps[c] > 0)
            d += "M" + number(axis.x(c) + axis.perColumn() / 2) + " " + std::to_string(AxisHeight - 8) + "v6";
    }
    if (!d.empty()) out << "<path class=\"sweep\" d=\"" << d << "\"><title>sweeps that acted</title></path>";
    out << "</g>\n";
}

// Runs of columns with `bit` set, as rectangles of one path.
std::string runs(const Lane& lane, const Axis& axis, uint8_t bit, int y, int h) {
    std::string d;
    // Finds each maximal run of consecutive columns that have `bit` set and closes it as one
    // rectangle. Adjacent columns therefore merge into a single shape rather than one per column.
    for (uint32_t c = 0; c < axis.used;) {
        if ((lane.state[c] & bit) == 0) {
            ++c;
            continue;
        }
        uint32_t end = c;
        while (end < axis.used && (lane.state[end] & bit) != 0) ++end;
        d += "M" + number(axis.x(c)) + " " + std::to_string(y) + "h" + number((end - c) * axis.perColumn()) + "v" +
             std::to_string(h) + "H" + number(axis.x(c)) + "z";
        c = end;
    }
    return d;
}

// Shots as density: one path per level, a bar per run of columns at that
// level.
void writeShots(std::ostream& out, const Lane& lane, const Axis& axis, uint32_t most) {
    // Ranks a column's shot count against the busiest column of the whole session, giving three
    // levels. Example with most = 9: n = 1 or 3 gives level 0, n = 4 gives (12 − 1) / 9 = 1, and n
    // = 7 gives 2. A column with no shots gets −1.
    auto levelAt = [&](uint32_t c) {
        const uint32_t n = lane.shots[c];
        return n == 0 ? -1 : static_cast<int>(std::min<uint64_t>(2, (3ull * n - 1) / most));
    };
    std::string d[3];
    for (uint32_t c = 0; c < axis.used;) {
        const int level = levelAt(c);
        // Groups consecutive columns at the same level, including runs with no shots, so each run
        // is drawn at most once.
        uint32_t end = c + 1;
        while (end < axis.used && levelAt(end) == level) ++end;
        if (level >= 0) {
            // At least 2.5 units wide, so a single busy column stays visible on long sessions
            // where columns are narrow.
            const std::string width = number(std::max((end - c) * axis.perColumn(), 2.5));
            d[level].append("M").append(number(axis.x(c))).append(" 13h").append(width).append("v5h-").append(width);
            d[level] += 'z';
        }
        c = end;
    }
    for (int level = 0; level < 3; ++level) {
        if (!d[level].empty()) out << "<path class=\"d" << level + 1 << "\" d=\"" << d[level] << "\"/>";
    }
}

void writeMarks(std::ostream& out, const Lane& lane, const Axis& axis) {
    for (const Mark& m : lane.marks) {
        // Every mark is wrapped in a link to its first table row. When several events share a
        // column, the hover text says how many more are listed there.
        const KindStyle& k = Kinds[static_cast<int>(m.kind)];
        std::string title = clockText(m.atMs) + " " + m.text;
        if (m.count > 1) title += " (and " + std::to_string(m.count - 1) + " more here; see the table)";
        out << "<a href=\"#" << k.table << m.row << "\"><g class=\"mark " << k.cls << "\"><title>" << html(title)
            << "</title>" << shape(m.kind, axis.x(m.column) + axis.perColumn() / 2, MarkY) << "</g></a>";
    }
}

void writeLane(std::ostream& out, const Lane& lane, const Axis& axis, int y, uint32_t most, bool player) {
    // Only player lanes get the class "lane", which is what the filter script selects, so the
    // operators' lane is never dimmed.
    out << "<g class=\"" << (player ? "lane" : "operators") << "\" data-player=\"" << html(lane.name)
        << "\" transform=\"translate(0," << y << ")\">";
    out << "<rect class=\"band\" x=\"" << LabelWidth << "\" y=\"1\" width=\"" << AxisWidth << "\" height=\""
        << LaneHeight - 2 << "\"/>";
    // The name is cut to 22 bytes so it fits the 170-unit label column. " (exempt)" is added if
    // the player was exempt at any time.
    out << "<text x=\"4\" y=\"14\">" << html(lane.name.substr(0, 22)) << (lane.everExempt ? " (exempt)" : "")
        << "</text>";
    // Drawn in order, so later layers (ship bar, exempt frame, shots, marks) paint over earlier
    // ones.
    const std::string present = runs(lane, axis, Present, 6, 2);
    if (!present.empty()) out << "<path class=\"present\" d=\"" << present << "\"/>";
    const std::string ship = runs(lane, axis, InShip, 3, 8);
    if (!ship.empty()) out << "<path class=\"ship\" d=\"" << ship << "\"><title>in a ship</title></path>";
    const std::string exempt = runs(lane, axis, Exempt, 1, LaneHeight - 2);
    if (!exempt.empty()) out << "<path class=\"exempt\" d=\"" << exempt << "\"><title>exempt</title></path>";
    writeShots(out, lane, axis, most);
    writeMarks(out, lane, axis);
    out << "</g>\n";
}

uint32_t mostShots(const Recording& r) {
    // Starts at 1 so writeShots never divides by zero, even when no shots were recorded.
    uint32_t most = 1;
    for (const BotLanes& b : r.bots) {
        for (const Lane& lane : b.lanes) most = std::max(most, *std::max_element(lane.shots.begin(), lane.shots.end()));
    }
    return most;
}

void writeChart(std::ostream& out, const Recording& r, const BotLanes& b, const Axis& axis, uint32_t most) {
    // One lane per player plus one for the operators, below the axis strip. With 3 players: 26 +
    // 20 × 4 + 4 = 110.
    const int height = AxisHeight + LaneHeight * static_cast<int>(b.lanes.size() + 1) + 4;
    // The viewBox is 30 units wider than the axis so that marks in the last column are not
    // clipped.
    out << "<figure><svg class=\"timeline\" data-bot=\"" << b.handle << "\" viewBox=\"0 0 "
        << LabelWidth + AxisWidth + 30 << " " << height << "\" role=\"img\" aria-labelledby=\"cap" << b.handle
        << "\">\n";
    writeAxis(out, axis, b.sweeps, height);
    int y = AxisHeight;
    for (const Lane& lane : b.lanes) {
        writeLane(out, lane, axis, y, most, true);
        y += LaneHeight;
    }
    writeLane(out, b.operators, axis, y, most, false);
    // The first failed expectation is drawn as a full-height line in every bot's chart, at its
    // scenario time.
    if (r.failure) {
        const std::string x = number(axis.xAt(r.failure->atMs));
        out << "<g class=\"first-difference\"><title>first difference: " << html(r.failure->source) << ":"
            << r.failure->line << "</title><line x1=\"" << x << "\" y1=\"0\" x2=\"" << x << "\" y2=\"" << height
            << "\"/></g>\n";
    }
    out << "</svg><figcaption id=\"cap" << b.handle << "\">Bot " << b.handle << ": " << b.lanes.size()
        << (b.lanes.size() == 1 ? " player" : " players")
        << " in roster order, time along the axis; every mark links to its row in the tables below.</figcaption>"
           "</figure>\n";
}

std::string timeText(uint64_t ms) { return clockText(ms); }

void writePlayers(std::ostream& out, const BotLanes& b, uint64_t endMs) {
    out << "<table class=\"players\"><caption>Bot " << b.handle << ": the players (the lanes above)</caption>"
        << "<tr><th scope=\"col\">player</th><th scope=\"col\">ident</th><th scope=\"col\">exempt</th>"
           "<th scope=\"col\">shots</th><th scope=\"col\">last shot</th><th scope=\"col\">time in a ship</th>"
           "<th scope=\"col\">warned</th><th scope=\"col\">spectated</th></tr>\n";
    for (const Lane& lane : b.lanes) {
        // A ship period still open at the end counts up to `endMs`. The total is then cut to whole
        // seconds, e.g. 83,750 ms is shown as 83 s.
        const uint64_t ship = lane.shipMs + (lane.inShip ? endMs - lane.shipSince : 0);
        // "yes" means exempt when the session ended; "for a time" means exempt at some point but
        // not at the end.
        out << "<tr><td>" << html(lane.name) << "</td><td>" << lane.ident << "</td><td>"
            << (lane.exempt       ? "yes"
                : lane.everExempt ? "for a time"
                                  : "no")
            << "</td><td>" << lane.shotCount << "</td><td>"
            << (lane.lastShotMs ? timeText(*lane.lastShotMs) : std::string("never")) << "</td><td>"
            << durationText(ship / 1000 * 1000) << "</td><td>" << lane.warnedCount << "</td><td>" << lane.spectatedCount
            << "</td></tr>\n";
    }
    out << "</table>\n";
}

void writeLegend(std::ostream& out, uint64_t columnMs) {
    out << "<h2>How to read the timelines</h2><ul class=\"legend\">"
           "<li>A light blue bar: the player is in a ship. A thin grey line: on the roster, spectating.</li>"
           "<li>A dashed frame: the player is exempt (the name is on the exemption list).</li>"
           "<li>Black bars under a lane: shots, the darker the more in that column (one column is "
        << durationText(columnMs) << "); the players table gives the counts.</li>"
        << "<li>Short ticks on the time axis: sweeps that acted (a tick the module answered).</li>";
    // Each legend icon is drawn with the same shape and class as the timeline marks. Its kind is
    // taken from its position in Kinds and centred in a 16 × 14 box.
    for (const KindStyle& k : Kinds) {
        out << "<li><svg class=\"icon\" width=\"16\" height=\"14\" viewBox=\"0 0 16 14\" aria-hidden=\"true\"><g "
               "class=\""
            << k.cls << "\">" << shape(static_cast<MarkKind>(&k - Kinds), 8, 7) << "</g></svg> " << k.words << "</li>";
    }
    out << "<li>A red vertical line: the first difference of a replay.</li></ul>\n";
}

void writeTop(std::ostream& out, const Recording& r, const ReportEnding& e) {
    out << "<h1>Idlewarden session: " << html(r.heading.scenario) << "</h1>\n<dl class=\"facts\"><dt>module</dt><dd>"
        << html(r.heading.module) << "</dd><dt>scenario</dt><dd>" << html(r.heading.scenario)
        << "</dd><dt>duration</dt><dd>" << timeText(e.durationMs) << " (scenario time)</dd><dt>exit code</dt><dd>"
        << e.exitCode << "</dd></dl>\n";
    // The failure box shows the source position and the expected and actual text, all
    // HTML-escaped.
    if (r.failure) {
        out << "<p class=\"failure\" id=\"failure\"><strong>First difference</strong> at " << html(r.failure->source)
            << ":" << r.failure->line << " (" << timeText(r.failure->atMs)
            << ")<br>expected: " << html(r.failure->expected) << "<br>actual: " << html(r.failure->actual) << "</p>\n";
    }
    out << "<h2>Summary</h2><ul class=\"summary\"><li>players spectated: " << r.spectateCount
        << "</li><li>warnings sent: " << r.warningCount
        << "</li><li>dry-run lines (would warn, would spectate): " << r.dryRunCount << "</li><li>saves: " << r.saveCount
        << "</li><li>failed expectations: " << (r.failure ? 1 : 0) << "</li></ul>\n";
    out << "<h2>Connects</h2><table class=\"connects\"><tr><th scope=\"col\">time</th><th scope=\"col\">bot</th>"
           "<th scope=\"col\">version</th><th scope=\"col\">the module's answer</th><th scope=\"col\">settings "
           "file</th><th scope=\"col\">rules in force</th></tr>\n";
    // One row per Connect in the order they came. An empty answer is shown as "none" in italics.
    for (const ConnectRow& c : r.connects) {
        out << "<tr><td>" << timeText(c.atMs) << "</td><td>" << c.bot << "</td><td>" << html(c.version) << "</td><td>"
            << (c.answer.empty() ? "<i>none</i>" : html(c.answer)) << "</td><td>" << html(c.settings) << "</td><td>"
            << (c.rules.empty() ? "none" : html(c.rules)) << "</td></tr>\n";
    }
    out << "</table>\n";
}

void writeTable(std::ostream& out, const char* id, const char* title, const char* head, Rows& rows) {
    // The heading carries the same id as the table's name, so the page can link to a table even
    // when it has no rows.
    out << "<h2 id=\"" << id << "\">" << title << " (" << rows.count << ")</h2>\n";
    if (rows.count == 0) {
        out << "<p>None.</p>\n";
        return;
    }
    out << "<table class=\"" << id << "\"><tr>" << head << "</tr>\n";
    // Streams the rows kept in the scratch file or in memory, in the order they were added,
    // straight into the page.
    rows.copyTo(out);
    out << "</table>\n";
}

// Open periods end with the session.
void closeLanes(Recording& r, uint64_t endMs) {
    // Periods still open are painted up to the end. This must come after `reach`, so that the end
    // falls inside the axis.
    for (BotLanes& b : r.bots) {
        for (Lane& lane : b.lanes) {
            if (lane.present) paint(r, lane, lane.presentSince, endMs, Present);
            if (lane.inShip) paint(r, lane, lane.shipSince, endMs, InShip);
            if (lane.exempt) paint(r, lane, lane.exemptSince, endMs, Exempt);
        }
    }
}

void writeBody(std::ostream& out, Recording& r, const ReportEnding& e) {
    writeTop(out, r, e);
    writeLegend(out, r.columnMs);
    out << Filter;
    Axis axis;
    axis.durationMs = e.durationMs;
    axis.columnMs = r.columnMs;
    // The column of the last moment is drawn too: what happens at the end.
    axis.used = static_cast<uint32_t>(e.durationMs / r.columnMs + 1);
    // A single maximum across all bots, so density shades mean the same in every chart.
    const uint32_t most = mostShots(r);
    for (const BotLanes& b : r.bots) {
        out << "<h2>Bot " << b.handle << "</h2>\n";
        writeChart(out, r, b, axis, most);
        writePlayers(out, b, e.durationMs);
    }
    const char* th = "<th scope=\"col\">";
    // The header cells shared by the first four tables. The sweeps and messages tables build their
    // own, because they have no player column.
    const std::string t = std::string(th) + "time</th>" + th + "bot</th>" + th + "player</th>";
    writeTable(out, "spectated", "Spectated", (t + th + "the module's explanation</th>").c_str(), r.spectated);
    writeTable(out, "warnings", "Warnings and dry run", (t + th + "what</th>" + th + "text</th>").c_str(), r.warnings);
    writeTable(out, "commands", "Operators' commands", (t + th + "typed</th>" + th + "replies</th>").c_str(),
               r.commands);
    writeTable(out, "roster", "Arrivals, departures and ships", (t + th + "what</th>").c_str(), r.roster);
    writeTable(out, "sweeps", "Sweeps that acted",
               (std::string(th) + "time</th>" + th + "bot</th>" + th + "messages sent</th>").c_str(), r.sweepRows);
    writeTable(out, "messages", "Everything the module sent, as the transcript shows it",
               (std::string(th) + "time</th>" + th + "transcript line</th>").c_str(), r.messages);
}

}  // namespace

bool Report::write(const ReportEnding& ending, std::string& error) {
    // When there is no recording, nothing is written and success is reported.
    if (!state) return true;
    Recording& r = *state;
    // Widens the columns so the end time fits before anything is painted or drawn.
    reach(r, ending.durationMs);
    closeLanes(r, ending.durationMs);
    std::ostream& out = r.page;
    out << "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Idlewarden session: "
        << html(r.heading.scenario) << "</title><style>" << Style << "</style></head><body>\n";
    writeBody(out, r, ending);
    out << "</body></html>\n";
    out.flush();
    // Checked only after the flush, so a failure at any earlier write to the page also ends up
    // here.
    if (!out) {
        error = "cannot write the report page " + r.pagePath.string();
        return false;
    }
    return true;
}

}  // namespace hostsim
