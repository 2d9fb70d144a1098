#include "edi/x12/x12_message_type.h"

#include "common/oplog/sys_watch.h"
#include "common/printing/print_markup.h"
#include "common/printing/text_printer.h"
#include "common/settings/settings.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "foundation/text.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

/// The ISA segment has fixed widths; the size includes its terminator.
constexpr std::size_t kIsaSize = 106;
constexpr std::size_t kHeadSize = kIsaSize + 10;
constexpr std::size_t kElementSeparatorOffset = 3;
constexpr int kIndentStep = 2;
constexpr std::size_t kMaxLabelPadding = 36;

/// The next `size` bytes, or none when there are fewer. The position stays.
std::optional<AnsiString> Peek(Stream& stream, std::size_t size) {
    const PositionKeeper keeper(stream);
    const Bytes head = stream.ReadUpTo(size);
    return head.size() == size ? std::optional(AnsiString(AsAnsi(head))) : std::nullopt;
}

std::optional<AnsiString> FunctionalID(const AnsiString& head) {
    const AnsiString start = AnsiString("GS") + head[kElementSeparatorOffset];
    const std::size_t found = head.find(start, kIsaSize);
    return found == AnsiString::npos ? std::nullopt : std::optional(Trim(head.substr(found + start.size(), 2)));
}

/// A line for each field that has a value, with the colons below each other.
void AddFieldLines(IDataModel& model, Node* node, const AnsiString& indent, std::vector<std::string>& lines) {
    std::vector<std::pair<AnsiString, AnsiString>> rows;
    std::size_t width = 0;
    for (Node* field : model.EnumFields(node)) {
        if (model.GetFieldDataIsEmpty(field))
            continue;
        const AnsiString text = model.LookUpFieldData(field);
        rows.emplace_back(model.GetNodeLongName(field), text.empty() ? model.GetFieldDataAsStr(field) : text);
        width = std::max(width, rows.back().first.size());
    }
    for (auto& [label, value] : rows) {
        label.append(std::min(width - label.size(), kMaxLabelPadding), ' ');
        lines.push_back(ToUtf8(indent + label + " : " + value));
    }
}

void AddChildLines(IDataModel& model, Node* parent, AnsiString indent, std::vector<std::string>& lines) {
    indent.append(kIndentStep, ' ');
    for (Node* node : model.EnumChildNodes(parent)) {
        for (bool more = model.GetNodeDataFirst(node, Level::subTree); more;
             more = model.GetNodeDataNext(node, Level::subTree)) {
            if (const AnsiString title = model.GetNodeLongName(node); !title.empty())
                lines.insert(lines.end(), {"", ToUtf8(indent + title)});
            AddFieldLines(model, node, indent, lines);
            AddChildLines(model, node, indent, lines);
        }
    }
}

} // namespace

std::string IdentifyASCX12(Stream& stream) {
    const auto head = Peek(stream, kIsaSize + 5);
    return head && head->starts_with("ISA") && head->find("GS", kIsaSize) != AnsiString::npos ? kClassAscX12 : "";
}

IdentifiedType IdentifyASCX12MsgType(Stream& stream) {
    const auto head = Peek(stream, kHeadSize);
    const auto typeID = head ? FunctionalID(*head) : std::nullopt;
    if (!typeID)
        return {};
    return {.typeID = ToUtf8(*typeID), .typeHint = "ASCX12/" + ToUtf8(*typeID)};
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

std::optional<UniqueInfo> TMessageASCX12Default::GetUniqueInfo(Stream& stream) {
    const auto head = Peek(stream, kHeadSize);
    if (!head)
        return std::nullopt;
    return UniqueInfo{.date = head->substr(70, 6),          // ISA09
                      .custNo = Trim(head->substr(35, 15)), // ISA06
                      .id1 = Trim(head->substr(90, 9)),     // ISA13
                      .type = FunctionalID(*head).value_or("")};
}

std::optional<MessageText> TMessageASCX12Default::ToStrings(Stream& stream, std::string_view, int) {
    return MessageText{ReadText(stream)};
}

bool TMessageASCX12Default::Print(Stream& stream, std::string_view, int) {
    const auto operation = SysWatch().BeginOperation("PrintASCX12");
    return PrintText(stream, false);
}

bool TMessageASCX12Default::PrintDlg(Stream& stream, std::string_view, int) {
    const auto setting = [&](const char* key, const auto& fallback) {
        return Settings().GetGlobalDef(Format("EDI|%s|%s", IniFileSectionName(), key), fallback);
    };
    TextPrinter().Select({.printerName = setting("Printer", ""),
                          .paper = setting("Paper", 0),
                          .bin = setting("Bin", 0),
                          .orientation = ToOrientation(setting("Orientation", 0))});
    return PrintText(stream, true);
}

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
    std::ranges::transform(job.lines, job.lines.begin(), EscapeMarkup);
    job.copies = ReadPrintCopies(IniFileSectionName());
    job.withDialog = withDialog;
    return PrintStrings(std::move(job));
}

} // namespace qx5
