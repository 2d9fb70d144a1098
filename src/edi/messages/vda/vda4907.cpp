/*
 * Sets up the VDA 4907 message type, from its names, permitted actions and structure file to its
 * text function, and tells whether it is printed and sent automatically.
 */
#include "edi/messages/vda/vda4907.h"

#include "edi/messages/vda/generic_texts.h"
#include "platform/format.h"

namespace qx5 {

void TMessage4907::Init(std::string_view) {
    using enum TMessageAction;
    type_ = {.typeID = "4907",
             .shortName = "VDA 4907",
             .longName = TrEdi("VDA 4907 - Delivery data"),
             .allActions = {maView, maPrint, maSkip, maSend},
             .inActions = {maPrint},
             .outActions = {maSend},
             .msgStructFileDE = "VDA4907_V02.msg",
             .msgStructFileEN = "VDA4907_V02.msg",
             .getMessageText = VDA4907Text};
}

TMessageAutoProcessOptions TMessage4907::AutoProcOptions(std::string_view) const {
    // Both default to true, so the message is printed and sent unless section 4907 of the settings
    // says otherwise.
    return {.print = VdaSetting("4907", "Print", true), .send = VdaSetting("4907", "Send", true)};
}

} // namespace qx5
