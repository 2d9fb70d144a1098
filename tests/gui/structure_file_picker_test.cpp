/*
 * Checks ListStructureFiles and the TF_New dialog against a small set of structure files that the
 * fixture's constructor defines beside the standard messages. The first two tests call the listing
 * function directly, by kind and then by target and source type. The last one goes through the
 * dialog, from filling the list to selecting a row and reading back the chosen path. The expected
 * names and row numbers rest on the constructor's definitions, so adding one there can change
 * several checks.
 */
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "edi/support/edi_fixture.h"
#include "gui/edi_settings/structure_file_picker.h"
#include "gui/support/gui_fixture.h"
#include "platform/files.h"
#include "support/files.h"

#include <QStandardItemModel>
#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::Not;

class StructureFilePickerTest : public EdiTest {
protected:
    StructureFilePickerTest() {
        TestApplication();
        Define(R"(
structure CSV.msg class=FlatFile type=FLATFILE|CSV description="Rows|of parts"
  | FR 0 File #1 ( FR 1 Row "D:;" E:$NEWLINE$ ( FLD 2 Part; ) )

subset DELFOR_SMALL.mss base=DELFOR_D96A.msg

converter TO_CSV.cnv base=CSV.msg source=DELFOR_D96A.msg
  | begin end.

converter ORDERS_TO_CSV.cnv base=CSV.msg source=ORDERS_D96A.msg description=""
  | begin end.
)");
    }

    // Keeps the order in which ListStructureFiles returns its entries, which the ElementsAre
    // checks rely on. With target and source left out, no type narrows the list.
    static std::vector<std::string> Names(TFileTypes kinds, std::string_view target = {},
                                          std::string_view source = {}) {
        std::vector<std::string> names;
        for (const StructureFileEntry& entry : ListStructureFiles(kinds, target, source))
            names.push_back(entry.path.filename().string());
        return names;
    }
};

TEST_F(StructureFilePickerTest, EachKindListsItsOwnFiles) {
    using enum TFileType;
    EXPECT_THAT(Names({aftFlatFiles}), ElementsAre("CSV.msg"));
    const auto standard = Names({aftStdMsgs});
    EXPECT_THAT(standard, Contains("DELFOR_D96A.msg"));
    EXPECT_THAT(standard, Contains("VDA4913_V04.msg"));
    EXPECT_THAT(standard, Not(Contains("CSV.msg")));
    EXPECT_THAT(Names({aftSubSets, aftConv}), ElementsAre("DELFOR_SMALL.mss")) << "subsets win over converters";
    EXPECT_THAT(Names({aftConv}), ElementsAre("ORDERS_TO_CSV.cnv", "TO_CSV.cnv"));

    // Both files have a fitting extension but no structure inside, so the listing has to look at
    // the content and leave them out without failing.
    Spit(DirMan().Decode("$MSGS$\\BROKEN.msg"), "no structure");
    Spit(DirMan().Decode("$MSGS$\\BROKEN.cnv"), "no structure");
    EXPECT_THAT(Names({aftStdMsgs}), Not(Contains("BROKEN.msg")));
    EXPECT_THAT(Names({aftConv}), ElementsAre("ORDERS_TO_CSV.cnv", "TO_CSV.cnv"));
}

TEST_F(StructureFilePickerTest, ConvertersAreFilteredByTheTypesTheyMap) {
    using enum TFileType;
    // Both converters build on CSV.msg, so a FLATFILE|CSV target alone cannot tell them apart. In
    // the last row the source ORDERS|96A| decides, and only ORDERS_TO_CSV.cnv remains.
    const struct {
        std::string_view target, source;
        std::vector<std::string> listed;
    } kCases[] = {
        {"FLATFILE|CSV", "", {"ORDERS_TO_CSV.cnv", "TO_CSV.cnv"}},
        {"FLATFILE|OTHER", "", {}},
        {"", "DELFOR|96A|", {"TO_CSV.cnv"}},
        {"", "DELFOR|96A|UN|X", {"TO_CSV.cnv"}}, // the converter's source type is the general one
        {"", "DELFOR|96A|x", {"TO_CSV.cnv"}},    // three parts: the first two decide
        {"", "DELFOR", {}},                      // a more general source does not fit
        {"", "INVOIC|96A|", {}},
        {"FLATFILE|CSV", "ORDERS|96A|", {"ORDERS_TO_CSV.cnv"}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Names({aftConv}, c.target, c.source), c.listed) << c.target << " / " << c.source;
}

TEST_F(StructureFilePickerTest, TheDialogShowsDetailsAndKeepsItsViewStyle) {
    TF_New dialog;
    // Written after the dialog is constructed, so a style read only in the constructor would fail
    // the check below.
    Settings().Set(kPickerViewStyle, 2);
    dialog.Fill({TFileType::aftFlatFiles, TFileType::aftConv});
    // One flat file and two converters: row 0 is CSV, row 1 ORDERS_TO_CSV and row 2 TO_CSV. The
    // Select calls below depend on this order.
    ASSERT_EQ(dialog.Messages().rowCount(), 3);
    EXPECT_EQ(dialog.ViewStyle(), 2);
    EXPECT_EQ(dialog.Messages().item(0)->text(), "CSV") << "without extension";
    EXPECT_EQ(dialog.MsgClassText(), "Message class: FlatFile") << "the first row is selected";
    EXPECT_EQ(dialog.MsgInfoText(), "Rows\nof parts");
    dialog.resize(560, 420);
    SaveScreenshot(dialog, "structure_file_picker");

    dialog.Select(1);
    EXPECT_EQ(dialog.MsgInfoText(), "<No details available>");
    // The file goes after the list was filled, so row 2 is still there. Its details must be read
    // on selection for the read error to show.
    DeleteFile(DirMan().Decode("$MSGS$\\TO_CSV.cnv"));
    dialog.Select(2);
    EXPECT_EQ(dialog.MsgClassText(), "Message class: undef.");
    EXPECT_EQ(dialog.MsgInfoText(), "Read error");

    dialog.Select(1);
    dialog.accept();
    EXPECT_EQ(dialog.FileName(), DirMan().Decode("$MSGS$\\ORDERS_TO_CSV.cnv"));

    // The same dialog is filled again: the style 2 from the first Fill must not survive.
    Settings().Set(kPickerViewStyle, 7);
    dialog.Fill({TFileType::aftFlatFiles});
    EXPECT_EQ(dialog.ViewStyle(), 0) << "an unreadable style shows icons";
}

} // namespace
} // namespace qx5::test
