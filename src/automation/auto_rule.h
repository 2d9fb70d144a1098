#pragma once

#include "platform/enum_set.h"
#include "platform/stream.h"

#include <optional>
#include <string>

namespace qx5 {

enum class TAutoRuleType {
    arDirectSend,  ///< a folder's files are sent to a partner
    arEDIImport,   ///< they go into the EDI outbox
    arEDIExport,   ///< messages of the EDI inbox become files
    arExternalEDI, ///< a folder's files count as EDI data received from a partner
    arCustom,      ///< any other pair of source and target
};
enum class TRuleSourceType { stFile, stEDIInbox };
enum class TRuleTargetType { ttFile, ttEDIInbox, ttEDIOutbox, ttOutbound };
enum class TCharacterSet { csASCII, csEBCDIC };
enum class TProcessingOption { poOverrideDefaultEDI, poSendEDI, poPrintEDI };
using TProcessingOptions = EnumSet<TProcessingOption>;

/// What an operator sets in a rule. Folders and file names are stored paths: read them through `DirMan().Decode`.
struct AutoRuleSettings {
    bool active = false;
    std::string alias; ///< see `TAutoRule::GetAlias`

    TRuleSourceType sourceType = TRuleSourceType::stFile;
    std::string sourceDir;
    std::string sourceMask;
    int delay = 0; ///< seconds for which a file must lie still before it is sent
    std::string sourceKeyCode;
    std::string sourceMsgType;
    TCharacterSet sourceCharset = TCharacterSet::csASCII;
    std::string sourceFilter; ///< the name of a prefilter script, as is `targetFilter`

    std::string convRule; ///< a conversion file in "$MSGS$"
    TProcessingOptions procOptions;

    TRuleTargetType targetType = TRuleTargetType::ttFile;
    std::string targetKeyCode;
    std::string targetFilename; ///< a pattern; "$SCRIPTNAME$" leaves the name to the mapping
    int targetCounter = 0;
    TCharacterSet targetCharset = TCharacterSet::csASCII;
    std::string targetFilter;
    bool saveAsDefXML = false;

    TAutoRuleType GetRuleType() const;
    void SetRuleType(TAutoRuleType type);

    /// What the conversion reads and writes; `sourceMsgType` when there is no conversion file.
    std::string GetSourceMsgType() const;
    std::string GetTargetDataType() const;

    bool operator==(const AutoRuleSettings&) const = default;
};

/// A standing instruction for files. Each has an id of its own, so it is cloned rather than copied.
class TAutoRule : public AutoRuleSettings {
public:
    explicit TAutoRule(AutoRuleSettings settings = {});
    TAutoRule(TAutoRule&&) = default;
    TAutoRule& operator=(TAutoRule&&) = default;

    /// Takes over all but the two ids below.
    void Assign(const TAutoRule& source);
    TAutoRule Clone() const;
    int InternalUID() const { return internalUID_; }
    /// 0 for a rule that is no clone.
    int ClonedFromUID() const { return clonedFromUID_; }

    /// Names the rule's graph. It is fixed when it is first asked for, and from then on clones inherit it.
    int GetFilterID() const;
    /// For a clone that is to run beside its original.
    void ResetFilterID() { filterID_.reset(); }
    /// `alias` for EDI import and export; else "Automation" and the filter id, which is also the name of the graph.
    std::string GetAlias() const;
    /// Whether rules of this kind run as a filter graph. The EDI processing carries out the others.
    bool HasFilterGraph() const;
    /// Empty for a kind without one. Throws when there is no folder, or a value that a graph cannot hold.
    std::string CreateFilterGaph() const;

    /// Whether the source prefilter's file is another than at the last call, or cannot be read.
    bool SourceFilterChanged();

private:
    int internalUID_;
    int clonedFromUID_ = 0;
    mutable std::optional<int> filterID_;
    Bytes srcFilterHash_;
};

} // namespace qx5
