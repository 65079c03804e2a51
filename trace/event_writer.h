// The statements that make hostsim send an event exactly as the host sent
// it, and the replay's roster that those statements leave behind.
#pragma once

#include "idlewarden/module_facts.h"
#include "idlewarden/protocol.h"
#include "recorder.h"
#include "text_buffer.h"

namespace trace {

// Writes the statements for `event` of `bot` (records or roster changes the
// host made without an event first) and updates the replay's roster of
// `bot` as they do. False when memory ran out.
bool writeEvent(ModelBot& bot, const BotEvent& event, TextBuffer& to);

// Whether a Tick needs `syncRoster` first: a record on the host's roster
// whose access or ship the host changed without an event, or a player who
// joined it silently. A sweep reads both (the operator rules count ships
// and spare levels). One walk when nothing changed.
bool rosterChanged(const ModelBot& bot);

// The host's roster as the replay's, as before a command: silent joins as
// `player` lines, changed records as `set` lines. False when memory ran out.
bool syncRoster(ModelBot& bot, TextBuffer& to);

// After the event was passed on: takes departed players off the replay's
// roster of `bot`, as the statement's host does.
void afterEvent(ModelBot& bot, const BotEvent& event);

// Whether the module's answer to `event` depends on the settings file as it
// stands: Connect loads it, and the save command (!afksavesetts) fails where
// a folder is in its place.
bool usesSettingsFile(const BotEvent& event);

// The settings file as it stands: a `file` block with its bytes, `remove`
// when there is none or it is larger than the module reads (which the
// module takes for none), `mkdir` when a folder has its name. `folder` says
// whether the replay has such a folder (from an earlier `mkdir`); it is
// removed before a file takes its place.
bool writeSettingsFile(TextBuffer& to, bool& folder);

}  // namespace trace
