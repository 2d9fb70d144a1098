/*
 * Ties the X12 functions and classes to kClassAscX12 in the lists of models and message types.
 */
#include "edi/x12/register_x12.h"

#include "edi/messages/type_list_file.h"
#include "edi/model/msg_class_list.h"
#include "edi/x12/x12_envelope_check.h"
#include "edi/x12/x12_message_type.h"
#include "edi/x12/x12_model.h"
#include "edi/x12/x12_splitter.h"
#include "foundation/text.h"

namespace qx5 {

void RegisterX12() {
    MsgClassList().RegisterDataModel(
        kClassAscX12, [] { return std::make_unique<TDataModel_ASCX12>(); }, SplitX12, IdentifyASCX12);
    MsgClassList().RegisterEnvelopeCheck(kClassAscX12, CheckX12Envelope);
    // All codes share one class and one identifying function. With no codes, the model and the
    // envelope check are still registered.
    for (const std::string& typeID : GetMsgTypes(kClassAscX12))
        MsgTypList().RegisterMsg(MessageTypeClassOf<TMessageASCX12Default>, Trim(typeID), kClassAscX12,
                                 IdentifyASCX12MsgType, ClassPlace::mainClass);
}

} // namespace qx5
