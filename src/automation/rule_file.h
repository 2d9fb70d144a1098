#pragma once

#include "automation/auto_rules.h"
#include "platform/path.h"

namespace qx5 {

inline constexpr std::string_view kAutoRulesFile = "$PREF$\\autorules.xml";

struct RuleFile {
    std::string version;
    TAutoRules rules;
    bool repaired = false; ///< an older version had encoded texts more than once
};

/// Throws when the file cannot be read or parsed. A rule with an unknown part keeps what was read before that.
RuleFile ReadRuleFile(const Path& file);
void WriteRuleFile(const Path& file, const TAutoRules& rules);

/// Undoes repeated UTF-8 encoding.
std::string FixWrongEncoding(const std::string& text);

} // namespace qx5
