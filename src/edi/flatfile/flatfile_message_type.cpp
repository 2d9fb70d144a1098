/*
 * Builds the IDs of flat-file types, and gets the values that tell one message from another by
 * reading it with the preferred structure file.
 */
#include "edi/flatfile/flatfile_message_type.h"

#include "edi/messages/type_list_file.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "foundation/dates.h"
#include "platform/format.h"
#include "platform/position_keeper.h"

namespace qx5 {

std::string FlatFileTypeID(std::string_view name) {
    // An empty name is allowed and leaves the bar at the end. The same text serves as the type's
    // section in the settings.
    return Format("%s|%s", kTypeClassFlatFile, name);
}

TDefaultFlatFileMsg::TDefaultFlatFileMsg() : NamedMessageType(kTypeClassFlatFile) {}

std::optional<UniqueInfo> TDefaultFlatFileMsg::GetUniqueInfo(Stream& stream) {
    // The fields are looked up in a model made from the structure file, so without one there is no
    // result.
    if (PreferredMsgStructFile().empty())
        return std::nullopt;
    const TDataMessage message = CreateDataMsg(StructurePath(PreferredMsgStructFile()));
    IDataModel& model = message.DataModel();
    // Reading the data moves the stream; the keeper lets the caller go on from where it was.
    const PositionKeeper keeper(stream);
    model.ReadData(stream);

    const auto textOf = [&](AnsiView name) { return model.GetFieldDataAsStr(model.GetNode(name)); };
    Node* date = model.GetNode(Fields().date);
    // A date or time field with a value is written as YYMMDD. An empty one, or a field of another
    // type, gives its text as it stands.
    const bool hasDate = IsDateOrTime(model.GetFieldTypeInfo(date).fieldType) && !model.GetFieldDataIsEmpty(date);
    return UniqueInfo{.date = hasDate ? ToAnsi(DateTimeToStrFmt("YYMMDD", model.GetFieldDataAsDateTime(date)))
                                      : textOf(Fields().date),
                      .custNo = textOf(Fields().custNo),
                      .id1 = textOf(Fields().id1),
                      .id2 = textOf(Fields().id2),
                      .type = ToAnsi(IniFileSectionName())};
}

} // namespace qx5
