/*
 * Prints transport labels from delivery messages and checks the recorded pages: their texts, bar
 * codes, cut lines and number. The fixture creates tables and settings; a test then changes
 * settings, builds records with the sample helpers, calls Print and reads the outcome from
 * Drawn(). Drawn() grows with every printed job of a test, so tests that print repeatedly compare
 * with an earlier count or take the last document. Two tests drive a label field directly instead,
 * and the last one checks for which partners labels print automatically.
 */
#include "common/settings/settings.h"
#include "edi/messages/labels/vda4902.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <set>

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsSupersetOf;
using ::testing::Not;
using ::testing::UnorderedElementsAre;
using Records = std::vector<std::string>;

class TransportLabelTest : public EdiTest {
protected:
    // The order matters: the part table with weights has to be the one that remains. The language
    // setting gives the English captions that the tests search for.
    TransportLabelTest() {
        CreateVdaTables();
        CreateWeightTables();
        Settings().SetSetting("EDI|VDA|4902|Language", "e");
    }

    // Whether printing succeeds or not, the stream has to be back at its start afterwards, so that
    // the same message can be read again.
    bool Print(const Records& records) {
        MemoryStream stream(VdaFile(records));
        TMessage4902 type;
        type.Init("4913");
        const bool printed = type.Print(stream, "Autowerk", 0);
        EXPECT_EQ(stream.Position(), 0);
        return printed;
    }

    /// The texts drawn on the page.
    static std::string Texts(const DrawnPage& page) { return page.Text(); }
};

TEST_F(TransportLabelTest, MastersCarryTheirSinglesAndTheirWeights) {
    ASSERT_TRUE(Print(MasterShipmentRecords()));
    ASSERT_EQ(Drawn().size(), 1u);
    const DrawnDocument& document = Drawn()[0];
    EXPECT_EQ(document.title, "VDA 4902 - Transport label");
    EXPECT_EQ(document.settings.paper, kPaperA5);
    EXPECT_EQ(document.settings.orientation, TPrinterOrientation::poLandscape);
    ASSERT_EQ(document.pages.size(), 7u);

    // Singles come first, in the order of their records, then the masters that the end of the position makes.
    const char* serials[] = {"SPK5", "SPK6", "SPK7", "SPK8", "SPK9", "MM1", "MM2"};
    // The match ignores the order of the symbols but not their number, so an additional or missing
    // bar code fails. Leading zeros of serial and note numbers are dropped: PK0005 gives SPK5 and
    // note 00000001 gives N1.
    for (std::size_t page = 0; page < 7; ++page)
        EXPECT_THAT(document.pages[page].Barcodes(),
                    UnorderedElementsAre("N1", "PA-100",
                                         page < 5    ? "Q6"
                                         : page == 5 ? "Q12"
                                                     : "Q18",
                                         "30SOWN-1", "VLF0815", serials[page], "HCH-9"))
            << page;
    // A single weighs 6 x 0.5 = 3 kg net and 3 + 1.5 = 4.5 kg gross, shown as 5. Masters add up
    // the unrounded weights: M1 has 2 x 4.5 + 10 = 19, M2 has 3 x 4.5 + 10 = 23.5, shown as 24.
    const std::string single = Texts(document.pages[0]);
    EXPECT_THAT(single, AllOf(HasSubstr("(5) Net Weight\n3\n"), HasSubstr("(6) Gross Weight\n5\n"),
                              HasSubstr("(7) No Boxes\n7\n"), HasSubstr("(15) Serial No (S)\nPK5"),
                              HasSubstr("(1) Receiver\nWerk 1, Halle 2\n12345 Stadt"),
                              HasSubstr("Transort label VDA 4902, version 4")));
    // M1 carries 5 div 2 singles of 6 parts, M2 the other three; a box weighs 10 kg, a KLT 1.5 kg, a part 0.5 kg.
    EXPECT_THAT(Texts(document.pages[5]), AllOf(HasSubstr("(5) Net Weight\n6\n"), HasSubstr("(6) Gross Weight\n19\n"),
                                                HasSubstr("(15) Serial No (M)\nM1")));
    EXPECT_THAT(Texts(document.pages[6]), AllOf(HasSubstr("(5) Net Weight\n9\n"), HasSubstr("(6) Gross Weight\n24\n"),
                                                HasSubstr("(9) Quantity (Q)\n18")));
}

TEST_F(TransportLabelTest, PagesHoldOneTwoOrFourLabelsWithCutLines) {
    struct Case {
        bool klt;
        int format;
        std::size_t pages;
        std::size_t dashesOnFirstPage;
    };
    // A page takes `format` labels, or twice as many of the KLT type. The seven labels therefore
    // need 7 / 2 = 4 pages or 7 / 4 = 2 pages, rounded up, and a full page has one cut line fewer
    // than labels. Every case sets both settings, so nothing carries over from the case before.
    const Case cases[] = {{false, 2, 4, 1}, {true, 2, 2, 3}, {true, 1, 4, 1}, {false, 1, 7, 0}};
    for (const auto& [klt, format, pages, dashes] : cases) {
        Settings().SetSetting("EDI|VDA|4902|LabelTypeKLT", klt);
        Settings().SetSetting("EDI|VDA|4902|Format", format);
        const std::size_t before = Drawn().size();
        ASSERT_TRUE(Print(MasterShipmentRecords()));
        ASSERT_EQ(Drawn().size(), before + 1);
        const DrawnDocument& document = Drawn().back();
        EXPECT_EQ(document.pages.size(), pages) << klt << format;
        // A dashed line is drawn in pieces of 20 units; count its pieces at one height as one line.
        std::set<int> heights;
        for (const DrawnLine& line : document.pages[0].lines)
            if (line.from.y == line.to.y && line.to.x - line.from.x <= 20 && line.from.x != line.to.x)
                heights.insert(line.from.y);
        EXPECT_EQ(heights.size(), dashes) << klt << format;
        if (klt) {
            EXPECT_FALSE(document.pages[0].Shows("Gross Weight"));
        }
    }
}

// With KLTNormalMasters the five singles form the first job and the two masters a second one with
// its own title. No Format is set here, and each KLT label gets a page of its own.
TEST_F(TransportLabelTest, KltLabelsAndNormalMastersArePrintedAsTwoJobs) {
    Settings().SetSetting("EDI|VDA|4902|LabelTypeKLT", true);
    Settings().SetSetting("EDI|VDA|4902|KLTNormalMasters", true);
    Settings().SetSetting("EDI|VDA|4902|PrintArrival", true);
    ASSERT_TRUE(Print(MasterShipmentRecords()));
    ASSERT_EQ(Drawn().size(), 2u);
    EXPECT_EQ(Drawn()[0].pages.size(), 5u);
    EXPECT_EQ(Drawn()[1].title, "VDA 4902 - Transport label - Master lables");
    EXPECT_EQ(Drawn()[1].pages.size(), 2u);
    EXPECT_TRUE(Drawn()[0].pages[0].Shows("(14) Change / Arrival date/time"));
    EXPECT_THAT(Drawn()[1].pages[0].Barcodes(), Contains("MM1"));

    // Without masters the KLT run alone prints, and that counts.
    Records singles = ShipmentRecords({PackageRecord("S", "KLT4314", 2, 6, "A1", "A2")});
    EXPECT_TRUE(Print(singles));
    EXPECT_EQ(Drawn().size(), 3u);
}

// A first number without digits is continued with 1, 2 and so on: ABC gives ABC1 to ABC4, and an
// empty one gives bare numbers. The kind X is labelled like a single.
TEST_F(TransportLabelTest, PackageNumbersAndCountsFollowTheRecords) {
    Settings().SetSetting("EDI|VDA|4902|AnzPack", 2);
    ASSERT_TRUE(
        Print(ShipmentRecords({PackageRecord("S", "KLT4314", 4, 1, "ABC"), PackageRecord("S", "KLT4314", 2, 1, ""),
                               PackageRecord("X", "KLT4314", 1, 1, "Z9")})));
    std::vector<std::string> serials;
    for (const DrawnPage& page : Drawn()[0].pages) {
        for (const std::string& code : page.Barcodes())
            if (code.starts_with('S'))
                serials.push_back(code);
        // Seven is the sum 4 + 2 + 1 of the records and also the 0007 that ShipmentRecords types
        // into its 712 record.
        EXPECT_THAT(Texts(page), HasSubstr("(7) No Boxes\n7\n"));
    }
    EXPECT_THAT(serials, ElementsAre("SABC1", "SABC2", "SABC3", "SABC4", "S1", "S2", "SZ9"));
}

TEST_F(TransportLabelTest, AnEnclosedPackageWeighsOnTheFirstLabelOfItsLoadUnit) {
    // The packaging name marks the enclosed package, here in small letters and below in capitals.
    // It gets a label of its own as well, which makes four pages: P1, P2, P3 and M1.
    Records records =
        ShipmentRecords({PackageRecord("M", "BOX", 1, 0, "M1"), PackageRecord("S", "KLT4314", 2, 6, "P1", "P2"),
                         PackageRecord("S", "beipack", 1, 2, "P3")});
    ASSERT_TRUE(Print(records));
    const auto& pages = Drawn()[0].pages;
    ASSERT_EQ(pages.size(), 4u);
    // P1 weighs 3 kg net; the enclosed package, 1 kg net and nothing for its packaging, adds its gross weight of 1.
    EXPECT_THAT(Texts(pages[0]), AllOf(HasSubstr("(5) Net Weight\n4\n"), HasSubstr("(6) Gross Weight\n5\n")));
    EXPECT_THAT(Texts(pages[2]), HasSubstr("(5) Net Weight\n1\n"));
    // An enclosed package that opens its own load unit has nothing to weigh on.
    EXPECT_TRUE(Print(ShipmentRecords({PackageRecord("S", "BEIPACK", 1, 2, "Q1")})));
}

TEST_F(TransportLabelTest, ValuesWithoutABarCodeAreRefusedAndRangesAreChecked) {
    // Code 39 uses the asterisk as its start and stop character, so it cannot be part of a value.
    // The label still prints with the plain text, and the log names the value. Small letters are
    // no obstacle: pk1 is encoded as PK1.
    Records records = ShipmentRecords({PackageRecord("S", "KLT4314", 1, 6, "pk*1")});
    ASSERT_TRUE(Print(records));
    const DrawnPage& page = Drawn()[0].pages[0];
    EXPECT_THAT(page.Barcodes(), Not(Contains(HasSubstr("PK"))));
    EXPECT_TRUE(page.Shows("pk*1"));
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("holds \"Spk*1\", which has no Code 39 bar code")));

    Records lower = ShipmentRecords({PackageRecord("S", "KLT4314", 1, 6, "pk1")});
    ASSERT_TRUE(Print(lower));
    EXPECT_THAT(Drawn().back().pages[0].Barcodes(), Contains("SPK1"));

    // Each record announces 2 packages. A9 to A3 runs backwards, A5 to A4 spans 4 - 5 + 1 = 0
    // numbers, and the last range spans far too many. The exception has to quote both ends and
    // leave the stream at its start.
    for (const auto& [first, last] : {std::pair{"A9", "A3"}, std::pair{"A5", "A4"}, std::pair{"A1", "A99999999"}}) {
        MemoryStream stream(VdaFile(ShipmentRecords({PackageRecord("S", "KLT4314", 2, 6, first, last)})));
        TMessage4902 type;
        type.Init("4913");
        EXPECT_THAT([&] { type.Print(stream, "", 0); },
                    ::testing::ThrowsMessage<Exception>(HasSubstr(Format("\"%s\" to \"%s\"", first, last))));
        EXPECT_EQ(stream.Position(), 0);
    }

    // Without the 719, and with the last packaging record cut to 60 bytes, the message cannot be
    // read whole. Print then returns false and must not have begun a document.
    Records cut = MasterShipmentRecords();
    cut.pop_back();
    cut.back().resize(60);
    const std::size_t before = Drawn().size();
    EXPECT_FALSE(Print(cut));
    EXPECT_EQ(Drawn().size(), before);
}

// The receiver field now starts with the first name line, which the normal label in the masters
// test leaves out, and the street moves to the second field.
TEST_F(TransportLabelTest, TheLongAddressContinuesInTheSecondField) {
    Settings().SetSetting("EDI|VDA|4902|LongAdr", true);
    ASSERT_TRUE(Print(ShipmentRecords({PackageRecord("S", "KLT4314", 1, 6, "A1")})));
    EXPECT_THAT(Texts(Drawn()[0].pages[0]),
                AllOf(HasSubstr("(1) Receiver\nAutowerk AG\nWerk 1, Halle 2\n12345 Stadt\n"),
                      HasSubstr("(2) Cosignee (contd.)\nRing 5\n")));
}

TEST_F(TransportLabelTest, TextsTooWideForTheirBoxAreCondensedEachToItsOwnWidth) {
    DrawnDocument document;
    RecordingCanvas canvas(document);
    document.pages.emplace_back();
    TVDA4902Field field(false, 1, 10);
    // Returns the font width of the last text drawn, where 0 means that the text was not
    // condensed. The field is shared by all calls, so a width kept from one value must not be used
    // for the next.
    const auto widthOf = [&](const std::string& value) {
        field.SetValue(value);
        field.Draw(canvas, {0, 0});
        field.Draw(canvas, {0, 0}); // a second drawing reuses what the first found
        const DrawnText& drawn = document.pages.back().texts.back();
        EXPECT_EQ(drawn.text, value);
        return drawn.font.width;
    };
    EXPECT_EQ(widthOf("Bolt"), 0);
    const int longWidth = widthOf(std::string(40, 'W'));
    EXPECT_GT(longWidth, 1);
    // The recording canvas makes every character as wide as the width asked for, so 40 letters
    // take 40 x `longWidth` units, and 10 more have to fit beside them. The 30 letters tried next
    // leave room for a larger width.
    EXPECT_LE(40 * longWidth + 10, field.Size().x);
    EXPECT_GT(widthOf(std::string(30, 'W')), longWidth);
    // Nothing fits 2,000 characters into the box: the narrowest width is 1.
    EXPECT_EQ(widthOf(std::string(2000, 'W')), 1);
}

TEST_F(TransportLabelTest, ADescriptionOfUpTo22CharactersHasTheLargerType) {
    TVDA4902Field field(false, 0, 10);
    // The values have 21, 22 and 23 characters. The umlaut has to count once: stored as UTF-8 it
    // takes two bytes, which would put the second value over the limit.
    for (const auto& [value, size] : {std::pair{"Getriebegehäuse links", 70}, std::pair{"Getriebegehäuse, links", 70},
                                      std::pair{"Getriebegehäuse, rechts", 50}}) {
        field.SetValue(value);
        EXPECT_EQ(field.FontSize(), size) << value;
    }
}

// The settings change after Init, so AutoProcOptions has to read them at each call. The partner
// list ignores case, p1 matching P1, and an empty partner passes although it is not listed. The
// switch and the list stand under 4913, the message read, while the label's own section is 4902.
TEST_F(TransportLabelTest, AutomaticPrintingIsForTheListedPartners) {
    TMessage4902 type;
    type.Init("4913");
    EXPECT_FALSE(type.AutoProcOptions("P1").print);
    Settings().SetSetting("EDI|VDA|4913|Print4902", true);
    Settings().SetSetting("EDI|VDA|4913|Partner4902", "p1,P7");
    EXPECT_TRUE(type.AutoProcOptions("P1").print);
    EXPECT_TRUE(type.AutoProcOptions("").print);
    EXPECT_FALSE(type.AutoProcOptions("P2").print);
    EXPECT_EQ(type.IniFileSectionName(), "4902");
    EXPECT_EQ(MsgTypList().CreateInstance("4913", 3)->GetShortName(), "VDA 4902");
}

} // namespace
} // namespace qx5::test
