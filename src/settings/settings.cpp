#include "settings/settings.h"

#include "host/bot_instance.h"
#include "kit/text.h"
#include "kit/text_string.h"
#include "platform/platform.h"
#include "settings/ini.h"
#include "settings/settings_reading.h"
#include "settings/settings_rules.h"

namespace idlewarden {

namespace {
const char* const SaveComplete = "Idlewarden: Save Complete";
const char* const SaveFailed = "Idlewarden: Save Failed";

}  // namespace

void BotInstance::loadSettings() {
    String path;
    if (!platform::pathInCurrentDirectory(SettingsFileName, path)) return;
    String text;
    if (readSettingsText(path.c_str(), text) != platform::ReadStatus::Ok) return;
    SettingsReading reading;
    if (!reading.make(text, exemptList, SettingsReading::Keep::Settings)) return;
    applySettings(reading);
}

void BotInstance::applySettings(const SettingsReading& reading) {
    // The names in K order, each once, made first: a load that runs out of
    // memory changes nothing at all.
    ExemptList loaded;
    char stored[ExemptName::Size];
    for (uint32_t i = 0; i < reading.nameCount; ++i) {
        const ReadLine& line = reading.lines[reading.names[i]];
        if (line.fate != Fate::Read) continue;
        storedName(line.value, stored);
        ExemptName* record = ExemptName::make(stored);
        if (record == nullptr || !loaded.append(record)) return;
    }
    // Enabled: a positive digit first switches checking on; nothing clears it.
    if (reading.checkingOn) enabled = true;
    // AfkTime: the whole value, as the afktime command reads it.
    if (reading.afkTime != NoLine && reading.limit.usable) afkTime = reading.limit.minutes;
    // The operator rules: each from a usable value only; 0 switches one off.
    reading.applyRules(rules);
    // Names already listed stay in front.
    while (loaded.firstNode != nullptr) exemptList.appendNode(loaded.unlink(loaded.firstNode));
}

void BotInstance::logRules() {
    if (!rules.anyOn()) return;
    String line;
    if (describeRules(rules, line)) hostLog(line.c_str());
}

void BotInstance::saveSettings(const PlayerRecord* issuer) {
    String path;
    IniWriter file;
    bool ok = platform::pathInCurrentDirectory(SettingsFileName, path);
    if (ok) {
        bool afkOk = false, flagOk = false;
        String afk = numberToText(afkTime, 10, 0, true, &afkOk);
        String flag = numberToText(enabled ? 1u : 0u, 2, 0, true, &flagOk);
        ok = afkOk && flagOk && file.section(SettingsSection) && file.entry(EnabledKey, flag.c_str()) &&
             file.entry(AfkTimeKey, afk.c_str());
    }
    // Each rule that is on, in table order; a rule that is off leaves no key.
    for (uint32_t i = 0; ok && i < RuleCount; ++i) {
        if (rules.value[i] == 0) continue;
        String value = numberToText(rules.value[i], 10, 0, true, &ok);
        ok = ok && file.entry(RuleTable[i].key, value.c_str());
    }
    if (ok && exemptList.nodeCount > 0) {
        ok = file.section(ExemptionsSection);
        String key;
        int32_t k = 1;
        for (auto* node = exemptList.firstNode; ok && node != nullptr; node = node->nextNode, ++k) {
            ok = key.assign(NameKeyPrefix) && key.append(k) && file.entry(key.c_str(), node->item->text);
        }
    }
    ok = ok && platform::replaceFile(path.c_str(), file.text.c_str(), file.text.length);
    sendPrivate(issuer, ok ? SaveComplete : SaveFailed);
}

}  // namespace idlewarden
