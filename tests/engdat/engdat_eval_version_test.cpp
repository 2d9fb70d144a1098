/*
 * Checks how the ENGDAT version is recognised, first in EDIFACT text and then in streams that may
 * hold XML, EDIFACT or neither. The stream checks also pin down that asking for the version leaves
 * the read position where it was.
 */
#include "edi/support/edi_fixture.h"
#include "engdat/engdat_eval_version.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using enum TEngDatMsgVersion;

/// An interchange header, and then the text.
std::string Interchange(std::string_view rest) {
    std::string text = "UNB+UNOB:1+O0013OWN:OD+O0013PARTNER:OD+250124:0915+25012409153000012'";
    text.append(rest);
    return text;
}

TEST(EngdatEvalVersion, TheNumberBehindEngdatInTheMessageHeader) {
    // The number is compared by value, so 002 and 2 both give engdatV2. A 3 is unknown here
    // because version three is reported for XML. The last row has no interchange header, and so
    // its ENGDAT:001 does not count.
    for (const auto& [head, version] : std::vector<std::pair<std::string, TEngDatMsgVersion>>{
             {Interchange("UNH+1+ENGDAT:001:OD'"), engdatV1},
             {Interchange("UNH+1+ENGDAT:002:OD'"), engdatV2},
             {Interchange("UNH+1+ENGDAT:2:OD'"), engdatV2},
             {Interchange("UNH+1+ENGDAT:3:OD'"), unknown},
             {Interchange("UNH+1+ENGDAT:00x:OD'"), unknown},
             {Interchange("UNH+1+ENGDAT:00001'"), unknown},
             {Interchange("UNH+1+ORDERS:D:96A:UN'"), unknown},
             {"ENGDAT:001:OD'", unknown},
         })
        EXPECT_EQ(EdifactEngdatVersion(head), version) << head;
}

class EngdatEvalStreams : public EdiTest {};

TEST_F(EngdatEvalStreams, XmlIsVersionThreeAndThePositionStays) {
    MemoryStream xml{Bytes(R"(<?xml version="1.0"?><EngDatMessage/>)")};
    // A start other than 0 shows that the old position is restored, not merely rewound.
    xml.Seek(5);
    EXPECT_EQ(GetVersion(xml), engdatV3);
    EXPECT_EQ(xml.Position(), 5);

    MemoryStream edifact{Bytes(Interchange("UNH+1+ENGDAT:002:OD'UNT+2+1'UNZ+1+25012409153000012'"))};
    EXPECT_EQ(GetVersion(edifact), engdatV2);
    EXPECT_EQ(edifact.Position(), 0);

    MemoryStream other{Bytes("just some text")};
    EXPECT_EQ(GetVersion(other), unknown);
}

} // namespace
} // namespace qx5::test
