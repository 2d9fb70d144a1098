// Feeds messages from outside to the CAPI message reader, as CAPI would deliver them, and what the line takes from
// a call's numbers and NCPI. Whatever arrives, the reader throws its own error or yields a message that writes and
// reads back to the same bytes.

#include "oftp/capi/capi_messages.h"
#include "oftp/capi/capi_builders.h"
#include "oftp/capi/capi_info.h"

#include <cstdint>
#include <cstdlib>

using namespace qx5::oftp;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CapiMessage message;
    try {
        message = ReadCapiMessage({data, size});
    } catch (const ECapiMessageError&) {
        return 0;
    }
    if (const auto* call = message.As<ConnectInd>()) {
        CompNumbers(call->calledPartyNumber, "4567");
        CompNumbers(call->calledPartyNumber, "");
        CallingNumberOf(*call);
        CalledNumberOf(*call);
        ConnectRespInit(message, ConnectReject::accept, kB2X75V42bis);
    }
    if (const auto* b3 = message.As<ConnectB3Ind>()) {
        ReadNcpiAddresses(b3->ncpi);
        if (X25AnswerNcpi(b3->ncpi).size() > 80)
            std::abort();
    }
    if (std::holds_alternative<OtherMessage>(message.parameters))
        return 0;
    const std::vector<std::uint8_t> written = WriteCapiMessage(message);
    if (WriteCapiMessage(ReadCapiMessage(written)) != written)
        std::abort();
    return 0;
}
