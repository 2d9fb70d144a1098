/*
 * Chooses the printer and own identity for a message by testing its content against an ordered
 * list of rules, and keeps these rules in the settings. Load fills defaultRule and rules, Save
 * writes them back, and MatchingRule reads the message and returns the first rule whose field has
 * the wanted value. SetPrinterSettings then makes the printer of a rule the current one. All rules
 * share one settings text, so ToString, SplitRules and FromString have to agree on the quoting and
 * on the separator.
 */
#include "edi/messages/vda/print_rules.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "edi/messages/message_type_list.h"
#include "edi/messages/vda/vda_prefs.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

constexpr char kRuleSeparator = '%';
constexpr std::size_t kFieldsWithoutIdentity = 6;

// Quotes a field that would otherwise be cut at a comma or at the rule separator: a%b is stored as
// "a%b", and a"b as "a""b".
std::string Quoted(const std::string& field) {
    const bool needsQuotes = std::ranges::any_of(field, [](char c) {
        // Without the cast, bytes above 127 are negative where char is signed, and every field
        // with an umlaut in UTF-8 would be quoted.
        return static_cast<unsigned char>(c) <= ' ' || c == ',' || c == '"' || c == kRuleSeparator;
    });
    return needsQuotes ? '"' + ReplaceAll(field, "\"", "\"\"") + '"' : field;
}

/// Cuts at each separator that stands outside quotes.
std::vector<std::string> SplitRules(std::string_view text) {
    // An empty text yields no rule at all rather than one empty rule, which FromString would
    // reject.
    std::vector<std::string> parts(text.empty() ? 0 : 1);
    bool inQuotes = false;
    for (const char c : text) {
        // Flips at each quote. A doubled quote within a field flips twice and so leaves the state
        // as it was.
        inQuotes = inQuotes != (c == '"');
        if (c == kRuleSeparator && !inQuotes)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

/// The printer to use in the place of one that is missing.
std::string FallBack(const std::string& wanted) {
    const std::string problem = wanted.empty() ? TrEdi("No printer was selected for printing.")
                                               : Format(TrEdi("Printer \"%s\" not found."), wanted);
    // Unless the setting allows the fallback, which is off by default, the problem is thrown
    // instead of logged.
    if (!Settings().GetGlobalDef("EDI|VDA|PrinterFallback", false))
        throw EPrintRulesException(problem);
    SysWatch().Warning(problem + ' ' + TrEdi("Trying to use default printer."));
    return TextPrinter().DefaultPrinterName();
}

bool Matches(const TPrintRule& rule, IDataModel& model) {
    SysWatch().Status(Format(TrEdi("Testing for \"%s\"=\"%s\""), rule.conditionField, rule.conditionValue));
    Node* node = model.GetNode(ToAnsi(rule.conditionField));
    if (!node) {
        SysWatch().Warning(Format(TrEdi("Node \"%s\" not found"), rule.conditionField));
        return false;
    }
    // The trimmed value has to equal the condition exactly, including case.
    const std::string value = ToUtf8(model.GetFieldDataAsStr(node, {.trim = true}));
    const bool matches = value == rule.conditionValue;
    SysWatch().Status(Format(matches ? TrEdi("Test result positive (node value=\"%s\")")
                                     : TrEdi("Test result negative (node value=\"%s\")"),
                             value));
    return matches;
}

} // namespace

void TPrintRule::SetPrinterSettings() const {
    const std::vector<std::string> names = TextPrinter().PrinterNames();
    if (names.empty())
        throw EPrintRulesException(TrEdi("No printers found!"));
    const auto listed =
        std::ranges::find_if(names, [&](const std::string& name) { return SameText(name, printer.printerName); });
    // Only the name may change: the rule's paper, bin and orientation also go to the fallback
    // printer. A listed name is taken in the spelling of the list, since the search ignores case.
    PrinterSettings selected = printer;
    selected.printerName = listed == names.end() ? FallBack(printer.printerName) : *listed;
    SysWatch().Status(Format(TrEdi("Printer \"%s\" selected. "), selected.printerName));
    TextPrinter().Select(std::move(selected));
}

int TPrintRule::GetIdentity() const {
    // Position 3 is returned if the address there has the stored idNum. With identityNum 0 the
    // loop is not entered, so the default needs no search.
    for (int position = 0; identityNum > 0 && position < VDAPrf().GetAdrCount(); ++position)
        if (VDAPrf().GetAdr(position).idNum == identityNum)
            return position;
    return 0;
}

void TPrintRule::SetIdentity(int position) {
    // Cleared first, so that a position beyond the list leaves the default identity and not the
    // previous one.
    identityNum = 0;
    if (position >= VDAPrf().GetAdrCount())
        SysWatch().Error(TrEdi("Selected identity does not exist"));
    else if (position > 0)
        identityNum = VDAPrf().GetAdr(position).idNum;
}

std::string TPrintRule::ToString() const {
    return Format("%s,%s,%s,%d,%d,%d,%d", Quoted(conditionField), Quoted(conditionValue), Quoted(printer.printerName),
                  printer.paper, printer.bin, printer.orientation, identityNum);
}

TPrintRule TPrintRule::FromString(std::string_view text) {
    const std::vector<std::string> fields = ParseCommaText(text);
    // Six fields are enough; a text without the seventh gets identity 0.
    if (fields.size() < kFieldsWithoutIdentity)
        throw EConvertError(Format(TrEdi("The print rule \"%s\" is incomplete."), text));
    return {.conditionField = fields[0],
            .conditionValue = fields[1],
            .printer = {fields[2], StrToInt(fields[3]), StrToInt(fields[4]), ToOrientation(StrToInt(fields[5]))},
            .identityNum = fields.size() > kFieldsWithoutIdentity ? StrToInt(fields[6]) : 0};
}

void TPrintRules::Load() {
    defaultRule = {.printer = {.printerName = Settings().GetGlobalDef(Key("Printer"), ""),
                               .paper = Settings().GetGlobalDef(Key("Paper"), 0),
                               .bin = Settings().GetGlobalDef(Key("Bin"), 0),
                               .orientation = ToOrientation(Settings().GetGlobalDef(Key("Orientation"), 0))}};
    defaultRule.SetIdentity(Settings().GetGlobalDef(Key("Identity"), 0));
    // Emptied so that loading again does not double the rules. A faulty text throws out of the
    // loop, and the list then holds just the rules before it.
    rules.clear();
    for (const std::string& text : SplitRules(Settings().GetGlobalDef(Key("PrintRules"), "")))
        rules.push_back(TPrintRule::FromString(text));
}

void TPrintRules::Save() const {
    std::vector<std::string> texts;
    for (const TPrintRule& rule : rules)
        texts.push_back(rule.ToString());
    const PrinterSettings& printer = defaultRule.printer;
    // The default rule's identity is stored as a position, which Load passes to SetIdentity,
    // whereas a rule's text holds the idNum itself.
    Settings().Write({{Key("Printer"), printer.printerName},
                      {Key("Bin"), printer.bin},
                      {Key("Paper"), printer.paper},
                      {Key("Orientation"), static_cast<int>(printer.orientation)},
                      {Key("Identity"), defaultRule.GetIdentity()},
                      {Key("PrintRules"), JoinStrings(texts, {&kRuleSeparator, 1})}});
}

// The result refers to defaultRule or to an element of rules, so it must not be used after rules
// has changed or this object is gone.
const TPrintRule& TPrintRules::MatchingRule(const IMessageType& msgType, Stream& stream) const {
    const auto operation = SysWatch().BeginOperation("PRINT");
    if (rules.empty())
        return defaultRule;
    const PositionKeeper keeper(stream);
    // A message that cannot be read, for whatever reason, is still printed: by the default rule.
    std::optional<TDataMessage> message;
    // The message is declared outside the block because the rules are tested against its data
    // model afterwards.
    try {
        const bool hasGroups = MsgTypList().IdentifyMessageType(stream).edifactUNG;
        message.emplace(CreateDataMsg(StructurePath(msgType.PreferredMsgStructFile()), ReadingParams(hasGroups)));
        if (!message->DataModel().ReadData(stream))
            message.reset();
    } catch (const std::exception& error) {
        SysWatch().Warning(Format("%s: %s", TrEdi("Error reading message data"), error.what()));
        return defaultRule;
    }
    if (!message) {
        SysWatch().Warning(TrEdi("Error reading message data"));
        return defaultRule;
    }
    // The order of the rules matters: testing stops at the first match, so a specific rule has to
    // stand before a more general one.
    const auto found =
        std::ranges::find_if(rules, [&](const TPrintRule& rule) { return Matches(rule, message->DataModel()); });
    return found == rules.end() ? defaultRule : *found;
}

std::string TPrintRules::Key(std::string_view name) const {
    return Format("EDI|%s|%s", msgIniSection_, name);
}

} // namespace qx5
