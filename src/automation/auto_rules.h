#pragma once

#include "automation/auto_rule.h"

#include <list>

namespace qx5 {

/// A list of rules. A rule stays at its address until it is deleted.
class TAutoRules {
public:
    TAutoRule& AddRule(TAutoRule rule) { return rules_.emplace_back(std::move(rule)); }
    void Delete(const TAutoRule& rule);
    void Clear() { rules_.clear(); }
    TAutoRules Clone() const;

    std::size_t GetCount() const { return rules_.size(); }
    auto begin() { return rules_.begin(); }
    auto end() { return rules_.end(); }
    auto begin() const { return rules_.begin(); }
    auto end() const { return rules_.end(); }

    /// Null when there is none.
    TAutoRule* GetRuleByUID(int internalUID);

private:
    std::list<TAutoRule> rules_;
};

} // namespace qx5
