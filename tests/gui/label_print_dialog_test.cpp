/*
 * Drives the printer frame and the label print dialog as real Qt widgets, reaching their parts by
 * object name. Choices made in the frame are read back from the shared TextPrinter() settings,
 * which therefore have to be set before a frame is built. The last test goes the whole way: a VDA
 * stream enters TMessage4902::PrintDlg, a substituted dialog changes the choice, and the drawn
 * pages show what was printed.
 */
#include "common/settings/settings.h"
#include "edi/support/edi_fixture.h"
#include "edi/support/vda_samples.h"
#include "gui/print/label_print_dialog.h"
#include "gui/print/printer_frame.h"
#include "gui/support/gui_fixture.h"
#include "gui/widgets/toolkit_language.h"
#include "platform/format.h"
#include "platform/services.h"
#include "support/locations.h"

#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;

class LabelPrintDialogTest : public EdiTest {
protected:
    // The application comes first, since Qt widgets cannot be built without one.
    LabelPrintDialogTest() {
        TestApplication();
        CreateVdaTables();
        CreateWeightTables();
    }

    // The row must exist: the result of findChild is used without a check for null.
    static std::string ValueText(TPrnFrameQX5& frame, int row) {
        return frame.findChild<QLabel*>(QString("value%1").arg(row))->text().toStdString();
    }
};

TEST_F(LabelPrintDialogTest, ThePrinterFrameKeepsTheSettingsOfThePrinterUntilAnotherIsPicked) {
    TextPrinter().Select({.printerName = "Hall 2", .paper = kPaperA5, .bin = 3});
    TPrnFrameQX5 frame;
    int changes = 0;
    // Set after construction, so the count of 3 below covers only Refresh() and the two activated
    // signals.
    frame.onPrinterChanged = [&] { ++changes; };
    auto& box = *frame.findChild<QComboBox*>("printers");
    EXPECT_EQ(box.currentText(), "Hall 2");
    EXPECT_EQ(ValueText(frame, 2), "Hall");
    frame.Refresh();
    EXPECT_EQ(TextPrinter().Current(), (PrinterSettings{.printerName = "Hall 2", .paper = kPaperA5, .bin = 3}));
    // Emitting activated stands in for the operator's pick; Qt does not emit it when the index is
    // set by code.
    box.activated(1); // the same printer again
    EXPECT_EQ(TextPrinter().Current().bin, 3);
    box.activated(0);
    // Another printer drops the paper and bin of the former one, so only the name differs from
    // default settings.
    EXPECT_EQ(TextPrinter().Current(), PrinterSettings{.printerName = "Office"});
    EXPECT_EQ(changes, 3);

    // Three infos fill value0 to value2, which leaves value3 as the first row without content.
    frame.SetInfo({TPrnInfo::piStatus, TPrnInfo::piTyp, TPrnInfo::piOrt});
    EXPECT_TRUE(frame.findChild<QLabel*>("value3")->isHidden());
    EXPECT_EQ(PrinterBoxName("Laser on LPT1:"), "Laser");

    SetPrinterNames({});
    TPrnFrameQX5 empty;
    EXPECT_EQ(ValueText(empty, 2), "No Printer available");
}

TEST_F(LabelPrintDialogTest, APdfFileIsOfferedBesideThePrintersAndIsAllThereIsWithoutOne) {
    std::vector<std::string> asked = {"", "/tmp/labels.pdf"}; // the first time the operator cancels
    TPrnFrameQX5 frame;
    // Each call uses up one answer, and an empty one becomes nullopt, the sign for a cancelled
    // file dialog.
    frame.OfferPdfFile([&]() -> std::optional<std::string> {
        std::string file = asked.front();
        asked.erase(asked.begin());
        return file.empty() ? std::nullopt : std::optional(file);
    });
    auto& box = *frame.findChild<QComboBox*>("printers");
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(box.itemText(2), "PDF file");
    // Both steps are needed: the index moves the box as a click would, and the signal reports the
    // pick.
    box.setCurrentIndex(2);
    box.activated(2);
    EXPECT_EQ(box.currentIndex(), 0) << "cancelled: the printer stays";
    EXPECT_EQ(TextPrinter().Current().pdfFile, "");
    box.setCurrentIndex(2);
    box.activated(2);
    EXPECT_EQ(TextPrinter().Current().pdfFile, "/tmp/labels.pdf");
    EXPECT_EQ(ValueText(frame, 2), "/tmp/labels.pdf");
    // Both answers are used up by now, so the file already picked has to do without another
    // question.
    EXPECT_TRUE(frame.ConfirmTarget());

    // Without a printer the PDF file is the one choice, and it is asked for before the print.
    SetPrinterNames({});
    // Clears the PDF file picked above, which the shared settings would otherwise carry into the
    // new frame.
    TextPrinter().Select({});
    asked = {"/tmp/only.pdf"};
    TPrnFrameQX5 alone;
    alone.OfferPdfFile([&]() -> std::optional<std::string> { return asked.front(); });
    auto& only = *alone.findChild<QComboBox*>("printers");
    EXPECT_TRUE(only.isEnabled());
    EXPECT_EQ(only.currentText(), "PDF file");
    EXPECT_TRUE(alone.ConfirmTarget());
    EXPECT_EQ(TextPrinter().Current().pdfFile, "/tmp/only.pdf");
    EXPECT_THAT(MissingPrinterHint(), ::testing::HasSubstr("CUPS"));

    LabelChoice tree;
    tree.AddChild("Transport 4711", 0, true).AddChild("KLT4314 A1", 1);
    BindCatalogues(BuildDir() / "share/qx5/locale");
    for (const char* language : {"en", "de"}) {
        UseLanguage(language);
        TFormVDA4902PrintDlg dialog(tree, TVDA4902PrintFormat::pfA5, false);
        SaveScreenshot(dialog, std::string("vda4902_print_dialog_without_printer_") + language);
    }
    UseLanguage("en");
}

/// Unchecks the first load unit, picks two labels a page and prints.
class UncheckingDialog final : public I4902PrintDialog {
public:
    // The check states live in the dialog's tree widget until ApplyChecks() carries them into the
    // caller's tree. It must run before the return, because the dialog is local and its widgets go
    // with it.
    std::optional<TVDA4902PrintFormat> Execute(LabelChoice& tree, TVDA4902PrintFormat format,
                                               bool kltCaptions) override {
        TFormVDA4902PrintDlg dialog(tree, format, kltCaptions);
        QTreeWidgetItem* transport = dialog.Labels().topLevelItem(0);
        QTreeWidgetItem* loadUnit = transport->child(0)->child(0);
        loadUnit->setCheckState(0, Qt::Unchecked);
        dialog.findChild<QRadioButton*>("RadioButton3")->setChecked(true);
        SaveScreenshot(dialog, "vda4902_print_dialog");
        dialog.ApplyChecks();
        return dialog.Format();
    }
};

TEST_F(LabelPrintDialogTest, TheOperatorPicksLabelsAndFormat) {
    // Adopted before PrintDlg() runs, so that no dialog waits for an operator.
    GetServices().Adopt<I4902PrintDialog>(std::make_unique<UncheckingDialog>());
    Settings().SetSetting("EDI|VDA|4902|Printer", "Hall 2");
    // One load unit of two singles, then a master with its three singles.
    MemoryStream stream(
        VdaFile(ShipmentRecords({PackageRecord("S", "KLT4314", 2, 6, "A1", "A2"), PackageRecord("M", "BOX", 1, 0, "M1"),
                                 PackageRecord("S", "KLT4314", 3, 6, "B1", "B3")})));
    TMessage4902 type;
    type.Init("4913");
    ASSERT_TRUE(type.PrintDlg(stream, "", 0));
    ASSERT_EQ(Drawn().size(), 1u);
    EXPECT_EQ(Drawn()[0].settings.printerName, "Hall 2");
    EXPECT_EQ(Drawn()[0].settings.paper, kPaperA4);
    // Two of the six labels are unchecked; the remaining four at two a page make two pages.
    ASSERT_EQ(Drawn()[0].pages.size(), 2u);
    std::vector<std::string> serials;
    for (const DrawnPage& page : Drawn()[0].pages)
        for (const std::string& code : page.Barcodes())
            if (code.starts_with('S') || code.starts_with('M'))
                serials.push_back(code);
    // A1 and A2 belong to the unchecked load unit. The singles of the second unit print before
    // their master, although the master's record comes first in the stream.
    EXPECT_THAT(serials, ElementsAre("SB1", "SB2", "SB3", "MM1"));

    // A shipment without packages has no labels to offer, so PrintDlg() reports false.
    MemoryStream none(VdaFile(ShipmentRecords({})));
    EXPECT_FALSE(type.PrintDlg(none, "", 0));
}

} // namespace
} // namespace qx5::test
