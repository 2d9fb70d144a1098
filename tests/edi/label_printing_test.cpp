/*
 * Prints small lists of labels and of freight order pages, then reads the result back from the
 * recorded drawing, where a print job is one document with its pages, texts and lines. Both
 * fixtures put shared fields on a base object, build the printed objects on that base and pass
 * them on as raw pointers, with SetPrint choosing which of them come out. A later job's document
 * goes behind the earlier ones, so the tests that print more than once read the last entry after
 * each print.
 */
#include "common/settings/settings.h"
#include "edi/messages/labels/print_label.h"
#include "edi/messages/labels/vda4922_form.h"
#include "edi/support/edi_fixture.h"

#include <gmock/gmock.h>

namespace qx5::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Both ends are compared exactly and in the drawn direction, so a line drawn from right to left
// does not match the same line given from left to right.
bool HasLine(const DrawnPage& page, CanvasPoint from, CanvasPoint to) {
    return std::ranges::any_of(page.lines, [&](const DrawnLine& line) {
        return line.from.x == from.x && line.from.y == from.y && line.to.x == to.x && line.to.y == to.y;
    });
}

/// Where the first text that holds `part` was drawn; (-1, -1) when none does.
CanvasPoint TextAt(const DrawnPage& page, std::string_view part) {
    for (const DrawnText& text : page.texts)
        if (text.text.find(part) != std::string::npos)
            return text.at;
    return {-1, -1};
}
int TextTop(const DrawnPage& page, std::string_view part) {
    return TextAt(page, part).y;
}

/// Three labels below a common base; the second is not selected.
class LabelPrinting : public EdiTest {
protected:
    LabelPrinting() {
        base.AddField(3, "SHARED-PLANT", 0);
        for (int number = 1; number <= 3; ++number) {
            auto& label = labels.emplace_back(std::make_unique<TMANJISLabel>(&base));
            label->AddField(2, "LABEL-" + std::to_string(number), 0);
            label->SetPrint(number != 2);
        }
    }
    std::vector<TPrintLabel*> List() {
        std::vector<TPrintLabel*> list;
        for (const auto& label : labels)
            list.push_back(label.get());
        return list;
    }

    // Must stay declared before the labels: members are destroyed in reverse order, so the base
    // outlives the labels that were built with its address.
    TMANJISLabel base;
    std::vector<std::unique_ptr<TMANJISLabel>> labels;
};

TEST_F(LabelPrinting, EachFormatPutsTheSelectedLabelsOnItsSheets) {
    struct Case {
        TLabelFormat format;
        int paper;
        TPrinterOrientation orientation;
        std::size_t pages;
    };
    using enum TLabelFormat;
    // With two labels selected, a format with one label per sheet gives two pages, while pfA4_2
    // puts both on one.
    const Case cases[] = {{pfA5, kPaperA5, TPrinterOrientation::poLandscape, 2},
                          {pfA4_1, kPaperA4, TPrinterOrientation::poLandscape, 2},
                          {pfA4_2, kPaperA4, TPrinterOrientation::poPortrait, 1}};
    for (const Case& test : cases) {
        SCOPED_TRACE(static_cast<int>(test.format));
        std::vector<std::pair<int, int>> progress;
        ASSERT_TRUE(PrintLabels("Labels", test.format, List(),
                                [&](int done, int total) { progress.emplace_back(done, total); }));
        const DrawnDocument& document = Drawn().back();
        EXPECT_EQ(document.title, "Labels");
        EXPECT_EQ(document.settings.paper, test.paper);
        EXPECT_EQ(document.settings.orientation, test.orientation);
        ASSERT_EQ(document.pages.size(), test.pages);
        // The total is the number of selected labels, 2 of the 3 in the list. It does not count
        // sheets, since pfA4_2 reports the same steps for its single page. The first call comes
        // with nothing done yet.
        EXPECT_THAT(progress, ElementsAre(std::pair(0, 2), std::pair(1, 2), std::pair(2, 2)));
        std::string all;
        for (const DrawnPage& page : document.pages)
            all += page.Text() + "\n";
        EXPECT_EQ(all.find("LABEL-2"), std::string::npos) << "the label that is not selected";
        for (const DrawnPage& page : document.pages)
            EXPECT_TRUE(page.Shows("SHARED-PLANT")) << "each label shows what its base carries";
    }
}

TEST_F(LabelPrinting, OneLabelOnA4IsCentredWithCropMarksAndTwoShareTheSheetAboveAndBelowACutLine) {
    ASSERT_TRUE(PrintLabels("Labels", TLabelFormat::pfA5, List()));
    // The A5 print is the reference: its text position is subtracted below, so the test need not
    // know where the text stands inside a label. The point is a copy, so it does not depend on the
    // recorded pages after the next print.
    const CanvasPoint onA5 = TextAt(Drawn().back().pages.front(), "LABEL-1");
    ASSERT_TRUE(PrintLabels("Labels", TLabelFormat::pfA4_1, List()));
    const DrawnPage& single = Drawn().back().pages.front();
    // The label's corner stands at (430, 310); the marks lie 10 units outside its edges (lines are drawn a unit up
    // and left, as every line of the labels).
    const CanvasPoint onA4 = TextAt(single, "LABEL-1");
    EXPECT_EQ(onA4.x - onA5.x, 430);
    EXPECT_EQ(onA4.y - onA5.y, 310);
    // The two marks of a corner cross at 430 - 10 - 1 = 419 and 310 - 10 - 1 = 299 and reach 50
    // units to either side, hence x from 369 to 469. The last mark belongs to the opposite corner:
    // 2539 + 1 - 10 = 2530 and, from its middle, 1799 + 1 - 10 = 1790. That makes the label 2100
    // wide and 1480 high, the height used for the second label below.
    EXPECT_TRUE(HasLine(single, {369, 299}, {469, 299}));
    EXPECT_TRUE(HasLine(single, {419, 249}, {419, 349}));
    EXPECT_TRUE(HasLine(single, {2539, 1749}, {2539, 1849}));

    ASSERT_TRUE(PrintLabels("Labels", TLabelFormat::pfA4_2, List()));
    const DrawnPage& two = Drawn().back().pages.front();
    const int first = TextTop(two, "LABEL-1");
    const int second = TextTop(two, "LABEL-3");
    EXPECT_EQ(first, onA5.y) << "the first label at the top";
    EXPECT_GT(second, first + 1480) << "the second label stands below the first";
    // One horizontal stroke of at most 20 units between the two texts is enough to prove a dash; a
    // solid rule across the sheet would be too long to match.
    const bool cut = std::ranges::any_of(two.lines, [&](const DrawnLine& line) {
        return line.from.y == line.to.y && line.from.y > first && line.from.y < second && line.to.x - line.from.x <= 20;
    });
    EXPECT_TRUE(cut) << "a dashed line between them";
    EXPECT_FALSE(HasLine(two, {369, 299}, {469, 299})) << "no crop marks";
}

TEST_F(LabelPrinting, AnEmptyListIsDoneAndAListWithNothingSelectedPrintsNothing) {
    EXPECT_TRUE(PrintLabels("Labels", TLabelFormat::pfA5, {}));
    for (const auto& label : labels)
        label->SetPrint(false);
    EXPECT_FALSE(PrintLabels("Labels", TLabelFormat::pfA5, List()));
    EXPECT_THAT(Drawn(), IsEmpty()) << "no print job for either";
}

/// Freight order pages: fields that all share on the base, and each page's own.
class FreightOrderPrinting : public EdiTest {
protected:
    FreightOrderPrinting() {
        base.AddField(11, "Autowerk Halle 2", 0);
        for (const char* number : {"ORDER-1", "ORDER-2"}) {
            auto& page = pages.emplace_back(std::make_unique<TVDA4922>(&base));
            page->AddField(12, number, 0);
            page->SetPrint(true);
        }
    }
    std::vector<TVDA4922*> List() {
        std::vector<TVDA4922*> list;
        for (const auto& page : pages)
            list.push_back(page.get());
        return list;
    }

    TVDA4922 base;
    std::vector<std::unique_ptr<TVDA4922>> pages;
};

TEST_F(FreightOrderPrinting, TheSelectedPagesArePrintedOnA4PortraitEachWithItsFrameAndFields) {
    pages[0]->SetPrint(false);
    std::vector<std::pair<int, int>> progress;
    ASSERT_TRUE(Print4922(List(), [&](int done, int total) { progress.emplace_back(done, total); }));
    ASSERT_EQ(Drawn().size(), 1u);
    const DrawnDocument& document = Drawn()[0];
    EXPECT_EQ(document.title, "VDA 4922 - Transport label");
    EXPECT_EQ(document.settings.paper, kPaperA4);
    EXPECT_EQ(document.settings.orientation, TPrinterOrientation::poPortrait);
    ASSERT_EQ(document.pages.size(), 1u);
    const DrawnPage& page = document.pages[0];
    EXPECT_TRUE(page.Shows("ORDER-2"));
    EXPECT_FALSE(page.Shows("ORDER-1"));
    EXPECT_TRUE(page.Shows("Autowerk Halle 2")) << "the base's field";
    EXPECT_TRUE(page.Shows("11) Empf")) << "the titles of the fields";
    EXPECT_GE(page.lines.size(), 25u) << "the frame of ruled lines";
    // The total here is the length of the list: the deselected first page counts as a step too,
    // whereas PrintLabels counts selected labels only.
    EXPECT_THAT(progress, ElementsAre(std::pair(0, 2), std::pair(1, 2), std::pair(2, 2)));
}

TEST_F(FreightOrderPrinting, TheDriversFieldGetsTheAdditionalTitleLineOnlyWhenOneIsSet) {
    ASSERT_TRUE(Print4922(List()));
    EXPECT_FALSE(Drawn().back().pages[0].Shows("Datum und Unterschrift"));
    Settings().Set(Setting<std::string>{"EDI|VDA|4922|AdditionalTitle43", ""}, "Datum und Unterschrift");
    TVDA4922 page;
    page.AddField(43, "", 0);
    page.SetPrint(true);
    ASSERT_TRUE(Print4922({&page}));
    const DrawnPage& drawn = Drawn().back().pages[0];
    const int title = TextTop(drawn, "43) ");
    const int added = TextTop(drawn, "Datum und Unterschrift");
    // TextTop gives -1 for a text that was not drawn, so without this check a missing title would
    // let the comparison below pass.
    ASSERT_GE(title, 0);
    EXPECT_GT(added, title) << "a line of its own below the title";
}

TEST_F(FreightOrderPrinting, ANoPageToPrintMakesNoPrintJob) {
    // Unlike PrintLabels, which returns true for an empty list, Print4922 returns false.
    EXPECT_FALSE(Print4922({}));
    for (const auto& page : pages)
        page->SetPrint(false);
    EXPECT_FALSE(Print4922(List()));
    EXPECT_THAT(Drawn(), IsEmpty());
}

} // namespace
} // namespace qx5::test
