/*
 * Works out the type of an automation rule, gives rules their numbers and writes the filter graph
 * text for the types that have one. The type is not stored: GetRuleType looks up the pair of
 * source and target in kKinds, and SetRuleType writes such a pair. CreateFilterGaph chooses a
 * builder by that type, and both builders start with a file poller on the pattern from
 * PollerPattern. SourceFilterChanged keeps a hash of the filter file, so each call compares with
 * the state at the call before.
 */
#include "automation/auto_rule.h"

#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "filterengine/graph/graph_text.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/format.h"

#include <atomic>
#include <utility>

namespace qx5 {
namespace {

using enum TAutoRuleType;
using enum TRuleSourceType;
using enum TRuleTargetType;

struct Kind {
    TAutoRuleType type;
    TRuleSourceType source;
    TRuleTargetType target;
};

// Each type and each pair of source and target stands here once, so the table can be searched in
// both directions. A pair that is not listed makes the rule arCustom.
constexpr Kind kKinds[] = {{arDirectSend, stFile, ttOutbound},
                           {arEDIImport, stFile, ttEDIOutbox},
                           {arEDIExport, stEDIInbox, ttFile},
                           {arExternalEDI, stFile, ttEDIInbox}};

int NextUID() {
    // Atomic, so that rules made on different threads get different numbers. Counting starts at 1
    // in each process, so the numbers mean nothing after a restart.
    static std::atomic<int> last = 0;
    return ++last;
}

std::optional<TMsgInfos> ConversionHeader(const std::string& name) {
    // No conversion, or one whose structure file does not exist, gives no header; the callers then
    // use the rule's own sourceMsgType.
    if (name.empty() || !FileExists(StructurePath(name)))
        return std::nullopt;
    return ReadMsgInfos(StructurePath(name));
}

std::string PollerPattern(const AutoRuleSettings& rule) {
    if (rule.sourceDir.empty()) // the pattern would stand for the root of the file system
        throw Exception(Tr("No search path specified."));
    const bool closed = rule.sourceDir.ends_with('/') || rule.sourceDir.ends_with('\\');
    return rule.sourceDir + (closed ? "" : "/") + rule.sourceMask;
}

void AddDirectSend(GraphText& graph, const AutoRuleSettings& rule) {
    graph
        .Add("In", "TFilter_FilePoller",
             {{"Pattern", PollerPattern(rule)}, {"AllowBatch", true}, {"Excludes", "~*.job"}, {"Delay", rule.delay}})
        .Then("Out", "TFilter_OdetteJob", {{"PartnerKeyCode", rule.targetKeyCode}});
}

void AddExternalEDI(GraphText& graph, const AutoRuleSettings& rule) {
    using enum TProcessingOption;
    // The poller gets a fixed delay of 0 here, so rule.delay affects only direct sending. Any
    // charset other than csEBCDIC is passed on as ascii.
    graph
        .Add("In", "TFilter_FilePoller",
             {{"Pattern", PollerPattern(rule)}, {"AllowBatch", false}, {"Excludes", ""}, {"Delay", 0}})
        .Then("Out", "TFilter_EDIQueue",
              {{"Charset", rule.sourceCharset == TCharacterSet::csEBCDIC ? "ebcdic" : "ascii"},
               {"Filter", rule.sourceFilter},
               {"KeyCode", rule.targetKeyCode},
               {"OverrideDefaultEDI", rule.procOptions.Contains(poOverrideDefaultEDI)},
               {"PrintEDI", rule.procOptions.Contains(poPrintEDI)},
               {"SendEDI", rule.procOptions.Contains(poSendEDI)}});
}

} // namespace

TAutoRuleType AutoRuleSettings::GetRuleType() const {
    for (const Kind& kind : kKinds)
        if (kind.source == sourceType && kind.target == targetType)
            return kind.type;
    return arCustom;
}

void AutoRuleSettings::SetRuleType(TAutoRuleType type) {
    // arCustom has no entry in kKinds, and a failed search would give the end of the table, which
    // must not be dereferenced. It is therefore set up as arDirectSend, and GetRuleType reports
    // that afterwards.
    const Kind& kind = *std::ranges::find(kKinds, type == arCustom ? arDirectSend : type, &Kind::type);
    sourceType = kind.source;
    targetType = kind.target;
}

std::string AutoRuleSettings::GetSourceMsgType() const {
    const auto header = ConversionHeader(convRule);
    return header ? header->extSourceType : sourceMsgType;
}

std::string AutoRuleSettings::GetTargetDataType() const {
    const auto header = ConversionHeader(convRule);
    return header ? header->typeID : sourceMsgType;
}

TAutoRule::TAutoRule(AutoRuleSettings settings) : AutoRuleSettings(std::move(settings)), internalUID_(NextUID()) {}

void TAutoRule::Assign(const TAutoRule& source) {
    // Copies the settings, the filter number and the hash, but leaves internalUID_ and
    // clonedFromUID_ alone, so the target keeps its own identity.
    AutoRuleSettings::operator=(source);
    filterID_ = source.filterID_;
    srcFilterHash_ = source.srcFilterHash_;
}

TAutoRule TAutoRule::Clone() const {
    TAutoRule clone;
    clone.clonedFromUID_ = internalUID_;
    clone.Assign(*this);
    return clone;
}

int TAutoRule::GetFilterID() const {
    // The number is fixed when first asked for. A clone made after that shares it through Assign,
    // while one made before has none yet and takes its own internalUID_.
    if (!filterID_)
        filterID_ = internalUID_;
    return *filterID_;
}

std::string TAutoRule::GetAlias() const {
    const TAutoRuleType type = GetRuleType();
    // The two EDI types go by the alias from their settings; the others get one from the filter
    // number, so 7 gives "Automation7".
    return type == arEDIImport || type == arEDIExport ? alias : Format("Automation%d", GetFilterID());
}

bool TAutoRule::HasFilterGraph() const {
    return GetRuleType() == arDirectSend || GetRuleType() == arExternalEDI;
}

std::string TAutoRule::CreateFilterGaph() const {
    if (!HasFilterGraph())
        return {};
    GraphText graph;
    graph.Parameter("BreakGraph", true);
    if (GetRuleType() == arDirectSend)
        AddDirectSend(graph, *this);
    else
        AddExternalEDI(graph, *this);
    return graph.Text();
}

bool TAutoRule::SourceFilterChanged() {
    // The old hash is taken out first, so that an emptied filter name or an unreadable file leaves
    // no outdated hash behind.
    const Bytes before = std::exchange(srcFilterHash_, {});
    try {
        if (!sourceFilter.empty())
            srcFilterHash_ = HashFile(HashAlgorithm::Md5, DefinitionPath("$MSGS$\\Filter\\" + sourceFilter + ".flt"));
    } catch (const EOSError&) {
        // A file that cannot be read counts as changed on every call until it can be read again.
        return true;
    }
    // With no filter the new hash is empty, so this reports a change only if there was a hash
    // before.
    return srcFilterHash_ != before;
}

} // namespace qx5
