/*
 * Composes the pages of the goods-accompanying form on a grid of rows and columns. WriteTransport
 * walks the delivery notes and items of a transport, NextPage opens a page with its head, and
 * WriteItem fills it from row_ downwards. The writers share the message's current records, row_
 * and the last entry of pages_, so NextPage must have run before anything is placed. When all
 * transports are done, GetTheText turns the pages into lines with page marks between them.
 */
#include "edi/messages/vda/vda4912_form.h"

#include "edi/messages/vda/control_protocol.h"
#include "edi/messages/vda/form_page.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/services.h"

#include <map>

namespace qx5 {
namespace {

constexpr int kFirstItemRow = 15;
constexpr int kColumns = 110;
// The second address starts in column 40, so 35 characters end in column 74, short of the block at
// 79.
constexpr int kAddressWidth = 35;
constexpr std::size_t kAddressLines = 5;

struct Caption {
    int row;
    int col;
    const char* german;
    const char* english;
};

// The title at row 11, column 99 is not listed, because WriteHead chooses it by setting.
constexpr Caption kCaptions[] = {
    {1, 1, "DFUE - WARENBEGLEITSCHEIN", "EDI - DELIVERY NOTE"},
    {1, 40, "SENDUNGS-NR:", "COSIGNMENT NO.:"},
    {2, 100, "BLATT", "PAGE"},
    {3, 1, "LIEFERANT -WERK:", "COSIGNOR -PLANT:"},
    {3, 40, "EMPFAENGER -WERK KUNDE:", "COSIGNEE -PLANT:"},
    {3, 79, "ABLADESTELLE:", "ULOADING POINT:"},
    {4, 11, "-NR:", "-NO:"},
    {4, 51, "-NUMMER:", "-NUMBER:"},
    {4, 79, "LAGERORT:", "PLACE OF STORAGE:"},
    {5, 79, "VERBRAUCHSSTELLE:", "POINT OF CONSUMPTION:"},
    {6, 79, "VERSANDART:", "DELIVERY TYPE:"},
    {7, 79, "FRACHTFUEHRER:", "CARRIER:"},
    {8, 85, "-NUMMER:", "-NUMBER:"},
    {9, 79, "SEND.-GEWICHT BR:", "DEL.-WEIGHT GR:"},
    {11, 1, "LS-NR", "DN-NO"},
    {11, 12, "SACHNUMMER KUNDE", "ARTICLE CODE COSIGNEE"},
    {11, 47, "MENGE", "QUANT."},
    {11, 57, "ME", "QU"},
    {11, 61, "U/", "V/"},
    {11, 63, "C", "G"},
    {11, 66, "BEZEICHNUNG DER LIEFERUNG", "DELIVERY DESCRIPTION"},
    {12, 1, "-DATUM", "-DATE"},
    {12, 12, "SACHNUMMER LIEFERANT", "ARTICLE CODE COSIGNOR"},
    {12, 61, "ZUSATZDATEN LIEFERANT", "EXTRA DATA COSIGNOR"},
    {13, 1, "-POS", "-POS"},
    {13, 12, "PACKMITTEL -MENGE", "PACKING AID -QUANTITY"},
    {13, 32, "-NUMMER KUNDE", "-NUMBER COSIGNEE"},
    {13, 61, "FUELLMENGE", "FILLING QUANTITY"},
    {13, 76, "-NUMMER LIEFERANT", "-NUMBER COSIGNOR"},
    {13, 99, "KOSIGNATION", "COSIGNATION"},
};

struct PlacedField {
    int row;
    int col;
    int record;
    int field;
};

// These are read when a page begins, so the 713 fields are those of the delivery note that is
// current then.
constexpr PlacedField kHeadFields[] = {{1, 53, 712, 3},  {3, 18, 712, 4},  {3, 64, 713, 11},
                                       {3, 97, 713, 5},  {4, 18, 711, 4},  {4, 64, 711, 3},
                                       {4, 97, 713, 15}, {5, 97, 713, 17}, {9, 97, 712, 8}};

/// Rows count from the item's first.
constexpr PlacedField kItemFields[] = {{0, 1, 713, 3}, {0, 12, 714, 3}, {0, 57, 714, 7}, {0, 61, 714, 15},
                                       {1, 1, 713, 4}, {1, 12, 714, 4}, {2, 1, 714, 12}, {2, 99, 713, 12}};

/// Composes the pages of the form.
class TVDA4912 {
public:
    TVDA4912(const TVDADataMessage& message, const VdaTextContext& context)
        : message_(message), value_(message), identity_(context.identity),
          useProdNr_(ListNamesPartner(VdaSetting("4912", "ProdNr", ""), context.partner)),
          prodNumField40_(ListNamesPartner(VdaSetting("4912", "Field40", ""), context.partner)) {}

    MessageText GetTheText() {
        message_.ForEachGroup(712, [this] { WriteTransport(); });
        MessageText text;
        for (const FormPage& page : pages_) {
            if (!text.lines.empty())
                text.lines.emplace_back(" $$NEWPAGE$$");
            text.lines.emplace_back(" $$PAGEFRAME_3$$");
            for (const std::string& line : page.Lines())
                text.lines.push_back(' ' + line);
        }
        return text;
    }

private:
    void WriteTransport() {
        transportPages_ = 0;
        pagesOfPoint_.clear();
        std::optional<std::string> previousPoint;
        message_.ForEachGroup(713, [&] {
            // The first note differs from the empty optional and so opens the first page; a later
            // one does so when its unloading point changes. If the notes have points A, A, B, A
            // and fill no page, the pages are numbered 01.01, 02.01 and 03.02, as pagesOfPoint_
            // goes on counting when A returns.
            if (const std::string point = value_(713, 5); std::exchange(previousPoint, point) != point)
                NextPage();
            message_.ForEachGroup(714, [this] { WriteItem(); });
        });
        // Without a delivery note no page was opened, and the lines below would write on the
        // previous transport's last page or on none.
        if (transportPages_ == 0)
            return;
        const bool printArrival = VdaSetting("4912", "PrintArrival", false);
        // The end mark needs one free row, or two with the arrival line. With the footer in row
        // 62, the mark may stand in row 61 on its own, but no lower than row 60 with an arrival
        // line.
        if (row_ + (printArrival ? 1 : 0) >= footerRow_) {
            // Makes the note in the last page's head current again, so that the extra page repeats
            // this head and counts for the same unloading point.
            message_.DataModel().SetNodeDataIndex(message_.Set(713), noteOfPage_, Level::subTree);
            NextPage();
        }
        Put(1, Say("********   E N D E   ********", "********    E N D    ********"));
        if (printArrival) {
            ++row_;
            Put(1, Say("EINTREFFDATUM/-ZEIT SOLL:", "ARRIVALE DATE/TIME PLANNED:"));
            Put(30, value_(712, 18) + ' ' + value_(712, 19));
        }
        // NextPage writes the footer of a page it leaves, so that of the last page is still due.
        WriteFooter();
    }

    void NextPage() {
        // The footer belongs on the old page, so it must be written before the new one is added.
        // When a transport starts, the page before it already has its footer.
        if (transportPages_ > 0)
            WriteFooter();
        pages_.emplace_back();
        WriteHead(++transportPages_, ++pagesOfPoint_[value_(713, 5)]);
        noteOfPage_ = message_.DataModel().GetNodeDataIndex(message_.Set(713), Level::subTree);
        row_ = kFirstItemRow;
    }

    void WriteHead(int pageOfTransport, int pageOfPoint) {
        for (const Caption& caption : kCaptions)
            Page().TextAt(caption.row, caption.col, Say(caption.german, caption.english));
        Page().TextAt(11, 99, useProdNr_ ? Say("PRODUKTIONS-NR", "PRODUCTION-NO") : Say("BESTELL-NR", "ORDER-NO"));
        for (const auto [row, col, record, field] : kHeadFields)
            Page().TextAt(row, col, value_(record, field));
        const char separator = Formats().dateSeparator;
        Page().TextAt(1, 95, DateTimeToStrFmt(Format("DD%cMM%cYY - hh:mm", separator, separator), Now()));
        Page().TextAt(2, 106, Format("%02d.%02d", pageOfTransport, pageOfPoint));
        WriteAddress(1, OwnAddressLines(identity_));
        WriteAddress(40, CustomerAddress());
        Page().TextAt(6, 97, AnsiUpperCase(value_(713, 6, Decode::orRaw)), 14);
        Page().TextAt(7, 97, AnsiUpperCase(value_(712, 5, Decode::orRaw)));
        Page().TextAt(8, 97, value_(712, VdaSetting("4912", "TransportAsCarrier", false) ? 13 : 5));
        Page().RuleAt(10, 4);
        Page().RuleAt(14, 4);
    }

    // The address from field 11 of record 713 is used on the German form if it has exactly five
    // lines; otherwise the one from field 3 of record 711 is taken.
    std::vector<std::string> CustomerAddress() const {
        const auto ofPlant = isEnglish_ ? std::vector<std::string>() : message_.DecodedItems(713, 11);
        return ofPlant.size() == kAddressLines ? ofPlant : message_.DecodedItems(711, 3);
    }

    // Five lines fill rows 5 to 9, above the rule in row 10. A list of any other length is left
    // out.
    void WriteAddress(int col, const std::vector<std::string>& lines) {
        for (int row = 5; const std::string& line : lines)
            if (lines.size() == kAddressLines)
                Page().TextAt(row++, col, AnsiUpperCase(line), kAddressWidth);
    }

    void WriteFooter() {
        Page().RuleAt(footerRow_, 4);
        Page().TextAt(footerRow_ + 1, 1, Say("WE:", "GR:"));
        Page().TextAt(footerRow_ + 1, 40, Say("MENGENPRUEFUNG:", "QUANTITY CHECK:"));
        Page().TextAt(footerRow_ + 1, 75, Say("GUETEPRUEFUNG:", "GOODS CHECK:"));
    }

    void WriteItem() {
        // An item that would not fit moves to a new page. In the top row it stays, since another
        // page would offer no more room and leave a bare one behind.
        if (row_ > kFirstItemRow && RowAfterItem() > lastRowAfterItem_)
            NextPage();
        for (const auto [row, col, record, field] : kItemFields)
            Page().TextAt(row_ + row, col, value_(record, field));
        Put(42, Quantity(714, 6), -14);
        if (!message_.IsEmpty(714, 21))
            Put(62, '/' + value_(714, 21));
        Put(66, AnsiUpperCase(value_(714, 3, Decode::orRaw)));
        Put(99, useProdNr_ ? value_(718, 4) : value_(713, 8));
        // The item's third row is used in columns 1 and 99 alone, so the first package line shares
        // it. Without package lines the row is stepped over.
        row_ += PackageLineCount() > 0 ? 2 : 3;
        message_.ForEachRecord(715, [this] { WritePackage(); });
        WriteBatch();
        if (prodNumField40_)
            WriteProductionNumbers();
        else
            WriteText();
        // When the item has reached the footer row, the footer's own rule closes it.
        if (row_ < footerRow_)
            Page().RuleAt(row_, 2);
        ++row_;
    }

    // Forecasts row_ after the item, with 1 for the rule below it. From row 56, two package lines
    // and a text give 56 + 1 + 4 + 1 = 62, which is beyond the portrait limit of 61, so the item
    // starts a page.
    int RowAfterItem() const {
        const int body = message_.RecordCount(715) == 0 ? 3 : 2 + PackageLineCount();
        return row_ + 1 + body + (message_.RecordCount(716) > 0 ? 1 : 0) + (HasBatchLine() ? 1 : 0);
    }

    // Tests the current record 715. With packageNo_ set, a package without field 8 gets no line;
    // PackageLineCount and WritePackage share this test so that they agree.
    bool ShowsPackage() const { return !packageNo_ || !message_.IsEmpty(715, 8); }

    int PackageLineCount() const {
        int count = 0;
        message_.ForEachRecord(715, [&] { count += ShowsPackage() ? 1 : 0; });
        return count;
    }

    void WritePackage() {
        if (!ShowsPackage())
            return;
        MakeRoom();
        Put(12, Say("VP:", "PK:"));
        Put(17, value_(715, 5), -13);
        Put(30, "-");
        Put(32, value_(715, 3));
        Put(57, "X");
        Put(61, Quantity(715, 7));
        Put(76, value_(715, 4));
        ++row_;
    }

    // Asked by both RowAfterItem and WriteBatch, so that the forecast and the written line agree.
    bool HasBatchLine() const {
        return std::ranges::any_of(std::array{14, 16, 18, 19},
                                   [&](int field) { return !message_.IsEmpty(714, field); });
    }

    void WriteBatch() {
        if (!HasBatchLine())
            return;
        MakeRoom();
        Put(12, Say("CHARGE:", "BATCH:"));
        Put(20, value_(714, 14));
        if (!message_.IsEmpty(714, 16)) {
            Put(40, Say("GEFAHRGUT:", "DANGEROUS GOODS:"));
            Put(51, value_(714, 16));
        }
        if (value_(714, 18) == "1")
            Put(64, Say("** ZOLLGUT **", "** DUTIABLE GOODS **"));
        if (value_(714, 19) == "1")
            Put(82, Say("** UNVERSTEUERT **", "** UNTAXED **"));
        ++row_;
    }

    void WriteProductionNumbers() {
        constexpr int kFirstColumn = 22;
        constexpr int kStep = 11;
        std::vector<std::string> numbers;
        message_.ForEachRecord(718, [&] {
            // Empty fields are skipped, not taken as the end, and the numbers of several records
            // run on in one list.
            for (int field = 4; field <= 13; ++field)
                if (!message_.IsEmpty(718, field))
                    numbers.push_back(value_(718, field));
        });
        for (std::size_t next = 0; next < numbers.size(); ++row_) {
            MakeRoom();
            if (next == 0)
                Put(12, "Prod.Nr.:");
            // Columns 22, 33 and so on up to 99 hold eight numbers, so ten numbers take two lines.
            for (int col = kFirstColumn; col < kColumns && next < numbers.size(); col += kStep)
                Put(col, numbers[next++] + ' ');
        }
    }

    void WriteText() {
        if (message_.RecordCount(716) == 0)
            return;
        MakeRoom();
        Put(12, "TEXT:");
        Put(18, value_(716, 3) + value_(716, 4) + TrimRight(FitString(value_(716, 5), 14)));
        ++row_;
    }

    /// Pieces are counted without decimals.
    std::string Quantity(int record, int field) const {
        // The unit comes from record 714 even for a package quantity from record 715. With unit ST
        // and a decimal comma, 120,000 becomes 120; without a separator, find returns npos and the
        // quantity stays whole.
        const std::string quantity = value_(record, field);
        return SameText(value_(714, 7), "ST") ? quantity.substr(0, quantity.find(Formats().decimalSeparator))
                                              : quantity;
    }

    /// No line goes into the footer.
    void MakeRoom() {
        // Called before a line is written, so a long item goes on below the head of a new page.
        if (row_ >= footerRow_)
            NextPage();
    }

    FormPage& Page() { return pages_.back(); }
    void Put(int col, std::string_view text, int length = 0) { Page().TextAt(row_, col, text, length); }
    const char* Say(const char* german, const char* english) const { return isEnglish_ ? english : german; }

    const TVDADataMessage& message_;
    const VdaText value_;
    const int identity_;
    const bool useProdNr_;      ///< the last column shows the production number, not the order number
    const bool prodNumField40_; ///< production numbers stand below the item, in the place of its text
    const bool packageNo_ = VdaSetting("4912", "PackageNo", false);
    const bool isEnglish_ = StartsWithText(VdaSetting("4912", "Language", "d"), "e");
    // The footer takes this row and the next, which leaves rows 15 to 41 in landscape and 15 to 61
    // in portrait for the items.
    const int footerRow_ = PrintsLandscape() ? 42 : 62;
    const int lastRowAfterItem_ = PrintsLandscape() ? 42 : 61;

    std::vector<FormPage> pages_;
    int row_ = kFirstItemRow; ///< the first free one
    int transportPages_ = 0;
    int noteOfPage_ = 0;                      ///< the delivery note that the last page's head is from
    std::map<std::string, int> pagesOfPoint_; ///< by unloading point
};

} // namespace

bool PrintsLandscape() {
    const ITextPrinter* printer = FindService<ITextPrinter>();
    // Without a printer service the answer is false, and the form takes its portrait measures.
    return printer && printer->Current().orientation == TPrinterOrientation::poLandscape;
}

MessageText VDA4912FormText(const TVDADataMessage& message, const VdaTextContext& context) {
    return TVDA4912(message, context).GetTheText();
}

} // namespace qx5
