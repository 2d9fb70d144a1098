/*
 * Converts rules to and from the XML rule file. Reading fills the settings element by element, and
 * for files of versions "1.0" and "1.1" it also repairs some strings that were encoded as UTF-8
 * more than once, noting this in `repaired` so that the caller can save the result. Writing
 * chooses the elements by the rule's kind, so a field that does not belong to the kind is not
 * stored. The names and values used by `RuleReader` and by the `Write...` functions must match, as
 * one side reads what the other has written.
 */
#include "automation/rule_file.h"

#include "foundation/xml_helpers.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/xml/xml_parse_error.h"

namespace qx5 {
namespace {

using enum TAutoRuleType;
using enum TProcessingOption;

XmlDocument Load(const Path& file) {
    // Read outside the `try`, because the handler needs the bytes to describe where the error
    // lies.
    const Bytes text = ReadFile(file);
    try {
        return XmlDocument::Parse(text, {.keepBlanks = true});
    } catch (const EXmlParseError& error) {
        throw EXmlError(error.Describe(Tr("XML parse error in line %d at %d: %s (%s)"), text));
    }
}

bool IsTrue(std::string_view name, XmlNode node) {
    return GetChildValue(name, node) == "true";
}

TCharacterSet ReadCharset(std::string_view name, XmlNode node) {
    return GetChildValue(name, node) == "ebcdic" ? TCharacterSet::csEBCDIC : TCharacterSet::csASCII;
}

/// Reads one "rule" element of a file.
class RuleReader {
public:
    explicit RuleReader(RuleFile& file) : file_(file) {}

    // Gives its settings away, so a reader serves for one rule. If the source or the target has an
    // unknown type, reading stops there: the rule keeps its state, its alias and what was read so
    // far, and the rest stays at the defaults.
    AutoRuleSettings Read(XmlNode node) && {
        rule_.active = GetAttribute("active", node) == "true";
        rule_.alias = GetChildValue("alias", node);
        if (ReadSource(node.Child("source")) && ReadTarget(node.Child("target")))
            ReadProcessing(node.Child("processing"));
        return std::move(rule_);
    }

private:
    std::string Repaired(std::string_view name, XmlNode node) {
        const std::string stored = GetChildValue(name, node);
        // Files from "1.2" on are taken as they are. There, a name that merely looks wrongly
        // encoded is meant that way.
        const std::string text = file_.version == "1.0" || file_.version == "1.1" ? FixWrongEncoding(stored) : stored;
        // The flag belongs to the file, not to the rule: one changed string in one rule is enough
        // to set it.
        file_.repaired = file_.repaired || text != stored;
        return text;
    }

    bool ReadSource(XmlNode node) {
        const std::string type = GetAttribute("type", node);
        if (type == "file") {
            rule_.sourceDir = Repaired("directory", node);
            rule_.sourceMask = Repaired("filemask", node);
            rule_.delay = GetChildValueAsInt("delay", node);
        } else if (type == "ediinbox") {
            rule_.sourceType = TRuleSourceType::stEDIInbox;
            rule_.sourceKeyCode = GetChildValue("partner", node);
        } else {
            return false;
        }
        // Both kinds of source share this element.
        rule_.sourceMsgType = GetChildValue("datatype", node);
        return true;
    }

    bool ReadTarget(XmlNode node) {
        using enum TRuleTargetType;
        static const std::map<std::string, TRuleTargetType> types = {
            {"file", ttFile}, {"ediinbox", ttEDIInbox}, {"edioutbox", ttEDIOutbox}, {"outbound", ttOutbound}};
        const auto found = types.find(GetAttribute("type", node));
        if (found == types.end())
            return false;
        rule_.targetType = found->second;
        // An outbound target has no file name or counter of its own, just the partner.
        if (rule_.targetType != ttOutbound) {
            rule_.targetFilename = GetChildValue("filename", node);
            rule_.targetCounter = GetChildValueAsInt("filecounter", node);
        }
        if (rule_.targetType == ttFile)
            rule_.saveAsDefXML = IsTrue("xmlformat", node);
        else
            rule_.targetKeyCode = GetChildValue("partner", node);
        return true;
    }

    void ReadProcessing(XmlNode node) {
        rule_.sourceCharset = ReadCharset("sourcecharset", node);
        rule_.sourceFilter = GetChildValue("sourcefilter", node);
        rule_.convRule = Repaired("mapping", node);
        rule_.targetFilter = Repaired("targetfilter", node);
        rule_.targetCharset = ReadCharset("targetcharset", node);
        const XmlNode overrides = node.Child("edioverrides");
        // The presence of the element is what sets the override. If it is there without a "true"
        // in it, the rule overrides the defaults with neither sending nor printing.
        if (overrides)
            rule_.procOptions.Insert(poOverrideDefaultEDI);
        if (IsTrue("sendedi", overrides))
            rule_.procOptions.Insert(poSendEDI);
        if (IsTrue("printedi", overrides))
            rule_.procOptions.Insert(poPrintEDI);
    }

    RuleFile& file_;
    AutoRuleSettings rule_;
};

XmlNode AppendTyped(XmlNode parent, std::string_view name, std::string_view type) {
    const XmlNode node = parent.AppendElement(name);
    node.SetAttribute("type", type);
    return node;
}

/// A damaged conversion file must not keep all rules from being saved.
std::string DataTypeToStore(const AutoRuleSettings& rule) {
    try {
        return rule.GetSourceMsgType();
    } catch (const Exception&) {
        // The type known so far is kept, so the rule is saved with it.
        return rule.sourceMsgType;
    }
}

// Returns the new element, to which the caller adds what differs by kind: the delay or the data
// type.
XmlNode WriteFolderSource(XmlNode node, const AutoRuleSettings& rule) {
    const XmlNode source = AppendTyped(node, "source", "file");
    SetChildValue(source, "directory", rule.sourceDir);
    SetChildValue(source, "filemask", rule.sourceMask);
    return source;
}

XmlNode WritePartner(XmlNode node, std::string_view name, std::string_view type, const std::string& keyCode) {
    const XmlNode element = AppendTyped(node, name, type);
    SetChildValue(element, "partner", keyCode);
    return element;
}

void WriteTargetFile(XmlNode target, const AutoRuleSettings& rule) {
    SetChildValue(target, "filename", rule.targetFilename);
    SetChildValueDef(target, "filecounter", rule.targetCounter, 0);
}

void WriteProcessing(XmlNode node, const AutoRuleSettings& rule) {
    const TAutoRuleType type = rule.GetRuleType();
    const XmlNode processing = node.AppendElement("processing");
    SetChildValueDef(processing, "sourcefilter", rule.sourceFilter, "");
    // ASCII is not written, since the reader takes anything but "ebcdic" for it. An export has its
    // character set on the target side instead.
    if (type != arEDIExport && rule.sourceCharset == TCharacterSet::csEBCDIC)
        SetChildValue(processing, "sourcecharset", "ebcdic");
    if (type != arExternalEDI)
        SetChildValueDef(processing, "mapping", rule.convRule, "");
    if (type == arEDIExport) {
        SetChildValueDef(processing, "targetfilter", rule.targetFilter, "");
        if (rule.targetCharset == TCharacterSet::csEBCDIC)
            SetChildValue(processing, "targetcharset", "ebcdic");
    } else if (rule.procOptions.Contains(poOverrideDefaultEDI)) {
        const XmlNode overrides = processing.AppendElement("edioverrides");
        // Both values are written, even when false, so the element shows the complete choice.
        SetChildValue(overrides, "printedi", rule.procOptions.Contains(poPrintEDI));
        SetChildValue(overrides, "sendedi", rule.procOptions.Contains(poSendEDI));
    }
}

void WriteRule(XmlNode node, const TAutoRule& rule) {
    SetAttribute(node, "active", rule.active, false);
    // The computed name, not the field: for direct sending and external EDI it is "Automation"
    // with the filter id, and asking for it also fixes that id.
    SetChildValue(node, "alias", rule.GetAlias());
    switch (rule.GetRuleType()) {
    case arDirectSend:
        SetChildValueDef(WriteFolderSource(node, rule), "delay", rule.delay, 0);
        WritePartner(node, "target", "outbound", rule.targetKeyCode);
        break;
    case arExternalEDI:
        SetChildValue(WriteFolderSource(node, rule), "datatype", DataTypeToStore(rule));
        WriteProcessing(node, rule);
        WritePartner(node, "target", "ediinbox", rule.targetKeyCode);
        break;
    case arEDIImport:
        SetChildValueDef(WriteFolderSource(node, rule), "datatype", DataTypeToStore(rule), "");
        WriteProcessing(node, rule);
        // The partner comes first and the file name and counter are added to the same element.
        WriteTargetFile(WritePartner(node, "target", "edioutbox", rule.targetKeyCode), rule);
        break;
    case arEDIExport: {
        SetChildValue(WritePartner(node, "source", "ediinbox", rule.sourceKeyCode), "datatype", DataTypeToStore(rule));
        WriteProcessing(node, rule);
        const XmlNode target = AppendTyped(node, "target", "file");
        WriteTargetFile(target, rule);
        SetChildValueDef(target, "xmlformat", rule.saveAsDefXML, false);
        break;
    }
    case arCustom: break;
    }
}

// Characters without a code in the ANSI set do not survive the way there and back, so the
// comparison fails for them. It also fails for bytes that are not valid UTF-8.
bool FitsWindows1252(std::string_view utf8) {
    return ToUtf8(ToAnsi(utf8)) == utf8;
}

} // namespace

// Undoes one superfluous encoding per step until another step would give no valid text. "Ã¼" is
// stored as C3 83 C2 BC; converted to ANSI it becomes C3 BC, which is "ü" in UTF-8. The next step
// would give the single byte FC, which is no UTF-8, so "ü" is returned. Plain ASCII does not
// change in a step and is returned at once, and so is text with a character outside the set, such
// as "ł".
std::string FixWrongEncoding(const std::string& text) {
    constexpr int kMaxSteps = 20;
    std::string current = text;
    for (int step = 0; step < kMaxSteps; ++step) {
        const std::string decoded(AsBytes(ToAnsi(current)));
        if (decoded == current || !FitsWindows1252(current) || !FitsWindows1252(decoded))
            return current;
        current = decoded;
    }
    // Text that has not settled after 20 steps is returned as it came in.
    return text;
}

RuleFile ReadRuleFile(const Path& file) {
    const XmlDocument document = Load(file);
    // The version must be in place before the rules are read, since `Repaired` decides by it.
    RuleFile content{GetAttribute("version", document.SelectNode("/automation"))};
    for (const XmlNode node : document.SelectNodes("/automation/rules/rule"))
        content.rules.AddRule(TAutoRule(RuleReader(content).Read(node)));
    return content;
}

void WriteRuleFile(const Path& file, const TAutoRules& rules) {
    XmlDocument document;
    const XmlNode root = document.CreateRoot("automation");
    // Marks the strings as correct, so that the next reading does not try to repair them again.
    root.SetAttribute("version", "1.2");
    const XmlNode list = root.AppendElement("rules");
    for (const TAutoRule& rule : rules)
        WriteRule(list.AppendElement("rule"), rule);
    // The folder may not exist yet when the rules are saved for the first time.
    ForceDirectories(file.parent_path());
    SaveXMLFormatted(document, file, true);
}

void MoveRulePaths(
    const Path& file,
    const std::function<std::optional<std::string>(std::string_view stored, const std::string& where)>& follow) {
    RuleFile content = ReadRuleFile(file);
    // Left alone, because `TAutomationManager::Init` does not use the rules of such a file but
    // imports the old lists instead.
    if (content.version == "1.0")
        return;
    bool changed = false;
    // An empty result of `follow` leaves the path as it is. Both paths of a rule are offered
    // whatever its kind, so `follow` also gets empty ones, such as the folder of an inbox source.
    const auto offer = [&](std::string& stored, const std::string& where) {
        if (const auto after = follow(stored, where)) {
            stored = *after;
            changed = true;
        }
    };
    int number = 0;
    for (TAutoRule& rule : content.rules) {
        // Counts from 1, as XPath does: the folder of the second rule is reported as
        // "rule[2]/source/directory".
        const std::string rulePath = Format("%s, /automation/rules/rule[%d]", file, ++number);
        offer(rule.sourceDir, rulePath + "/source/directory");
        offer(rule.targetFilename, rulePath + "/target/filename");
    }
    // An untouched file is not rewritten, even if reading repaired strings in it. When it is
    // rewritten, those repairs are stored along with the new paths.
    if (changed)
        WriteRuleFile(file, content.rules);
}

} // namespace qx5
