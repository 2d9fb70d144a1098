/*
 * Registers one message class under many type IDs: the names share TDefaultXMLMsg and the function
 * that reads the instruction, and differ only in the ID that XmlTypeID builds.
 */
#include "edi/xml/register_xml.h"

#include "edi/messages/type_list_file.h"
#include "edi/model/msg_class_list.h"
#include "edi/xml/proc_instr.h"
#include "edi/xml/xml_message_type.h"
#include "edi/xml/xml_model.h"

namespace qx5 {

void RegisterXml() {
    MsgClassList().RegisterDataModel(
        kClassXml, [] { return std::make_unique<TDataModel_XML>(); }, nullptr, IdentifyXML);
    for (const std::string& name : GetMsgTypes(kClassXml))
        MsgTypList().RegisterMsg(MessageTypeClassOf<TDefaultXMLMsg>, XmlTypeID(name), kClassXml, IdentifyXMLMsgType,
                                 ClassPlace::mainClass);
}

} // namespace qx5
