/*
 * Recognises X12 data by its first bytes and turns whole messages into indented text for viewing
 * and printing. The identifying functions and GetUniqueInfo look only at the head of the stream,
 * where they need an ISA segment and, for the type, a GS close behind it. Viewing and printing
 * both go through ReadText, which loads the data into a model by the preferred structure file and
 * walks its tree. The printing path adds escaping, copies and the dialog on top.
 */
#include "edi/x12/x12_message_type.h"

#include "common/oplog/sys_watch.h"
#include "common/printing/print_markup.h"
#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/x12/isa_header.h"
#include "foundation/text.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

/// Room for an ISA segment whose elements are wider than the standard's, and the 10 bytes behind it where GS begins.
constexpr std::size_t kHeadRoom = 512;
constexpr std::size_t kGsWindow = 10;
constexpr int kIndentStep = 2;
constexpr std::size_t kMaxLabelPadding = 36;

/// The start of the data. The position stays.
AnsiString Head(Stream& stream) {
    const PositionKeeper keeper(stream);
    return AnsiString(AsAnsi(stream.ReadUpTo(kHeadRoom)));
}

/// The ISA segment at the start of `head`, when it can be read and a GS follows within its 10 bytes.
struct IsaAndGroup {
    IsaHeader isa;
    AnsiString functionalID; ///< GS01
};

/// Where GS01 stands in the 10 bytes from `end` on; none when no GS begins there.
std::optional<std::size_t> FunctionalIDAt(AnsiView head, std::size_t end, char elementSeparator) {
    const AnsiString start = AnsiString("GS") + elementSeparator;
    const std::size_t from = std::min(end, head.size());
    // The whole of "GS" and its separator must lie in the window, so at most 7 bytes, such as line
    // breaks, may stand in front.
    const std::size_t found = head.substr(from, kGsWindow).find(start);
    // Counted from the start of `head`. With an ISA that ends at 106 and a CR LF behind it, GS is
    // found at 2, and GS01 stands at 106 + 2 + 3 = 111.
    return found == AnsiView::npos ? std::nullopt : std::optional(from + found + start.size());
}

std::optional<IsaAndGroup> ReadIsaAndGroup(AnsiView head) {
    auto reading = ReadIsaHeader(head);
    if (!reading.header)
        return std::nullopt;
    const IsaHeader& isa = *reading.header;
    const auto functionalID = FunctionalIDAt(head, isa.end, isa.elementSeparator);
    if (!functionalID)
        return std::nullopt;
    // `isa` refers to the header that is moved away here, so it must not be used after this line.
    // The place of GS01 is an offset into `head` and is not affected.
    return IsaAndGroup{std::move(*reading.header), Trim(head.substr(*functionalID, 2))};
}

/// A line for each field that has a value, with the colons below each other.
void AddFieldLines(IDataModel& model, Node* node, const AnsiString& indent, std::vector<std::string>& lines) {
    // The rows are collected first because the width of the longest label must be known before any
    // label is padded.
    std::vector<std::pair<AnsiString, AnsiString>> rows;
    std::size_t width = 0;
    for (Node* field : model.EnumFields(node)) {
        if (model.GetFieldDataIsEmpty(field))
            continue;
        const AnsiString text = model.LookUpFieldData(field);
        // The looked-up text wins; a field without one shows its plain data.
        rows.emplace_back(model.GetNodeLongName(field), text.empty() ? model.GetFieldDataAsStr(field) : text);
        width = std::max(width, rows.back().first.size());
    }
    for (auto& [label, value] : rows) {
        // The padding is capped, so colons may miss each other beside a very long label: with a
        // width of 50, a label of 10 gets 36 blanks, not 40, and its colon stands 4 places further
        // left. Padding comes before ToUtf8, which may turn one character into several bytes.
        label.append(std::min(width - label.size(), kMaxLabelPadding), ' ');
        lines.push_back(ToUtf8(indent + label + " : " + value));
    }
}

// `indent` is a copy, so each level adds its two blanks for itself and the levels below: 2 for the
// children of the root, 4 for theirs.
void AddChildLines(IDataModel& model, Node* parent, AnsiString indent, std::vector<std::string>& lines) {
    indent.append(kIndentStep, ' ');
    for (Node* node : model.EnumChildNodes(parent)) {
        // Each repeat is written out with its fields and all its children before the model moves
        // on to the next.
        for (bool more = model.GetNodeDataFirst(node, Level::subTree); more;
             more = model.GetNodeDataNext(node, Level::subTree)) {
            // A node without a title gets neither the blank line nor a heading, but its fields and
            // children still appear, and the children are still indented further.
            if (const AnsiString title = model.GetNodeLongName(node); !title.empty())
                lines.insert(lines.end(), {"", ToUtf8(indent + title)});
            AddFieldLines(model, node, indent, lines);
            AddChildLines(model, node, indent, lines);
        }
    }
}

} // namespace

/// An ISA whose separators cannot be told apart is X12 still, when a GS follows, so that it is refused as such.
std::string IdentifyASCX12(Stream& stream) {
    const AnsiString head = Head(stream);
    const IsaReading reading = ReadIsaHeader(head);
    // An ambiguous reading carries no header, so the element separator is fetched from `head`
    // again, at offset 3 behind the byte order mark. That index is valid because `ambiguous` is
    // only set once the text has proved longer; the test must therefore stay in front.
    const bool isX12 =
        reading.header
            ? ReadIsaAndGroup(head).has_value()
            : reading.ambiguous && FunctionalIDAt(head, reading.end, head[ByteOrderMarkSize(head) + 3]).has_value();
    return isX12 ? kClassAscX12 : "";
}

// A GS01 of PO gives the type "PO" and the hint "ASCX12/PO". An ambiguous ISA gives an empty
// result here, although IdentifyASCX12 may accept the data as X12.
IdentifiedType IdentifyASCX12MsgType(Stream& stream) {
    const auto found = ReadIsaAndGroup(Head(stream));
    if (!found)
        return {};
    return {.typeID = ToUtf8(found->functionalID), .typeHint = "ASCX12/" + ToUtf8(found->functionalID)};
}

void TMessageASCX12Default::Init(std::string_view typeID) {
    typeID_ = typeID.substr(0, typeID.find('|')); // the generic XML form ends a type ID with a bar
    const std::string description = GetMsgTypeDescription(kClassAscX12, typeID_);
    name_ = description.empty() ? GetShortName() : GetShortName() + " - " + description;
}

TMessageActions TMessageASCX12Default::Actions(TMessageActionMode mode) const {
    using enum TMessageAction;
    if (mode == TMessageActionMode::mamIncoming)
        return {maView, maPrint};
    return {maView, maPrint, maSend};
}

TMessageAutoProcessOptions TMessageASCX12Default::AutoProcOptions(std::string_view) const {
    return ReadAutoProcOptions(IniFileSectionName());
}

// A readable ISA is enough; without a GS close behind it the type is left empty.
std::optional<UniqueInfo> TMessageASCX12Default::GetUniqueInfo(Stream& stream) {
    const AnsiString head = Head(stream);
    const auto isa = ReadIsaHeader(head).header;
    if (!isa)
        return std::nullopt;
    const auto group = ReadIsaAndGroup(head);
    // `elements` counts from 0 and Element from 1. A header that was read holds 16 elements, so
    // index 8 exists.
    return UniqueInfo{.date = isa->elements[8], // ISA09, as it stands
                      .custNo = isa->Element(6),
                      .id1 = isa->Element(13),
                      .type = group ? group->functionalID : AnsiString()};
}

std::optional<MessageText> TMessageASCX12Default::ToStrings(Stream& stream, std::string_view, int) {
    return MessageText{ReadText(stream)};
}

bool TMessageASCX12Default::Print(Stream& stream, std::string_view, int) {
    // Lives until the function returns, so the operation spans the printing.
    const auto operation = SysWatch().BeginOperation("PrintASCX12");
    return PrintText(stream, false);
}

bool TMessageASCX12Default::PrintDlg(Stream& stream, std::string_view, int) {
    // The type of the fallback, text or number, picks the kind of setting that is read.
    const auto setting = [&](const char* key, const auto& fallback) {
        return Settings().GetGlobalDef(Format("EDI|%s|%s", IniFileSectionName(), key), fallback);
    };
    // Selected before PrintText, so that the job starts with the printer settings stored for this
    // message type.
    TextPrinter().Select({.printerName = setting("Printer", ""),
                          .paper = setting("Paper", 0),
                          .bin = setting("Bin", 0),
                          .orientation = ToOrientation(setting("Orientation", 0))});
    return PrintText(stream, true);
}

// The list stays empty when the model cannot read the data. ToStrings then still returns a text,
// one without lines, rather than nothing.
std::vector<std::string> TMessageASCX12Default::ReadText(Stream& stream) const {
    const TDataMessage message = CreateDataMsg(StructurePath(PreferredMsgStructFile()));
    std::vector<std::string> lines;
    if (IDataModel& model = message.DataModel(); model.ReadData(stream))
        AddChildLines(model, model.GetRootNode(), {}, lines);
    return lines;
}

bool TMessageASCX12Default::PrintText(Stream& stream, bool withDialog) const {
    const PositionKeeper keeper(stream);
    PrintJob job{.lines = ReadText(stream)};
    // Escaped here and not in ReadText, because ToStrings hands out the same lines without print
    // markup.
    std::ranges::transform(job.lines, job.lines.begin(), EscapeMarkup);
    job.copies = ReadPrintCopies(IniFileSectionName());
    job.withDialog = withDialog;
    return PrintStrings(std::move(job));
}

} // namespace qx5
