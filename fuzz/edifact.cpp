// Takes data through identification, splitting, parsing, the readable text and writing. Whatever the input, each
// step answers or throws one of our exceptions.

#include "edi/messages/message_container.h"
#include "edi/model/definition_files.h"
#include "edi/model/generic_xml/data_model_to_xml.h"
#include "edi/support/edi_fixture.h"

using namespace qx5;

namespace {

void ShowText(Stream& stream) {
    TMessageContainer container;
    if (!container.LoadFromStream(stream) || container.IsXML())
        return;
    container.GetUniqueInfo();
    MsgTypList().CreateInstance(container.MessageType())->ToStrings(*container.GetMsgStream(), "", 0);
}

void Rewrite(Stream& stream) {
    const TDataMessage message = CreateDataMsg(StructurePath("DELJIT_D96A.msg"), ReadingParams(stream.Size() % 2));
    message.DataModel().ReadData(stream);
    test::Written(message);
    TDataModel2XML::Data2XML(message);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::EdiServices services;
    for (const auto step : {ShowText, Rewrite}) {
        MemoryStream stream(Bytes(reinterpret_cast<const char*>(data), size));
        try {
            step(stream);
        } catch (const Exception&) {
        }
    }
    services.Log().Clear();
    return 0;
}
