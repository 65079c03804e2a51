// The settings file: where it lives and what it is called.
//
// One file in the process's current directory, shared by every bot of the
// process: section "Settings" with "Enabled" and "AfkTime" (minutes,
// decimal), and, when there are exempt names, section "Exemptions" with
// Name1, Name2, ... in list order. A save writes Enabled as 0 or 1; a load
// reads only its first character, and a digit 1-9 there switches checking
// on ("10" and "7x" do; "0", "-1", "yes" and an empty value change nothing).
// Loading (BotInstance::loadSettings) reads the file as settings_reading.h
// describes and only adds to an instance. Saving (BotInstance::saveSettings)
// replaces the file whole and atomically, or leaves the old one untouched:
// see platform::replaceFile, whose refusal of a file without write
// permission answers "Idlewarden: Save Failed".
#pragma once

#include "idlewarden/module_facts.h"  // SettingsFileName
