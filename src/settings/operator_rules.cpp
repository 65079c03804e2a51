/*
 * Builds the Connect's log line naming the operator rules that are on, from RulesLogHead and each
 * rule's table words.
 */
#include "settings/operator_rules.h"

#include "kit/text_string.h"

namespace idlewarden {

bool describeRules(const RuleValues& rules, String& line) {
    String text;
    bool ok = text.assign(RulesLogHead);
    const char* separator = "";
    for (uint32_t i = 0; ok && i < RuleCount; ++i) {
        if (rules.value[i] == 0) continue;
        const RuleInfo& rule = RuleTable[i];
        ok = text.append(separator) && text.append(rule.before) &&
             (rule.highest == 1 || text.append(static_cast<int32_t>(rules.value[i]))) && text.append(rule.after);
        // Set only after a rule is written, so the first rule shown follows the head with no
        // separator.
        separator = ", ";
    }
    if (ok) line.swap(text);
    return ok;
}

}  // namespace idlewarden
