// Reads a structure file. Whatever loads must be fit to be written again, and to read and write data.

#include "edi/support/edi_fixture.h"
#include "edi/support/edifact_samples.h"

using namespace qx5;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static test::EdiServices services;
    services.Log().Clear();
    MemoryStream written;
    try {
        TDataMessage message(kClassEdifact);
        message.ReadStructure({reinterpret_cast<const char*>(data), size});
        message.WriteStructure(TStructType::stSubset, written, kHeaderVerWrite, size % 2);

        MemoryStream interchange(test::Interchange(test::DelforMessage("1")));
        message.DataModel().ReadData(interchange);
        test::Written(message);
    } catch (const Exception&) {
    }
    return 0;
}
