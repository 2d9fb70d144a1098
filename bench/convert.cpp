// A converter is made for every message, as its callers do; its script must still be compiled only once.

#include "bench/support/measure.h"
#include "edi/convert/script_host.h"
#include "edi/support/convert_fixture.h"

int main() {
    using namespace qx5;
    test::ConvertServices services;
    services.DefineConverter(R"("@GLIN|C212|7140" nsExtern Map "" LIST.msg "@GLIN|C212|7140")",
                             "function Map(D, S: String; Input: Variant): Variant;"
                             "begin Result := PadLeft(Input, 8, '0') end; begin end.");
    const double seconds = bench::Seconds([&] {
        for (int i = 0; i < 1000; ++i)
            services.Convert("LIN+++A'QTY+1:5'LIN+++B'QTY+1:7'");
    });
    bench::ReportAmount("converting 1,000 messages", seconds, "s", 2);
    bench::ReportAmount("compilations for them", static_cast<double>(Scripts().CompileCount()), "", 1);
}
