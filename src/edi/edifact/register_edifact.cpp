/*
 * Makes EDIFACT known to the class lists: the data model with its splitter and identifier, the
 * envelope check, and a message type for each listed ID.
 */
#include "edi/edifact/register_edifact.h"

#include "edi/edifact/edifact_envelope_check.h"
#include "edi/edifact/edifact_message_type.h"
#include "edi/edifact/edifact_model.h"
#include "edi/edifact/edifact_splitter.h"
#include "edi/edifact/iftmin_message_type.h"
#include "edi/messages/type_list_file.h"
#include "edi/model/msg_class_list.h"

namespace qx5 {

void RegisterEdifact() {
    MsgClassList().RegisterDataModel(
        kClassEdifact, [] { return std::make_unique<TEdifactDModel>(); }, SplitEDIFACTPlaced, IdentifyEDIFACT);
    MsgClassList().RegisterEnvelopeCheck(kClassEdifact, CheckEdifactEnvelope);
    for (const std::string& typeID : GetMsgTypes(kClassEdifact))
        MsgTypList().RegisterMsg(MessageTypeClassOf<TMessageEDIFACTDefault>, typeID, kClassEdifact,
                                 IdentifyEDIFACTMsgType, ClassPlace::mainClass);
    // Stands after the loop, so that an entry the loop may have registered for this type exists by
    // the time it is overridden.
    MsgTypList().RegisterMsg(MessageTypeClassOf<TMessageEDIFACT_IFTMIN>, "IFTMIN|97B|VDA008", kClassEdifact,
                             IdentifyEDIFACTMsgType, ClassPlace::overrideExisting);
}

} // namespace qx5
