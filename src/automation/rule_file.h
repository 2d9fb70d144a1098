#pragma once

#include "automation/auto_rules.h"
#include "platform/path.h"

#include <functional>
#include <optional>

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

/// Offers each rule's folder and target file to `follow` with the place it is kept at, which gives the path that is to
/// take its place, and writes the file when one changed. A file of the first version is left as it is: the start
/// takes the older rule files instead. Throws when the file cannot be read or written.
void MoveRulePaths(
    const Path& file,
    const std::function<std::optional<std::string>(std::string_view stored, const std::string& where)>& follow);

/// Undoes repeated UTF-8 encoding.
std::string FixWrongEncoding(const std::string& text);

} // namespace qx5
