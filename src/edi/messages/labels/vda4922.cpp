/*
 * Builds the pages of a freight order from a VDA 4913 message and hands them to the printer. A
 * base page that is not printed holds what all pages share; each 712 record adds a child page, and
 * the 713, 714 and 715 records below it fill the columns line by line, opening a child of the
 * current page when that is full. Set writes to current_, so totals set after the records land on
 * the transport's last page. Copies are added last, as children of the finished pages.
 */
#include "edi/messages/labels/vda4922.h"

#include "edi/messages/labels/label_tables.h"
#include "edi/messages/labels/vda4922_form.h"
#include "edi/messages/vda/vda_prefs.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/position_keeper.h"

#include <cmath>

namespace qx5 {
namespace {

constexpr int kColumns = 7; // fields 18 to 24
constexpr int kFirstColumn = 18;
constexpr int kLinesOnFirstPage = 10;
constexpr int kLinesOnContinuation = 9;

struct CopyNote {
    const char* key;
    const char* text;
};

// The key is also the name of the setting, on by default, that switches the copy; the text goes
// into field 46 with \r as the line break.
constexpr CopyNote kCopies[] = {
    {"Copy2", "für Spediteur\r(Empfangs-Bestätigung\rdes Waren-Empfängers\rfür den Spediteur)"},
    {"Copy3", "für Spediteur\r(Speditions-Abrechnung)"},
    {"Copy4", "für Spediteur"},
    {"Copy5", "für Versender/Lieferant\rAls Abhol-/Abliefernachweis\raufbewahren"}};

struct Options {
    bool werkInZeichen = VdaSetting("4922", "WerkInZeichen", true);
    bool lieferInZeichen = VdaSetting("4922", "LieferInZeichen", true);
    bool noEmpty = VdaSetting("4922", "NoEmpty", false);
    bool printBarcodes = VdaSetting("4922", "PrintBarcodes", true);
    bool decimalWeights = VdaSetting("4922", "DecimalWeights", false);
};

/// The first four parts of a comma text, one to a line.
std::string FirstFourLines(const std::vector<std::string>& parts) {
    // Taking the smaller of the size and four keeps the range valid: two parts give two lines.
    return JoinStrings(std::vector(parts.begin(), parts.begin() + std::min<std::size_t>(parts.size(), 4)), "\r");
}

/// Builds the pages of one message.
class FreightOrder {
public:
    FreightOrder(const TVDADataMessage& message, int identity) : msg_(message), identity_(identity) {}

    std::vector<std::unique_ptr<TVDA4922>> CreateList4922() {
        TVDA4922& base = Add(nullptr, false);
        // The base gets fields 1 to 61 even without a value, so that the pages below it can
        // inherit them; the barcode fields 62 to 65 follow only when barcodes are on.
        for (int index = 1; index <= 61; ++index)
            base.AddField(index, 0);
        base.AddField(46, "für Warenempfänger", 0);
        // An identity outside the list, such as a negative one, leaves the sender's address empty.
        const TVDAPrefs_Adress own =
            identity_ >= 0 && identity_ < VDAPrf().GetAdrCount() ? VDAPrf().GetAdr(identity_) : TVDAPrefs_Adress();
        base.AddField(1, JoinStrings(std::vector{own.name1, own.name2, own.str, own.plzOrt, own.extra}, "\r"), 0);
        base.AddField(2, Value(711, 4), 0);
        if (options_.printBarcodes)
            for (int index = 62; index <= 65; ++index)
                base.AddField(index, index == 62 ? Value(711, 4) : "", 0);
        base.AddField(12, Value(711, 3), 0);
        std::vector<std::string> consignee = msg_.DecodedItems(713, 11);
        if (consignee.empty())
            consignee = msg_.DecodedItems(711, 3);
        base.AddField(11, FirstFourLines(consignee), 0);
        msg_.ForEachGroup(712, [this, &base] { ReadTransport(base); });
        AddCopies();
        // This empties the object, so an order can be built only once. The caller must keep the
        // whole list, the base included, while any page is drawn.
        return std::move(pages_);
    }

private:
    std::string Value(int record, int field, Decode decode = Decode::no) const {
        return msg_.FieldAsStr(record, field, decode);
    }

    TVDA4922& Add(TVDA4922* parent, bool printed) {
        // The reference is to the page on the heap, not to its slot in the list, so it and the
        // parent pointers stay valid when the list grows.
        TVDA4922& page = *pages_.emplace_back(std::make_unique<TVDA4922>(parent));
        page.SetPrint(printed);
        return page;
    }

    void Set(int index, std::string value) { current_->AddField(index, std::move(value), 0); }

    std::string Weight(double kg) const {
        if (options_.decimalWeights)
            return Format("%.2f", kg);
        // In the default rounding mode halves go to the even number: 12.5 gives 12 and 13.5 gives
        // 14.
        return Format("%.0f", std::nearbyint(kg));
    }

    double PackGewicht(const std::string& packageType, std::int64_t count) {
        return tables_.PackageWeight(packageType) * static_cast<double>(count);
    }

    double LieferGewicht(std::int64_t count) {
        const double perUnit = tables_.ArticleWeight(Value(711, 3), Value(714, 3));
        // With 4 packages, 50 in field 7 and 0.2 kg per unit, the goods weigh 50 * 4 * 0.2 = 40
        // kg; packaging of 1.5 kg each adds 6, which makes 46 kg. Without field 7 only the
        // packaging counts.
        const double net = msg_.FieldAsFlt(715, 7).value_or(0) * static_cast<double>(count) * perUnit;
        return net + PackGewicht(Value(715, 3), count);
    }

    void ReadTransport(TVDA4922& base) {
        current_ = &Add(&base, true);
        if (const std::string date = Value(712, 6); !date.empty()) {
            const std::string time = Value(712, 7);
            Set(6, time.empty() ? date : date + ", " + time);
        }
        Set(5, Value(712, 4));
        Set(8, Value(712, 3));
        if (options_.printBarcodes)
            Set(63, Value(712, 3));
        const std::string carrier = FirstFourLines(msg_.DecodedItems(712, 13));
        Set(9, carrier.empty() ? Value(712, 5) : carrier);
        Set(10, Value(712, 13));
        Set(13, Value(712, 15));
        if (options_.printBarcodes) {
            Set(64, Value(712, 13));
            Set(65, Value(712, 15));
        }
        for (const int field : {18, 19})
            if (const std::string value = Value(712, field); !value.empty())
                Set(field == 18 ? 16 : 17, value);
        // The line records add to these members, so they must be reset before the groups below are
        // read, or one transport would run into the next.
        columns_.fill("");
        for (int index = kFirstColumn; index < kFirstColumn + kColumns; ++index)
            Set(index, "");
        continuation_ = 0;
        lines_ = 0;
        packages_ = 0;
        packageWeight_ = 0;
        grossWeight_ = 0;
        msg_.ForEachGroup(713, [this] { ReadDeliveryNote(); });
        Set(26, Value(712, 20));
        if (packageWeight_ > 0)
            Set(27, Weight(packageWeight_));
        if (grossWeight_ > 0)
            Set(28, Weight(grossWeight_));
        const double gross = msg_.FieldAsFlt(712, 8).value_or(0);
        const double net = msg_.FieldAsFlt(712, 9).value_or(0);
        // The message's own weights serve only when the tables gave none: 1200 gross and 1100 net
        // put 100 into field 27 and 1200 into field 28.
        if (packageWeight_ == 0 && grossWeight_ == 0 && gross > 0 && gross - net > 0) {
            Set(27, Weight(gross - net));
            Set(28, Weight(gross));
        }
        Set(31, Value(712, 10, Decode::orRaw));
        Set(38, Value(712, 17));
    }

    void ReadDeliveryNote() {
        Set(40, Value(713, 6, Decode::orRaw));
        Set(14, Value(713, 5));
        if (const std::string point = FirstFourLines(msg_.DecodedItems(713, 5)); !point.empty())
            Set(66, point);
        Set(36, Value(713, 8));
        msg_.ForEachGroup(714, [this] {
            AddDangerousGoods();
            msg_.ForEachRecord(715, [this] { AddLine(); });
        });
        // Columns and package count run on over the delivery notes of a transport, so each note
        // writes the state so far and the last one leaves the complete values.
        WriteColumns();
        Set(25, std::to_string(packages_));
    }

    void AddDangerousGoods() {
        const std::string goods = Value(714, 16);
        const TPrintField* field = current_->GetFields(29);
        const std::string text = field ? field->Value() : "";
        // Codes 3, 8 and 3 again give "3 / 8".
        if (!goods.empty() && text.find(goods) == std::string::npos)
            Set(29, text.empty() ? goods : text + " / " + goods);
    }

    void Append(int column, const std::string& text, bool alwaysSeparate) {
        std::string& value = columns_[column - kFirstColumn];
        // An empty first entry must still take up its row, which is why lines_ is tested as well
        // as the text; otherwise the second line would slip up beside the first line of the other
        // columns.
        if (alwaysSeparate || !value.empty() || continuation_ > 0 || lines_ > 0)
            value += '\r';
        value += text;
    }

    void AddLine() {
        // A quantity of 0.5 is floored to 0 and skipped like a missing one, and then adds nothing
        // to the sums or the page's lines.
        if (options_.noEmpty && std::floor(msg_.FieldAsFlt(715, 7).value_or(0)) < 1)
            return;
        const std::int64_t count = msg_.FieldAsInt(715, 5).value_or(0);
        std::string mark = Value(715, 8);
        if (options_.lieferInZeichen)
            mark += "/" + Value(713, 3);
        if (options_.werkInZeichen)
            mark += "/" + Value(713, 5);
        const double packageWeight = PackGewicht(Value(715, 3), count);
        const double grossWeight = LieferGewicht(count);
        Append(18, mark, true);
        Append(19, Value(715, 5), true);
        Append(20, Value(715, 3), true);
        Append(21, Value(715, 11), false);
        Append(22, Value(714, 3, Decode::orRaw), true);
        Append(23, Weight(packageWeight), false);
        Append(24, Weight(grossWeight), false);
        packageWeight_ += packageWeight;
        grossWeight_ += grossWeight;
        packages_ += count;
        const int perPage = continuation_ == 0 ? kLinesOnFirstPage : kLinesOnContinuation;
        // The tenth line of the first page finds lines_ at 9 and turns the page; on a continuation
        // the ninth does so at 8, since one row goes to the "Folgeblatt" heading.
        if (lines_ == perPage - 1)
            NextPage();
        else
            ++lines_;
    }

    void WriteColumns() {
        for (int i = 0; i < kColumns; ++i)
            Set(kFirstColumn + i, columns_[i]);
    }

    void NextPage() {
        // The full page must get its columns and lose its totals before current_ moves on to the
        // new page.
        WriteColumns();
        Set(25, "");
        Set(26, "");
        Set(28, "");
        Set(27, "Folgeblatt");
        current_ = &Add(current_, true);
        for (int index = kFirstColumn; index < kFirstColumn + kColumns; ++index)
            Set(index, "");
        // A page owns its weight sum, so that the last one does not show the note of the page it continues.
        Set(27, packageWeight_ > 0 ? Weight(packageWeight_) : "");
        if (grossWeight_ > 0)
            Set(28, Weight(grossWeight_));
        Set(26, Value(712, 20));
        Set(25, "");
        ++continuation_;
        // Four columns start with an extra break, one of them followed by the heading, because
        // Append gives them a break in any case. The other three get theirs from continuation_
        // being above 0, so all entries begin one row lower.
        columns_ = {"\r", "\r", "\r", "", Format("\rFolgeblatt %d", continuation_), "", ""};
        lines_ = 0;
    }

    void AddCopies() {
        // The count is taken before the loops because Add appends to the same list. Page 0 is the
        // base and is left out: two transports of one page each give 3 originals and, with all
        // four notes, 8 copies.
        const std::size_t originals = pages_.size();
        for (const auto& [key, note] : kCopies) {
            if (!VdaSetting("4922", key, true))
                continue;
            for (std::size_t page = 1; page < originals; ++page) {
                TVDA4922& copy = Add(pages_[page].get(), true);
                copy.AddField(46, note, 0);
            }
        }
    }

    const TVDADataMessage& msg_;
    const int identity_;
    const Options options_;
    LabelTables tables_;
    std::vector<std::unique_ptr<TVDA4922>> pages_;
    TVDA4922* current_ = nullptr;
    std::array<std::string, kColumns> columns_;
    int continuation_ = 0;
    int lines_ = 0;
    std::int64_t packages_ = 0;
    double packageWeight_ = 0;
    double grossWeight_ = 0;
};

bool PrintPages(const TVDADataMessage& message, int identity) {
    const std::vector<std::unique_ptr<TVDA4922>> pages = FreightOrder(message, identity).CreateList4922();
    std::vector<TVDA4922*> list;
    for (const auto& page : pages)
        list.push_back(page.get());
    return Print4922(list);
}

// Starting from the current settings changes the bin alone and keeps the printer chosen before.
void SelectBin() {
    PrinterSettings settings = TextPrinter().Current();
    settings.bin = VdaSetting("4922", "Bin", 0);
    TextPrinter().Select(settings);
}

} // namespace

void TMessage4922::Init(std::string_view) {
    using enum TMessageAction;
    type_ = {.typeID = "4922",
             .shortName = "VDA 4922",
             .longName = TrEdi("VDA 4922 - Freight order / transport order"),
             .allActions = {maPrint},
             .inActions = {},
             .outActions = {maPrint},
             .msgStructFileDE = "VDA4913_V04.msg",
             .msgStructFileEN = "VDA4913_V04_e.msg"};
}

TMessageAutoProcessOptions TMessage4922::AutoProcOptions(std::string_view partnerID) const {
    // Both settings come from section 4913, whose messages trigger this print; send stays false.
    return {.print = VdaSetting("4913", "Print4922", false) &&
                     ListAdmitsPartner(VdaSetting("4913", "Partner4922", ""), partnerID)};
}

bool TMessage4922::Print(Stream& stream, std::string_view, int identity) {
    const PositionKeeper keeper(stream);
    SelectBin();
    const auto message = ReadMessage(stream);
    return message && PrintPages(*message, identity);
}

bool TMessage4922::PrintDlg(Stream& stream, std::string_view, int identity) {
    const PositionKeeper keeper(stream);
    // The printer has to be selected before the bin, because these settings are built from the
    // name alone and would discard a bin set earlier.
    TextPrinter().Select({.printerName = VdaSetting("4922", "Printer", std::string())});
    SelectBin();
    const auto message = ReadMessage(stream);
    // The message is read first, so no dialog appears for one that cannot be read.
    if (!message || !TextPrinter().ShowPrintDialog(1))
        return false;
    return PrintPages(*message, identity);
}

} // namespace qx5
