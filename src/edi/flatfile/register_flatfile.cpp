/*
 * Makes flat files known to the class list and the type list, with one model factory and one type
 * per name.
 */
#include "edi/flatfile/register_flatfile.h"

#include "edi/flatfile/flatfile_header.h"
#include "edi/flatfile/flatfile_message_type.h"
#include "edi/flatfile/flatfile_model.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/msg_class_list.h"

namespace qx5 {

void RegisterFlatFile() {
    MsgClassList().RegisterDataModel(
        kClassFlatFile, [] { return std::make_unique<TFlatfileDataModel>(); }, nullptr, IdentifiyFlatfile);
    // The types share one message class and one identification function; only the type ID differs.
    for (const std::string& name : GetMsgTypes(kTypeClassFlatFile))
        MsgTypList().RegisterMsg(MessageTypeClassOf<TDefaultFlatFileMsg>, FlatFileTypeID(name), kTypeClassFlatFile,
                                 IdentifyFlatFileMsgType, ClassPlace::mainClass);
}

} // namespace qx5
