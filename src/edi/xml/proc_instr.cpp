/*
 * Keeps a message's type, partner and date in a processing instruction inside the XML document, as
 * a pair list in comma text. The stream functions parse the whole document, change the instruction
 * and write the document out again, formatted. Their empty result means that there is no new
 * document, either because the text could not be parsed or because there was nothing to change.
 */
#include "edi/xml/proc_instr.h"

#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "edi/messages/named_message_type.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/msg_infos.h"
#include "edi/model/pair_list.h"
#include "foundation/dates.h"
#include "foundation/xml_helpers.h"
#include "platform/clock.h"
#include "platform/position_keeper.h"
#include "platform/xml/xml_parse_error.h"

namespace qx5 {
namespace {

constexpr char kTarget[] = "oqxinfo";

/// Walks by hand: the XPath engine refuses documents of more than ten million nodes.
XmlNode FindInstruction(XmlNode parent) {
    // Goes depth first in document order, so the first instruction wins, at whatever level it
    // stands. The recursion gets as deep as the elements are nested.
    for (XmlNode node = parent.FirstChild(); node; node = node.NextSibling()) {
        if (node.Type() == XmlNodeType::ProcessingInstruction && node.LocalName() == kTarget)
            return node;
        if (const XmlNode found = FindInstruction(node))
            return found;
    }
    return {};
}

/// A parser error is logged behind `failure` with `pattern`, which takes the parser's line and position.
std::optional<XmlDocument> LoadOrLog(Stream& stream, const std::string& failure, const std::string& pattern) {
    const PositionKeeper keeper(stream);
    const Bytes text = stream.ReadAll();
    try {
        return XmlDocument::Parse(text);
    } catch (const EXmlParseError& error) {
        // The caller's pattern takes the line and the position; the two texts added here must stay
        // behind them, since the arguments are matched by order.
        SysWatch().Error(failure + error.Describe(pattern + "\r\n%s\r\n\"%s\"", text), kDetail);
        return std::nullopt;
    }
}

MemoryStream Formatted(const XmlDocument& document) {
    MemoryStream stream;
    SaveXMLFormatted(document, stream, true);
    // Writing leaves the position at the end, and callers read from the start.
    stream.Seek(0);
    return stream;
}

} // namespace

std::string ProcInstrToday() {
    return DateTimeToStrFmt("YYMMDD", Now());
}

// "ORDERS" becomes "XML|ORDERS", and "XML|ORDERS" stays as it is, so names may be passed with or
// without the prefix.
std::string XmlTypeID(std::string_view name) {
    return (name.starts_with("XML|") ? "" : "XML|") + std::string(name);
}

std::optional<ProcInstr> GetProcInstr(const XmlDocument& document) {
    const XmlNode instruction = FindInstruction(document.Node());
    if (!instruction)
        return std::nullopt;
    const PairList<std::string> pairs(instruction.Text());
    return ProcInstr{pairs.Value("typeid"), pairs.Value("partner"), pairs.Value("date")};
}

void SetProcInstr(XmlDocument& document, const ProcInstr& values) {
    const XmlNode instruction = FindInstruction(document.Node());
    // Starts from the pairs already there, so that keys other than these three survive.
    PairList<std::string> pairs(instruction.Text());
    pairs.Set("typeid", values.typeID);
    pairs.Set("partner", values.partner);
    pairs.Set("date", values.date);
    // A new instruction goes to the end of the document, behind the top element. `FindInstruction`
    // still reaches it, as it starts at the document node.
    if (instruction)
        instruction.SetText(pairs.CommaText());
    else
        document.Node().AppendProcessingInstruction(kTarget, pairs.CommaText());
}

IdentifiedType IdentifyXMLMsgType(Stream& stream) {
    const auto document =
        LoadOrLog(stream, "", TrEdi("Error identifying XML message type: XML parser error in line %d at %d."));
    const auto instruction = document ? GetProcInstr(*document) : std::nullopt;
    // An empty type stands both for a document that cannot be parsed and for one without the
    // instruction; only the first is logged.
    return {.typeID = instruction ? XmlTypeID(instruction->typeID) : std::string()};
}

std::optional<MemoryStream> AddProcInstr(Stream& inStream, const ProcInstr& values) {
    auto document = LoadOrLog(inStream, Format(TrEdi("Error marking file as \"%s\":"), XmlTypeID(values.typeID)) + ' ',
                              TrEdi("XML parser error in line %d at %d."));
    if (!document)
        return std::nullopt;
    SetProcInstr(*document, values);
    return Formatted(*document);
}

std::optional<MemoryStream> XMLCheckAndAddProcInstrs(std::string_view partnerKeyCode, std::string_view fileName,
                                                     Stream& stream) {
    for (const std::string& name : GetMsgTypes(kClassXml)) {
        const std::string setting = TSettingsManager::BuildPath({"EDI", XmlTypeID(name), "Partners"});
        // The first type whose pattern matches decides, in the order of `GetMsgTypes`. If the
        // document then cannot be parsed, no further type is tried, and the result is empty as if
        // none had matched.
        if (MatchesPartnerPattern(Settings().GetGlobalDef(setting, ""), partnerKeyCode, fileName))
            return AddProcInstr(stream, {name, std::string(partnerKeyCode), ProcInstrToday()});
    }
    return std::nullopt;
}

std::optional<MemoryStream> WithoutProcInstr(Stream& inStream) {
    const auto document = GetXMLFromStream(inStream);
    const XmlNode instruction = document ? FindInstruction(document->Node()) : XmlNode();
    if (!instruction)
        return std::nullopt;
    // The node refers into the document, so `Formatted` writes it without the instruction. Only
    // the first one is taken out.
    instruction.Remove();
    return Formatted(*document);
}

void RemoveProcInstr(Stream& stream) {
    const auto plain = WithoutProcInstr(stream);
    if (!plain)
        return;
    // The new text overwrites the old from the start. It may be shorter, so the size is set
    // afterwards to cut off what remains of the old text.
    stream.Seek(0);
    stream.Write(plain->Data());
    stream.SetSize(plain->Size());
    stream.Seek(0);
}

} // namespace qx5
