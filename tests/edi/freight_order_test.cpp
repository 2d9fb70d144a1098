/*
 * Prints transport labels from VDA 4913 records built in the tests and inspects the text and bar
 * codes of the pages drawn. One half deals with the VDA 4922 transport label, its follow pages,
 * copies and weights, the other with the sequence labels of TMessage4913_MANJIS. The tables for
 * messages and weights must exist before anything is printed, so the fixture creates them. Drawn
 * documents pile up during a test, which is why the tests also count them to show that a refused
 * file drew nothing.
 */
#include "common/settings/settings.h"
#include "edi/messages/labels/manjis.h"
#include "edi/messages/labels/vda4922.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"
#include "platform/format.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using Records = std::vector<std::string>;

class FreightOrderTest : public EdiTest {
protected:
    FreightOrderTest() {
        CreateVdaTables();
        CreateWeightTables();
    }

    // Works for each label class that has Init and Print with these parameters. Printing has to
    // leave the stream at its start whether it succeeds or not, which is checked here for all
    // callers.
    template <typename Type>
    bool Print(const Records& records) {
        MemoryStream stream(VdaFile(records));
        Type type;
        type.Init("4913");
        const bool printed = type.Print(stream, "Autowerk", 0);
        EXPECT_EQ(stream.Position(), 0);
        return printed;
    }

    static Records Lines(int count) {
        Records packages;
        for (int line = 1; line <= count; ++line)
            packages.push_back(PackageRecord("S", "KLT4314", 2, 6, Format("P%d", line)));
        return packages;
    }
};

TEST_F(FreightOrderTest, LongListsContinueOnFollowPagesWithTheTotalsOnTheLast) {
    ASSERT_TRUE(Print<TMessage4922>(ShipmentRecords(Lines(25))));
    ASSERT_EQ(Drawn().size(), 1u);
    const DrawnDocument& document = Drawn()[0];
    EXPECT_EQ(document.title, "VDA 4922 - Transport label");
    EXPECT_EQ(document.settings.paper, kPaperA4);
    // Three pages for each of five recipients, copy after copy: pages 0 to 2 are the first copy,
    // page 3 begins the second and page 14 ends the fifth.
    ASSERT_EQ(document.pages.size(), 3u * 5u);
    const auto text = [&](std::size_t page) { return document.pages[page].Text(); };
    // 10, 9 and 6 lines; a line holds two KLTs of 1.5 kg with 6 parts of 0.5 kg each, 9 kg in all.
    EXPECT_THAT(text(0), AllOf(HasSubstr("P10/1/A\n"), Not(HasSubstr("P11/")), HasSubstr("27)\nFolgeblatt\n"),
                               HasSubstr("für Warenempfänger"), HasSubstr("SPEDITIONSAUFTRAG")));
    EXPECT_THAT(text(1), AllOf(HasSubstr("Folgeblatt 1\n"), HasSubstr("P11/1/A\n"), HasSubstr("P19/1/A\n"),
                               Not(HasSubstr("P20/")), HasSubstr("27)\nFolgeblatt\n")));
    // The totals cover the lines of all three pages: 25 lines with 2 packages are 50, their
    // packaging weighs 25 * 3 = 75 kg and the whole 25 * 9 = 225 kg.
    EXPECT_THAT(text(2), AllOf(HasSubstr("Folgeblatt 2\n"), HasSubstr("P25/1/A\n"), HasSubstr("25) Summe\n50\n"),
                               HasSubstr("27)\n75\n28)\n225\n")));
    EXPECT_THAT(text(3), HasSubstr("für Spediteur\n(Empfangs-Bestätigung"));
    EXPECT_THAT(text(14), AllOf(HasSubstr("für Versender/Lieferant"), HasSubstr("27)\n75\n")));
    EXPECT_THAT(document.pages[0].Barcodes(), Contains("VLF0815"));
}

TEST_F(FreightOrderTest, CopiesFollowTheOriginalsAndWeightsFallBackToTheTransport) {
    // Switching off two of the five copies leaves three pages for a shipment that fits on one.
    for (const char* copy : {"Copy2", "Copy4"})
        Settings().SetSetting(Format("EDI|VDA|4922|%s", copy), false);
    Settings().SetSetting("EDI|VDA|4922|DecimalWeights", true);
    Records records = ShipmentRecords({PackageRecord("S", "NOWEIGHT", 1, 0, "P1")});
    // The seven digits at offset 47 are the net weight, here 400 kg. Field 27 shows the packaging,
    // so 1200 - 400 gives 800.00.
    records[1].replace(47, 7, "0000400");
    ASSERT_TRUE(Print<TMessage4922>(records));
    const auto& pages = Drawn()[0].pages;
    ASSERT_EQ(pages.size(), 3u);
    // No table knows NOWEIGHT, so the shipment's gross 1200 and net 400 kg stand in.
    EXPECT_THAT(pages[0].Text(), HasSubstr("27)\n800.00\n28)\n1200.00\n"));
    EXPECT_THAT(pages[1].Text(), HasSubstr("(Speditions-Abrechnung)"));

    Records cut = records;
    cut.pop_back();
    // Cuts the last record short after the trailer has been removed, so the file ends in the
    // middle of its data.
    cut.back().resize(50);
    EXPECT_FALSE(Print<TMessage4922>(cut));
    EXPECT_FALSE(Print<TMessage4922>({records[0], records.back()}));
    EXPECT_EQ(Drawn().size(), 1u);
}

TEST_F(FreightOrderTest, TheLastFollowPageWithoutWeightsShowsNoNoteAndCodesThatCannotBeBarsAreText) {
    Records records = ShipmentRecords({});
    // The trailer has to go first and is added again behind the packages, since it must stay the
    // last record.
    records.pop_back();
    // Twelve lines fill the ten of the first page and carry two over to a follow page.
    for (int line = 1; line <= 12; ++line)
        records.push_back(PackageRecord("S", "NOWEIGHT", 1, 0, Format("P%d", line)));
    records.push_back(VdaRecord("71902"));
    // Replaces the nine characters of the supplier number, padded with blanks to keep the length.
    // Code 39 uses * as its start and stop sign, so it cannot stand inside a bar code.
    records[0].replace(14, 9, "lf*15    ");
    records[1].replace(47, 7, "0001200"); // net as gross: no weights to fall back on
    ASSERT_TRUE(Print<TMessage4922>(records));
    const auto& pages = Drawn()[0].pages;
    EXPECT_THAT(pages[0].Text(), HasSubstr("27)\nFolgeblatt\n"));
    EXPECT_THAT(pages[1].Text(), AllOf(HasSubstr("27)\n\n28)\n\n"), HasSubstr("(02) Lieferanten-Nr. (V)\nlf*15\n")));
    EXPECT_THAT(pages[1].Barcodes(), Not(Contains(HasSubstr("LF"))));
    EXPECT_THAT(Log().Warnings(), Contains(HasSubstr("\"Vlf*15\", which has no Code 39 bar code")));
}

// Each pair gives a package number and how many chassis numbers its position has. The chassis
// numbers run on across the positions, so the tests can tell by the number where an entry ended
// up.
Records JisRecords(const std::vector<std::pair<std::string, int>>& positions) {
    Records records = ShipmentRecords({});
    records.resize(records.size() - 2); // without the trailer and the position of the shipment
    int chassis = 0;
    for (const auto& [package, count] : positions) {
        records.push_back(
            VdaRecord("71403", {{6, "81.123"}, {28, "OWN-1"}, {53, "0000000001000"}, {66, "ST"}, {91, "SEQ7"}}));
        records.push_back(PackageRecord("S", "BOX", 1, 1, package));
        std::string record = VdaRecord("71802");
        for (int i = 0; i < count; ++i) {
            const std::string number = Format("00%d", ++chassis);
            // The entries are ten characters wide and begin at offset 13. The eleventh, the last
            // one used here, starts at 113, and the record must reach at least that far.
            record.replace(13 + 10 * i, number.size(), number);
        }
        records.push_back(record);
    }
    records.push_back(VdaRecord("71902"));
    return records;
}

TEST_F(FreightOrderTest, JisLabelsHoldEighteenEntriesOfAPackageEach) {
    // The empty number joins 0012, and 0012 and 12 are the same package, so 4 + 11 + 5 = 20
    // entries belong together: 18 on the first label and 2 on the second.
    ASSERT_TRUE(Print<TMessage4913_MANJIS>(JisRecords({{"", 4}, {"0012", 11}, {"12", 5}})));
    ASSERT_EQ(Drawn().size(), 1u);
    const auto& pages = Drawn()[0].pages;
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Drawn()[0].title, "M.A.N. - Just In Sequence label");
    for (const DrawnPage& page : pages) {
        EXPECT_THAT(page.Barcodes(), ElementsAre("12"));
        EXPECT_THAT(page.Text(), AllOf(HasSubstr("Packles\n020\n"), HasSubstr("Kunde\nAutowerk AG\n"),
                                       HasSubstr("Anzahl Ladungsträger\n1\n")));
    }
    // The first position had no package number and belongs to the next package; chassis 001 reads 1.
    EXPECT_THAT(pages[0].Text(),
                AllOf(HasSubstr("Sequenz Nr.\nSEQ7\nFahrgestell Nr.\n1\nMAN-Sachnr.\n81.123\n"), HasSubstr("\n18\n")));
    EXPECT_THAT(pages[1].Text(), AllOf(HasSubstr("Fahrgestell Nr.\n19\n"), HasSubstr("\n20\n\n81.123\n\n20")));
}

TEST_F(FreightOrderTest, JisFaultsAreLoggedAndPrintNothing) {
    // The limit of 18 applies to positions as well: 19 positions with one chassis each are
    // refused, and one fewer is printed.
    std::vector<std::pair<std::string, int>> crowded(19, {"7", 1});
    EXPECT_FALSE(Print<TMessage4913_MANJIS>(JisRecords(crowded)));
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("Zuviele Positionen im Packmittel 7")));
    crowded.pop_back();
    EXPECT_TRUE(Print<TMessage4913_MANJIS>(JisRecords(crowded)));

    EXPECT_FALSE(Print<TMessage4913_MANJIS>(JisRecords({{"X1", 1}})));
    EXPECT_THAT(Log().Errors(), Contains(HasSubstr("\"X1\"")));

    // Neither a position without chassis numbers nor one that no package follows can be printed.
    // This gives a warning and still counts as success, so true does not mean that a label was
    // drawn.
    EXPECT_TRUE(Print<TMessage4913_MANJIS>(JisRecords({{"5", 0}, {"", 2}})));
    EXPECT_THAT(Log().Warnings(), Contains(HasSubstr("Delivery note 1")));
    // The one document stems from the run with 18 positions.
    EXPECT_EQ(Drawn().size(), 1u);
}

} // namespace
} // namespace qx5::test
