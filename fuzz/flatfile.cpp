// Reads and writes data with a flat-file definition that has every kind of frame. No input makes that fail.

#include "edi/support/edi_fixture.h"

using namespace qx5;

namespace {

struct Installation : test::EdiServices {
    Installation() {
        Define(R"(
structure ALL.msg class=FlatFile
  | CC=" EC=\ DC=, FR 0 File ( FR 1 Group S:G P (
  |   FR 2 Csv S:C E:$UNIX-LF$ "D:;" ( FLD 3 A; FLD 4 B T:F D:2; )
  |   FR 5 Fixed S:F L:9 X ( FLD 6 C X:2,3 T:I AR; FLD 7 D X:5,9; )
  |   FR 8 Tagged S:T FE:| ( FLD 9 E I:e=; FLD A F I:f=; FR B Rest ( FLD C G; ) )
  | ) )
)");
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Installation services;
    test::Written(test::ReadMessage("ALL.msg", {reinterpret_cast<const char*>(data), size}));
    services.Log().Clear();
    return 0;
}
