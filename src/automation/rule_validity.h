#pragma once

#include "automation/auto_rule.h"

namespace qx5 {

/// Why a rule cannot work.
enum class TAutoRuleValidity {
    avValid,
    avTargetTypEmpty,
    avConvFileNotFound,
    avSourceDirEmpty,
    avSourceDirNotFound,
    avSourceFileMaskEmpty,
    avSourceDirNoWriteAccess,
    avSourcePartnerUnknown,
    avSourcePartnerDisabled,
    avTargetFilenameEmpty,
    avTargetDirNoWriteAccess,
    avTargetDirNotFound,
    avTargetPartnerUnknown,
    avTargetPartnerDisabled,
};
using TAutoRuleValidityReasons = EnumSet<TAutoRuleValidity>;

/// Empty for a sound rule. It makes the target folder of an export rule when that is missing.
TAutoRuleValidityReasons Validate(const AutoRuleSettings& rule);

/// With a rule, the texts name its folder, file or partner.
std::string AutoRuleValidityToString(TAutoRuleValidity validity, const AutoRuleSettings* rule = nullptr);
/// A line for each reason.
std::string AutoRuleValidityReasons2Str(TAutoRuleValidityReasons reasons, const AutoRuleSettings* rule = nullptr);

} // namespace qx5
