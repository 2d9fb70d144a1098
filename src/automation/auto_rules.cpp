/*
 * Deletes a rule by its address and finds one by its uid, so equal settings do not make two rules
 * the same; the list is copied rule by rule through `TAutoRule::Clone`.
 */
#include "automation/auto_rules.h"

#include "platform/text_match.h"

namespace qx5 {

void TAutoRules::Delete(const TAutoRule& rule) {
    rules_.remove_if([&](const TAutoRule& listed) { return &listed == &rule; });
}

TAutoRules TAutoRules::Clone() const {
    TAutoRules clones;
    for (const TAutoRule& rule : rules_)
        clones.AddRule(rule.Clone());
    return clones;
}

TAutoRule* TAutoRules::GetRuleByUID(int internalUID) {
    const auto found = std::ranges::find(rules_, internalUID, &TAutoRule::InternalUID);
    return found == rules_.end() ? nullptr : &*found;
}

} // namespace qx5
