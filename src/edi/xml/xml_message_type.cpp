/*
 * Collects the values that identify an XML message. GetUniqueInfo loads the type's structure file
 * into a message, reads the stream through its model and takes the values from the configured
 * paths. The instruction is read separately, straight from the stream.
 */
#include "edi/xml/xml_message_type.h"

#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "edi/xml/proc_instr.h"
#include "foundation/dates.h"
#include "foundation/xml_helpers.h"
#include "platform/position_keeper.h"

namespace qx5 {
namespace {

/// `dateField` is a path, which a format in brackets may follow. A text that does not fit the format stays as it is.
AnsiString DateOf(IDataModel& model, AnsiView dateField) {
    // With "Date[DD.MM.YYYY]" and the text "05.03.2024" the result is "240305". Empty brackets
    // name no format, so the text stays.
    const bool hasFormat = dateField.ends_with(']') && dateField.find('[') != AnsiView::npos;
    const AnsiString text =
        model.GetFieldDataAsStr(model.GetNode(hasFormat ? dateField.substr(0, dateField.find('[')) : dateField));
    if (!hasFormat)
        return text;
    dateField.remove_suffix(1);
    const std::string format = ToUtf8(dateField.substr(dateField.rfind('[') + 1));
    const auto date = format.empty() ? std::nullopt : StrToDateTimeFmt(format, text);
    return date ? ToAnsi(DateTimeToStrFmt("YYMMDD", *date)) : text;
}

ProcInstr InstructionOf(Stream& stream) {
    const auto document = GetXMLFromStream(stream);
    return document ? GetProcInstr(*document).value_or(ProcInstr()) : ProcInstr();
}

} // namespace

TDefaultXMLMsg::TDefaultXMLMsg() : NamedMessageType(kClassXml) {}

std::optional<UniqueInfo> TDefaultXMLMsg::GetUniqueInfo(Stream& stream) {
    if (PreferredMsgStructFile().empty())
        return std::nullopt;
    // The model below is a reference into this message, so the message has to live as long as the
    // model is used.
    const TDataMessage message = CreateDataMsg(StructurePath(PreferredMsgStructFile()));
    const ProcInstr instruction = InstructionOf(stream);
    IDataModel& model = message.DataModel();
    // Reading the data moves the stream, so the keeper must be made before it to hold the caller's
    // position.
    const PositionKeeper keeper(stream);
    model.ReadData(stream);

    const auto textOf = [&](AnsiView path) { return model.GetFieldDataAsStr(model.GetNode(path)); };
    return UniqueInfo{.date = Fields().date.empty() ? ToAnsi(instruction.date) : DateOf(model, Fields().date),
                      .custNo = Fields().custNo.empty() ? ToAnsi(instruction.partner) : textOf(Fields().custNo),
                      .id1 = textOf(Fields().id1),
                      .id2 = textOf(Fields().id2),
                      .type = ToAnsi(IniFileSectionName())};
}

} // namespace qx5
