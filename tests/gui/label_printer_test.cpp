#include "common/settings/settings.h"
#include "edi/messages/message_type_list.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "foundation/text.h"
#include "gui/print/qt_text_printer.h"
#include "platform/format.h"
#include "support/shell.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ContainsRegex;
using ::testing::Each;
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

    std::vector<std::string> Pages(int job) {
        auto pages = SplitStrings(ShellOutput(Format("pdftotext -layout %d.pdf -", job), Root()), '\f');
        pages.pop_back();
        return pages;
    }

    /// The codes that a scanner reads on each page, one line each.
    std::vector<std::string> Barcodes(int job) {
        const std::string output = ShellOutput(
            Format("pdftoppm -r 300 -gray %d.pdf page%d && zbarimg -q --nodbus page%d-*.pgm", job, job, job), Root());
        return SplitLines(output);
    }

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
    EXPECT_THAT(codes, SizeIs(7 * 7));
    EXPECT_THAT(codes, Each(StartsWith("CODE-39:")));
    for (const char* code : {"CODE-39:SPK5", "CODE-39:SPK9", "CODE-39:MM1", "CODE-39:MM2", "CODE-39:Q18",
                             "CODE-39:30SOWN-1", "CODE-39:PA-100"})
        EXPECT_THAT(codes, Contains(code));
}

} // namespace
} // namespace qx5::test
