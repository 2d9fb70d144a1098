/*
 * Checks an automation rule against the partners, folders and files it depends on, and turns the
 * reasons found into text. The rule's type decides which small checks run; each returns a set of
 * reasons, empty when it finds nothing, and the sets are merged with `|`, so one pass can report
 * several problems. The text functions use general wording or, given a rule, wording that names
 * its partner or path. No state is kept here between calls, but checking an export rule can create
 * its folder on disk.
 */
#include "automation/rule_validity.h"

#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "edi/model/definition_files.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"

namespace qx5 {
namespace {

using enum TAutoRuleValidity;
using Reasons = TAutoRuleValidityReasons;

Reasons If(bool applies, TAutoRuleValidity reason) {
    return applies ? Reasons{reason} : Reasons();
}

// Cuts the file name off before decoding: `out\a.edi` gives `out\`. Without a separator `npos + 1`
// wraps to 0, so an empty string is decoded.
Path TargetFolder(const AutoRuleSettings& rule) {
    const std::string& name = rule.targetFilename;
    return DirMan().Decode(name.substr(0, name.find_last_of("/\\") + 1));
}

// An unknown partner yields only `unknown`, since there is no record whose `enabled` flag could be
// read.
Reasons CheckPartner(std::string_view keyCode, TAutoRuleValidity unknown, TAutoRuleValidity disabled) {
    const auto partner = Partners().FindPartner(keyCode);
    return partner ? If(!partner->enabled, disabled) : Reasons{unknown};
}

Reasons CheckTargetPartner(const AutoRuleSettings& rule) {
    return CheckPartner(rule.targetKeyCode, avTargetPartnerUnknown, avTargetPartnerDisabled);
}

// A rule that names no conversion passes; the file is looked for only when one is named.
Reasons CheckConversion(const AutoRuleSettings& rule) {
    return If(!rule.convRule.empty() && !FileExists(StructurePath(rule.convRule)), avConvFileNotFound);
}

// The tests build on each other, so the first that fails gives the only reason.
Reasons CheckImportFolder(const AutoRuleSettings& rule) {
    if (rule.sourceDir.empty())
        return {avSourceDirEmpty};
    const Path folder = DirMan().Decode(rule.sourceDir);
    return DirectoryExists(folder) ? If(!HasWritePermission(folder), avSourceDirNoWriteAccess)
                                   : Reasons{avSourceDirNotFound};
}

Reasons CheckExportFolder(const AutoRuleSettings& rule) {
    if (rule.targetFilename.empty())
        return {avTargetFilenameEmpty};
    // With this text in the name the folder is neither checked nor created.
    if (rule.targetFilename.find("$SCRIPTNAME$") != std::string::npos)
        return {};
    const Path folder = TargetFolder(rule);
    std::error_code ignored;
    // The `error_code` overload keeps a failed creation from throwing; the existence test below
    // then reports it as `avTargetDirNotFound`.
    std::filesystem::create_directories(folder, ignored);
    return DirectoryExists(folder) ? If(!HasWritePermission(folder), avTargetDirNoWriteAccess)
                                   : Reasons{avTargetDirNotFound};
}

std::string NoWriteAccess(const std::string& what) {
    return Format(Tr("!QX5 has no write access to the %s. Write access is required."), what);
}

std::string GeneralText(TAutoRuleValidity validity) {
    switch (validity) {
    case avTargetTypEmpty: return Tr("Missing target type.");
    case avConvFileNotFound: return Tr("Conversion file not found.");
    case avSourceDirEmpty: return Tr("No search path specified.");
    case avSourceDirNotFound: return Tr("Search directory does not exist.");
    case avSourceFileMaskEmpty: return Tr("No file mask specified.");
    case avSourceDirNoWriteAccess: return NoWriteAccess(Tr("search directory"));
    case avSourcePartnerUnknown:
    case avTargetPartnerUnknown: return Tr("Unknown or deleted partner");
    case avSourcePartnerDisabled:
    case avTargetPartnerDisabled: return Tr("Partner is disabled");
    case avTargetFilenameEmpty: return Tr("No target file name specified.");
    case avTargetDirNoWriteAccess: return NoWriteAccess(Tr("export directory"));
    case avTargetDirNotFound: return Tr("Target directory does not exist.");
    default: return {};
    }
}

std::string DetailedText(TAutoRuleValidity validity, const AutoRuleSettings& rule) {
    // Relies on the enum's order: the source partner reasons are 7 and 8, below
    // `avTargetFilenameEmpty` at 9, and the target ones are 12 and 13. Moving one across that
    // limit would name the wrong partner.
    const std::string& keyCode = validity < avTargetFilenameEmpty ? rule.sourceKeyCode : rule.targetKeyCode;
    switch (validity) {
    case avConvFileNotFound: return Format(Tr("Conversion file \"%s\" not found."), StructurePath(rule.convRule));
    case avSourceDirNotFound: return Format(Tr("Search directory \"%s\" does not exist."), rule.sourceDir);
    case avSourceDirNoWriteAccess: return NoWriteAccess(Format("%s \"%s\"", Tr("search directory"), rule.sourceDir));
    case avSourcePartnerUnknown:
    case avTargetPartnerUnknown: return Format(Tr("Partner <%s> unknown or deleted."), keyCode);
    case avSourcePartnerDisabled:
    case avTargetPartnerDisabled: return Format(Tr("Partner \"%s\" is disabled"), Partners().KeyCodeToName(keyCode));
    case avTargetDirNoWriteAccess:
        return NoWriteAccess(Format("%s \"%s\"", Tr("export directory"), TargetFolder(rule)));
    case avTargetDirNotFound: return Format(Tr("Target directory \"%s\" does not exist."), TargetFolder(rule));
    default: return GeneralText(validity);
    }
}

} // namespace

TAutoRuleValidityReasons Validate(const AutoRuleSettings& rule) {
    switch (rule.GetRuleType()) {
    case TAutoRuleType::arDirectSend:
        // Only the folder's existence counts here, while an import folder must also be writable.
        return CheckTargetPartner(rule) | If(!DirectoryExists(DirMan().Decode(rule.sourceDir)), avSourceDirNotFound);
    case TAutoRuleType::arEDIImport:
        return CheckTargetPartner(rule) | CheckConversion(rule) | CheckImportFolder(rule) |
               If(rule.sourceMask.empty(), avSourceFileMaskEmpty);
    case TAutoRuleType::arEDIExport:
        return CheckPartner(rule.sourceKeyCode, avSourcePartnerUnknown, avSourcePartnerDisabled) |
               CheckConversion(rule) | CheckExportFolder(rule);
    case TAutoRuleType::arExternalEDI: return CheckTargetPartner(rule);
    default: return {};
    }
}

std::string AutoRuleValidityToString(TAutoRuleValidity validity, const AutoRuleSettings* rule) {
    return rule ? DetailedText(validity, *rule) : GeneralText(validity);
}

std::string AutoRuleValidityReasons2Str(TAutoRuleValidityReasons reasons, const AutoRuleSettings* rule) {
    std::vector<std::string> lines;
    // Lines come out in enum order, whatever order the checks ran in. A reason added after
    // `avTargetPartnerDisabled` is left out unless this bound moves too.
    for (int number = 0; number <= static_cast<int>(avTargetPartnerDisabled); ++number)
        if (const auto reason = static_cast<TAutoRuleValidity>(number); reasons.Contains(reason))
            lines.push_back(AutoRuleValidityToString(reason, rule));
    return Trim(JoinLines(lines));
}

} // namespace qx5
