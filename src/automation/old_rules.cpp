/*
 * Turns three binary lists of earlier versions into rules, one function per list. The values have
 * no names in the files, so the reads must keep their order and number: one too many or too few
 * shifts what follows. Each rule is built as plain settings and appended once it is read
 * completely, so damage further on leaves the rules before it in the list. `ImportOldRules` runs
 * the three in turn, and a wrong header in the first skips the other two.
 */
#include "automation/old_rules.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "edi/model/value_reader.h"
#include "foundation/numbers.h"
#include "platform/file_stream.h"
#include "platform/files.h"

namespace qx5 {
namespace {

using enum TAutoRuleType;

enum ProcessingFlag { AF_UseDefaults = 1, AF_DoSend = 2, AF_DoPrint = 4 };

std::string ReadText(ValueReader& reader) {
    return ToUtf8(reader.ReadString());
}

// The first flag works the other way round: its absence sets the override. So 1 gives no options,
// 2 gives override and send, and 6 gives override, send and print.
TProcessingOptions OptionsOf(int flags) {
    TProcessingOptions options;
    if (!(flags & AF_UseDefaults))
        options.Insert(TProcessingOption::poOverrideDefaultEDI);
    if (flags & AF_DoSend)
        options.Insert(TProcessingOption::poSendEDI);
    if (flags & AF_DoPrint)
        options.Insert(TProcessingOption::poPrintEDI);
    return options;
}

TCharacterSet CharsetOf(bool ebcdic) {
    return ebcdic ? TCharacterSet::csEBCDIC : TCharacterSet::csASCII;
}

void ReadPathWithMask(ValueReader& reader, AutoRuleSettings& rule) {
    const std::string text = ReadText(reader);
    // The separator stays with the folder: "C:\in\*.edi" gives "C:\in\" and "*.edi". Without a
    // separator `npos + 1` wraps to 0, so the folder is empty and the whole text is the mask.
    const std::size_t maskStart = text.find_last_of("/\\") + 1;
    rule.sourceDir = text.substr(0, maskStart);
    rule.sourceMask = text.substr(maskStart);
}

/// The strings that later versions appended to a conversion rule, and its masks.
void ReadConvRuleTail(ValueReader& reader, AutoRuleSettings& rule, bool isImport) {
    std::string text = ReadText(reader);
    // Looks at the string read last. If it has the prefix, the next string is read in its place
    // and the remainder returned; if not, it stays for the next test. Any of the three entries may
    // thus be missing, but those present must come in this order.
    const auto take = [&](std::string_view prefix) -> std::optional<std::string> {
        if (!text.starts_with(prefix))
            return std::nullopt;
        return std::exchange(text, ReadText(reader)).substr(prefix.size());
    };
    if (const auto name = take("filter="))
        (isImport ? rule.sourceFilter : rule.targetFilter) = name->substr(0, 255);
    // A value that is no number counts as "use the defaults", which gives no options.
    if (const auto flags = take("AutoFunc="))
        rule.procOptions = OptionsOf(StrToIntDef(*flags, AF_UseDefaults));
    if (const auto ebcdic = take("ebcdic="))
        (isImport ? rule.sourceCharset : rule.targetCharset) = CharsetOf(ebcdic->starts_with('1'));
    // What is left before the end mark are masks; of several, the last one is kept.
    for (; text != "EndRule"; text = ReadText(reader))
        rule.sourceMask = text;
}

AutoRuleSettings ReadConvRule(ValueReader& reader) {
    AutoRuleSettings rule;
    // Both are held back, because whether they belong to the source or the target depends on the
    // direction, which is read further down.
    const std::string keyCode = ReadText(reader);
    const std::string targetId = ReadText(reader);
    rule.convRule = ReadText(reader);
    rule.sourceDir = ReadText(reader);
    if (!rule.sourceDir.empty() && !rule.sourceDir.ends_with('\\') && !rule.sourceDir.ends_with('/'))
        rule.sourceDir += '\\';
    const bool isImport = reader.ReadBoolean();
    rule.SetRuleType(isImport ? arEDIImport : arEDIExport);
    (isImport ? rule.targetKeyCode : rule.sourceKeyCode) = keyCode;
    rule.targetFilename = ReadText(reader);
    rule.alias = ReadText(reader);
    rule.active = reader.ReadBoolean();
    // The counter is not in every file, so the type of the next value decides whether it is read.
    // A negative one becomes 0.
    if (reader.NextIsInteger())
        rule.targetCounter = std::max(0, reader.ReadInteger());
    ReadConvRuleTail(reader, rule, isImport);
    // For an import with a conversion file, the type comes from that file in the next step.
    if (!isImport || rule.convRule.empty())
        rule.sourceMsgType = targetId;
    rule.sourceMsgType = rule.GetSourceMsgType();
    return rule;
}

/// False ends the whole import.
bool ImportConvRules(ValueReader reader, TAutoRules& rules) {
    if (ReadText(reader) != "ConvRules") {
        SysWatch().ErrorFmt(
            Tr("Error loading EDI rules (\"%s\"). No rules for automatic EDI processing have been loaded! See software "
               "manual \"Troubleshooting / Corrupted configuration\" for tips on how to fix this."),
            Tr("Invalid file header"));
        return false;
    }
    // Any other string than the start mark ends the list.
    while (ReadText(reader) == "RuleStart")
        rules.AddRule(TAutoRule(ReadConvRule(reader)));
    return true;
}

void ImportExternalEDI(ValueReader reader, const Path& file, TAutoRules& rules) {
    if (ReadText(reader) != "AFIL")
        return SysWatch().ErrorFmt(Tr("\"%s\" is not an AFI-list."), file);
    const int version = reader.ReadInteger();
    // A boolean before each entry tells whether one follows. A list of another version adds no
    // rules.
    for (int number = 1; (version == 1 || version == 2) && reader.ReadBoolean(); ++number) {
        AutoRuleSettings rule{.active = true, .alias = Format("ExternalEDI%d", number), .sourceMsgType = "ediauto"};
        rule.SetRuleType(arExternalEDI);
        ReadPathWithMask(reader, rule);
        // Version 1 entries lack these two values; the partner follows the mask directly.
        if (version == 2) {
            rule.sourceFilter = ReadText(reader);
            rule.procOptions = OptionsOf(reader.ReadInteger());
        }
        // The list names the partner, whereas rules refer to it by key code.
        rule.targetKeyCode = Partners().NameToKeyCode(ReadText(reader));
        rule.sourceCharset = CharsetOf(reader.ReadBoolean());
        rules.AddRule(TAutoRule(std::move(rule)));
    }
}

void ImportDirectSend(ValueReader reader, TAutoRules& rules) {
    if (ReadText(reader) != "OQX|POLLERLIST")
        throw Exception(Tr("File header mismatch!"));
    // Read only to get past it.
    reader.ReadInteger();
    int number = 0;
    for (reader.ReadListBegin(); reader.NextListItem();) {
        const int version = reader.ReadInteger();
        // Such an item is skipped without using up a number: items of versions 2, 0 and 1 become
        // "DirectSend1" and "DirectSend2".
        if (version <= 0)
            continue;
        AutoRuleSettings rule{.alias = Format("DirectSend%d", ++number), .targetKeyCode = ReadText(reader)};
        rule.SetRuleType(arDirectSend);
        ReadPathWithMask(reader, rule);
        rule.active = reader.ReadBoolean();
        // Version 1 items have no delay. Later ones store it as text, and text that is no number
        // gives 0.
        if (version > 1)
            rule.delay = StrToIntDef(ReadText(reader), 0);
        rules.AddRule(TAutoRule(std::move(rule)));
    }
}

} // namespace

void ImportOldRules(TAutoRules& rules) {
    if (const Path file = DirMan().Locate("$PREF$\\ConvRule.dat");
        FileExists(file) && !ImportConvRules(ValueReader(ReadFile(file)), rules))
        return;
    if (const Path file = DirMan().Locate("$PREF$\\afil.dat"); FileExists(file))
        ImportExternalEDI(ValueReader(ReadFile(file)), file, rules);
    // Only this list has its errors caught here; those of the first two reach the caller.
    try {
        if (const Path file = DirMan().Locate("$PREF$\\polling.dat"); FileExists(file))
            ImportDirectSend(ValueReader(ReadFile(file)), rules);
    } catch (const Exception& error) {
        SysWatch().ErrorFmt(Tr("File poller load list error: %s"), error.what());
    }
}

} // namespace qx5
