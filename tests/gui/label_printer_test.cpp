/*
 * Prints VDA records through the message types into numbered PDF files under the test's root
 * folder, then reads the files back with command line tools. Pages() gives the text of a job and
 * Barcodes() what a scanner would see, so layout and codes are judged from the finished file. Jobs
 * count from 1 within a test, which is why the second printout of a test is read as job 2.
 */
#include "common/settings/settings.h"
#include "edi/messages/message_type_list.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"
#include "gui/print/qt_text_printer.h"
#include "gui/support/gui_fixture.h"
#include "platform/format.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::Each;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::SizeIs;
using ::testing::StartsWith;

/// Printouts drawn into PDF files, judged by what poppler and zbar read from them.
class LabelPrinterTest : public EdiTest {
protected:
    LabelPrinterTest() {
        CreateVdaTables();
        CreateWeightTables();
        DrawOn(printer_);
    }

    bool Print(std::size_t typeIndex, const std::vector<std::string>& records) {
        MemoryStream stream(VdaFile(records));
        return MsgTypList().CreateInstance("4913", typeIndex)->Print(stream, "Autowerk", 0);
    }

    // pdftotext ends each page with a form feed, so splitting leaves an empty piece at the end:
    // two pages give "A", "B" and "". That piece is removed to make the size equal the number of
    // pages.
    std::vector<std::string> Pages(int job) {
        auto pages = SplitStrings(ShellOutput(Format("pdftotext -layout %d.pdf -", job), Root()), '\f');
        pages.pop_back();
        return pages;
    }

    /// The codes that a scanner reads on each page, one line each.
    std::vector<std::string> Barcodes(int job) {
        // The pages are first turned into grey images at 300 dpi, as zbarimg reads pictures. The
        // job number in the image names keeps the pages of two jobs apart.
        const std::string output = ShellOutput(
            Format("pdftoppm -r 300 -gray %d.pdf page%d && zbarimg -q --nodbus page%d-*.pgm", job, job, job), Root());
        return SplitLines(output);
    }

    // Declared before printer_, since members are built in this order and drawing text with Qt
    // needs an application.
    QApplication& application_ = TestApplication();
    QtTextPrinter printer_{Root()};
};

TEST_F(LabelPrinterTest, EveryBarCodeOfTheTransportLabelsIsReadable) {
    constexpr std::size_t kTransportLabels = 3;
    ASSERT_TRUE(Print(kTransportLabels, MasterShipmentRecords()));
    const std::vector<std::string> pages = Pages(1);
    ASSERT_THAT(pages, SizeIs(7));
    EXPECT_THAT(pages[0], AllOf(HasSubstr("(1) Warenempfänger"), HasSubstr("PK5"), HasSubstr("Werk 1, Halle 2")));
    EXPECT_THAT(pages[6], AllOf(HasSubstr("M2"), ContainsRegex("18")));
    const std::vector<std::string> codes = Barcodes(1);
    // The count finds a bar code that cannot be read, because zbarimg simply leaves it out: seven
    // pages with seven codes each must give 49.
    EXPECT_THAT(codes, SizeIs(7 * 7));
    EXPECT_THAT(codes, Each(StartsWith("CODE-39:")));
    for (const char* code : {"CODE-39:SPK5", "CODE-39:SPK9", "CODE-39:MM1", "CODE-39:MM2", "CODE-39:Q18",
                             "CODE-39:30SOWN-1", "CODE-39:PA-100"})
        EXPECT_THAT(codes, Contains(code));
}

TEST_F(LabelPrinterTest, TheFreightOrderAndTheJisLabelsAreReadable) {
    constexpr std::size_t kFreightOrder = 4;
    constexpr std::size_t kJisLabels = 5;
    std::vector<std::string> packages;
    for (int line = 1; line <= 25; ++line)
        packages.push_back(PackageRecord("S", "KLT4314", 2, 6, Format("P%d", line)));
    ASSERT_TRUE(Print(kFreightOrder, ShipmentRecords(packages)));
    const std::vector<std::string> pages = Pages(1);
    // The last package, P25, stands on the third page, so one run takes three pages and 15 pages
    // are five runs.
    ASSERT_THAT(pages, SizeIs(15));
    EXPECT_THAT(pages[0], AllOf(HasSubstr("SPEDITIONSAUFTRAG"), HasSubstr("P10/1/A"), HasSubstr("Folgeblatt")));
    EXPECT_THAT(pages[2], AllOf(HasSubstr("P25/1/A"), ContainsRegex("225")));
    const std::vector<std::string> codes = Barcodes(1);
    EXPECT_THAT(codes, SizeIs(15 * 4));
    for (const char* code : {"CODE-39:VLF0815", "CODE-39:2S123456", "CODE-39:4V", "CODE-39:3K"})
        EXPECT_THAT(codes, Contains(code));

    std::vector<std::string> jis = ShipmentRecords({});
    // Takes off the last two records, so that the JIS records can follow before a 71902 record
    // closes the list.
    jis.resize(jis.size() - 2);
    for (int position = 0; position < 2; ++position) {
        jis.push_back(VdaRecord("71403", {{6, "81.123"}, {91, "SEQ7"}}));
        jis.push_back(PackageRecord("S", "BOX", 1, 1, "0012"));
        std::string chassis = VdaRecord("71802");
        // Each number overwrites six characters in place, at offsets 13, 23 and so on up to 103,
        // so the record keeps its length. The first position carries CH0001 to CH0010, the second
        // CH0011 to CH0020.
        for (int i = 0; i < 10; ++i)
            chassis.replace(13 + 10 * i, 6, Format("CH%04d", position * 10 + i + 1));
        jis.push_back(chassis);
    }
    jis.push_back(VdaRecord("71902"));
    ASSERT_TRUE(Print(kJisLabels, jis));
    EXPECT_THAT(Pages(2), ElementsAre(AllOf(HasSubstr("CH0018"), HasSubstr("Packles")), HasSubstr("CH0020")));
    // The package number "0012" is coded without its leading zeros.
    EXPECT_THAT(Barcodes(2), ElementsAre("CODE-39:12", "CODE-39:12"));
}

} // namespace
} // namespace qx5::test
