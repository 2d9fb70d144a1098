// Takes VDA data through identification, splitting, reading, writing and every printout of its type. Whatever the
// input, each step answers or throws one of our exceptions.

#include "common/printing/print_markup.h"
#include "edi/messages/vda/vda_message_type.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "edi/vda/vda_records.h"

using namespace qx5;

namespace {

void Use(IMessageType& type, MemoryStream& message) {
    type.GetUniqueInfo(message);
    MarkupParser parser;
    for (const std::string& line : type.ToStrings(message, "", 0).value_or(MessageText()).lines)
        parser.Parse(line);
    test::Written(test::ReadMessage(type.PreferredMsgStructFile(), message.Data()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::EdiServices services;
    [[maybe_unused]] static const bool hasTables = (test::CreateVdaTables(), true);
    MemoryStream stream(Bytes(reinterpret_cast<const char*>(data), size));
    IdentifyVDASatz(stream);
    for (MemoryStream& message : SplitVDA(stream)) {
        const std::string typeID = IdentifyVDAMsgTypes(message).typeID;
        for (const MessageTypeClass typeClass : MsgTypList().GetClasses(typeID)) {
            try {
                Use(*TMessageTypeList::CreateInstanceOf(typeID, typeClass), message);
            } catch (const std::runtime_error&) {
            }
        }
    }
    services.Log().Clear();
    return 0;
}
