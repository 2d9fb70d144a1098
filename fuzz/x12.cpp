// Takes data through the X12 identification, parser and writer. Each answers or throws one of our exceptions.

#include "edi/messages/message_container.h"
#include "edi/support/edi_fixture.h"

using namespace qx5;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::EdiServices services;
    MemoryStream stream(Bytes(reinterpret_cast<const char*>(data), size));
    try {
        if (TMessageContainer container; container.LoadFromStream(stream))
            container.GetUniqueInfo();
        test::Written(test::ReadMessage("ASCX12_FA.msg", stream.Data()));
    } catch (const Exception&) {
    }
    services.Log().Clear();
    return 0;
}
