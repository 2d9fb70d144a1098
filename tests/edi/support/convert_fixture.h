#pragma once

#include "edi/convert/message_converter.h"
#include "edi/support/edi_fixture.h"

namespace qx5::test {

/// Converters between messages of the small EDIFACT structure "LIST.msg":
/// BGM, DTM (conditional), a group of LIN and up to nine QTY, a conditional group of RFF, and CNT.
class ConvertServices : public EdiServices {
public:
    ConvertServices();

    /// Defines "test.cnv". In `rules` and `script`, "@" stands for the message's path, and "@G" for the group of LIN.
    /// `rules` are lines "PATH KIND ITEM…".
    void DefineConverter(std::string_view rules, std::string_view script, int header = 4);

    /// An interchange whose message has these segments after its BGM.
    static Bytes List(std::string_view segments);
    static Path ConverterFile();
    /// Converts `List(segments)` and gives the result's segments from BGM up to UNT; "failed" for false.
    static std::string Convert(std::string_view segments, const ConverterOptions& options = {});
};

class ConvertTest : public ::testing::Test, protected ConvertServices {};

} // namespace qx5::test
