/*
 * Writes a call-off message as a readable printout. VDA4905Text builds a TSimpleVDA4905Stream,
 * which wants exactly one record 511, writes the header from it and then one block per group of
 * record 512. Within a block, CallOffTable turns the date and quantity pairs of records 513 and
 * 514 into lines and, if wanted, totals. The lines go into one VdaText in print order. Meanwhile
 * counts_ adds up the records met, and CheckCounters compares them with record 519, so it has to
 * run after the last position.
 */
#include "edi/messages/vda/vda4905.h"

#include "common/printing/print_markup.h"
#include "edi/messages/vda/vda_text.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/clock.h"

#include <map>

namespace qx5 {
namespace {

/// What stands in the place of a call-off's date.
constexpr int kHighestNonDate = 100;
// Ends the pairs of the record it stands in and, like kPeriodsFollow, switches the table to weeks
// and months.
constexpr int kNoRequirement = 222222;
constexpr int kBacklog = 333333;
constexpr int kImmediate = 444444;
// Gets no line of its own but changes how later dates are read: after it, 250300 is March 2025.
constexpr int kPeriodsFollow = 555555;
constexpr int kRemainder = 999999;

// Each record type with the field of record 519 that holds its count: field 4 is compared with the
// number of 512 records.
constexpr RecordCounter kCounters[] = {{512, 4}, {513, 5}, {514, 6}, {515, 10}, {517, 7}, {518, 8}};

/// A translated text such as "D|Day" up to its bar; the rest is a hint for translators.
std::string Letter(const char* text) {
    const std::string translated = TrEdi(text);
    // If a translation has no bar, find returns npos and the whole text is kept.
    return translated.substr(0, translated.find('|'));
}

/// When a quantity is due.
struct Due {
    std::string label;
    std::optional<DateTime> date = {}; ///< none when the quantity is not summed
};

// The line is still printed with its quantity, but having no date it stays out of the totals.
Due DueOfFaultyDate(const std::string& digits) {
    return {Format("    %s -%s: \"%s\"-", Letter(TrEdiNoop("D|Day")), TrEdi("Error"), EscapeMarkup(digits))};
}

Due DueOfDay(const std::string& digits) {
    const auto date = StrToDateTimeFmt("YYMMDD", digits);
    return date ? Due{Format("    %s %s", Letter(TrEdiNoop("D|Day")), DateToStr(*date)), date}
                : DueOfFaultyDate(digits);
}

/// YYMM00 is a month, YY00WW a week and YYWWWW a range of weeks.
Due DueOfPeriod(const std::string& digits) {
    // DueOf passes only texts of six characters, so the cuts stay in range. 250300 splits into 25,
    // 03 and 00: March 2025, dated the first of the month.
    const std::string year = digits.substr(0, 2);
    const std::string middle = digits.substr(2, 2);
    const std::string last = digits.substr(4, 2);
    if (last == "00")
        return {Format("    %s %s.%s", Letter(TrEdiNoop("M|Month")), middle, year),
                DateTime::TryFrom({2000 + StrToInt(year), StrToInt(middle), 1})};
    // 250014 is week 14 alone. 251417 is weeks 14 to 17, and its whole quantity counts for the
    // month in which week 14 begins.
    const bool isRange = middle != "00";
    return {Format("    %s %s/%s", Letter(TrEdiNoop("W|Calendar week")), isRange ? middle + '/' + last : last, year),
            WeekYearToFirstDayOfWeek(StrToInt(isRange ? middle : last), StrToInt(year))};
}

/// The dates and quantities of one position.
class CallOffTable {
public:
    // Made anew for each position, so the period mode and the totals never carry over to the next
    // one. The text is held by reference and has to outlive the table.
    CallOffTable(VdaText& text, std::string unit, bool printTotals)
        : text_(text), unit_(std::move(unit)), printTotals_(printTotals) {}

    void Write() {
        text_.Add();
        text_.AddRule(12, '-');
        const std::string dateHead = TrEdi("Call-off date");
        text_.AddIndented(13, (ToAnsi(dateHead).size() < 12 ? FitString(dateHead, 12) : dateHead) + TrEdi("Quantity"));
        text_.AddRule(12, '-');
        // The range names the first date field and the last quantity field: 8 to 17 gives five
        // pairs, and 3 to 18 in record 514 gives eight.
        WritePairs({513, 8, 17});
        text_.message.ForEachRecord(514, [this] { WritePairs({514, 3, 18}); });
        // Sum writes a month's total only when another month begins, so the last month has to be
        // closed here.
        WriteMonthTotal();
        if (overallTotal_ > 0) {
            text_.Add();
            WriteTotal(overallTotal_, TrEdi("Total overall"));
        }
        text_.Add();
    }

private:
    void WritePairs(FieldRange range) {
        for (int field = range.first; field < range.last; field += 2) {
            const auto value = text_.message.FieldAsInt(range.record, field);
            // Skips fillers such as 000000. A field that gives no number is not skipped; DueOf
            // turns it into an error line.
            if (value && *value <= kHighestNonDate)
                continue;
            // Once set, this holds for the rest of the position, including the 514 records that
            // follow.
            inPeriods_ = inPeriods_ || value == kNoRequirement || value == kPeriodsFollow;
            // Leaves only the current record; later 514 records are still written.
            if (value == kNoRequirement)
                return text_.AddIndented(13, TrEdi("No requirement"));
            if (value != kPeriodsFollow)
                WriteCallOff(DueOf(text_.message.RawText(range.record, field), value),
                             text_.message.FieldAsInt(range.record, field + 1));
        }
    }

    Due DueOf(const std::string& digits, std::optional<std::int64_t> value) const {
        // The markers are tested before the date, as they too have six digits, and 333333 would
        // end up as a faulty date. The digits come as raw text because a number loses leading
        // zeros: 050301 would become 50301.
        if (value == kBacklog)
            return {"      " + TrEdi("Backlog")};
        if (value == kImmediate)
            return {"      " + TrEdi("Immediate")};
        if (value == kRemainder)
            return {"      " + TrEdi("Remainder")};
        if (!value || digits.size() != 6)
            return DueOfFaultyDate(digits);
        return inPeriods_ ? DueOfPeriod(digits) : DueOfDay(digits);
    }

    void WriteCallOff(const Due& due, std::optional<std::int64_t> quantity) {
        // Has to come before the line is added, since Sum may first write the total of the month
        // before. A missing quantity counts as 0 and is printed as a question mark.
        if (printTotals_ && due.date)
            Sum(*due.date, quantity.value_or(0));
        text_.AddIndented(10, FitString(due.label, 25) + (quantity ? std::to_string(*quantity) : "?") + ' ' + unit_);
    }

    void Sum(DateTime date, std::int64_t quantity) {
        // With 100 and 50 in March and 30 in April, the April date first writes 150 for March,
        // then starts again at 30; the overall total is 180. The old total is written before
        // month_ changes because WriteTotal prints month_.
        if (const std::string month = MonthOf(date); month != month_) {
            WriteMonthTotal();
            month_ = month;
        }
        monthTotal_ += quantity;
        overallTotal_ += quantity;
    }

    void WriteMonthTotal() {
        if (monthTotal_ > 0)
            WriteTotal(std::exchange(monthTotal_, 0), TrEdi("Monthly total"));
    }

    void WriteTotal(std::int64_t total, const std::string& caption) {
        // The width of 31 is the 25 of the label column in WriteCallOff plus the six characters of
        // the $$+B$$ mark, so totals stand below the quantities.
        text_.Add(Format("$$C$$          %s%d  %s$$-B$$", FitString("$$+B$$      " + month_, 31), total, caption));
    }

    static std::string MonthOf(DateTime date) { return DateTimeToStrFmt("MM.YYYY", date); }

    VdaText& text_;
    const std::string unit_;
    const bool printTotals_;
    bool inPeriods_ = false; ///< dates stand for weeks and months from here on
    // If the first date lies in another month, WriteMonthTotal finds a sum of 0 and writes
    // nothing.
    std::string month_ = MonthOf(Now());
    std::int64_t monthTotal_ = 0;
    std::int64_t overallTotal_ = 0;
};

/// The readable form of a call-off.
class TSimpleVDA4905Stream {
public:
    // Keeps a reference to the message and a view of the partner, so both have to outlive this
    // object.
    TSimpleVDA4905Stream(const TVDADataMessage& message, std::string_view partner)
        : message_(message), text_(message), partner_(partner) {}

    MessageText GetMessageText() {
        // Without a single 511 the error line is the whole printout.
        if (message_.RecordCount(511) != 1) {
            text_.AddIndented(10, TrEdi("Error! None or multiple occurrences of record 511."));
            return text_.Take();
        }
        text_.AddHeader(511, partner_);
        message_.ForEachGroup(512, [this] { WritePosition(); });
        text_.AddEnd();
        CheckCounters();
        return text_.Take();
    }

private:
    static constexpr int kIndent = 12;
    static constexpr int kNameWidth = 27;

    void WritePosition() {
        // Tested before the count goes up, so the first position stays on the page of the header
        // already written.
        if (onePosPerPage_ && counts_[512] > 0) {
            text_.Add("$$NEWPAGE$$");
            text_.AddHeader(511, partner_);
        }
        // Counted before WriteItem, which prints this number as the position, starting at 1.
        ++counts_[512];
        for (const int record : {513, 514, 515, 517, 518})
            counts_[record] += message_.RecordCount(record);
        WriteItem();
        // Read once from record 512, since both the last receipt and the call-off quantities are
        // printed with it.
        const std::string unit = text_(512, 13, Decode::orRaw);
        WriteLastReceipt(unit);
        message_.ForEachRecord(515, [this] { WriteAdditionalData(); });
        WriteTexts();
        CallOffTable(text_, unit, printTotals_).Write();
        WritePackaging();
    }

    void WriteItem() {
        text_.AddRule(11, '=');
        text_.AddIndented(kIndent, Format("Position        : %d", counts_[512]));
        text_.AddLabelled(kIndent, 512, 3, 15);
        for (const int number : {4, 6})
            text_.AddIndented(kIndent, Format("%s : %s, %s", message_.FieldName(512, number), text_(512, number),
                                              text_(512, number + 1)));
        text_.Add();
        text_.AddLabelled(kIndent, 512, 8, kNameWidth, Decode::withCode);
        WriteIfFilled({9, 10});
        WriteUnloadingPoint();
        text_.AddLabelled(kIndent, 512, 12, kNameWidth);
        text_.AddLabelled(kIndent, 512, 14, kNameWidth, Decode::orRaw);
        WriteIfFilled({15, 16});
        text_.AddLabelled(kIndent, 512, 17, kNameWidth, Decode::orRaw);
        WriteIfFilled({18});
    }

    void WriteIfFilled(std::initializer_list<int> fields) {
        for (const int field : fields)
            text_.AddLabelledIfFilled(kIndent, 512, field, kNameWidth);
    }

    void WriteUnloadingPoint() {
        // A filled field 19 shares the line with field 11, both names and both values being joined
        // by a slash.
        if (message_.IsEmpty(512, 19))
            return text_.AddLabelled(kIndent, 512, 11, kNameWidth, Decode::orRaw);
        const std::string names = message_.FieldName(512, 11) + '/' + message_.FieldName(512, 19);
        text_.AddIndented(kIndent, Format("%s : %s/%s", FitString(names, kNameWidth), text_(512, 11, Decode::orRaw),
                                          text_(512, 19, Decode::orRaw)));
    }

    void WriteLastReceipt(const std::string& unit) {
        text_.Add();
        text_.AddIndented(kIndent, message_.FieldName(513, 6, 40) + text_(513, 6) + ' ' + unit);
        for (const int field : {3, 4, 5, 7})
            text_.AddLabelled(kIndent, 513, field, 40);
    }

    void WriteAdditionalData() {
        // The first pass makes the column wide enough for the names of the filled fields only. If
        // it stays 0, none is filled, and not even a blank line is written.
        int width = 0;
        for (int field = 3; field <= 13; ++field) {
            const auto length = static_cast<int>(ToAnsi(message_.FieldName(515, field)).size());
            if (!message_.IsEmpty(515, field) && length > width)
                width = length + 1;
        }
        if (width == 0)
            return;
        text_.Add();
        for (int field = 3; field <= 13; ++field)
            text_.AddLabelledIfFilled(kIndent, 515, field, width);
    }

    void WriteTexts() {
        if (message_.RecordCount(518) == 0)
            return;
        text_.Add();
        text_.AddIndented(kIndent, message_.SetName(518) + " :");
        message_.ForEachRecord(518, [this] {
            for (const int field : {3, 4, 5})
                if (!message_.IsEmpty(518, field))
                    text_.AddIndented(13, text_(518, field));
        });
    }

    void WritePackaging() {
        if (message_.RecordCount(517) == 0)
            return;
        // Takes a function for the cell text, so that the heading with field names and the rows
        // with values get the same columns. The second column ends at 53, counted from the start
        // of the first.
        const auto addRow = [this](const auto& cell) {
            text_.AddIndented(10, FitString(FitString("   " + cell(3), 28) + cell(4) + ' ', 53) + cell(5) + ' ');
        };
        text_.Add();
        text_.AddRule(kIndent, '-');
        addRow([this](int field) { return message_.FieldName(517, field); });
        text_.AddRule(kIndent, '-');
        message_.ForEachRecord(517, [&] { addRow([this](int field) { return text_(517, field); }); });
        text_.Add();
    }

    void CheckCounters() {
        bool isFirst = true;
        for (const auto [record, field] : kCounters) {
            // A counter that cannot be read equals no count and is therefore reported as a
            // difference too.
            if (message_.FieldAsInt(519, field) == counts_[record])
                continue;
            if (std::exchange(isFirst, false))
                text_.AddWarningHead();
            text_.AddIndented(10, Format(TrEdi("Actual and received count of record type \"%d\" differ."), record));
        }
    }

    const TVDADataMessage& message_;
    VdaText text_;
    const std::string_view partner_;
    const bool onePosPerPage_ = VdaSetting("4905", "OnePosPP", false);
    const bool printTotals_ = VdaSetting("4905", "MonthlyTotals", false);
    std::map<int, int> counts_; ///< by record type
};

MessageText VDA4905Text(const TVDADataMessage& message, const VdaTextContext& context) {
    return TSimpleVDA4905Stream(message, context.partner).GetMessageText();
}

} // namespace

void TMessage4905::Init(std::string_view) {
    using enum TMessageAction;
    type_ = {.typeID = "4905",
             .shortName = "VDA 4905",
             .longName = TrEdi("VDA 4905 - Delivery instruction"),
             .allActions = {maView, maPrint, maSkip, maSend},
             .inActions = {maView, maPrint, maSkip},
             .outActions = {maSkip, maSend},
             .msgStructFileDE = "VDA4905_4A.msg",
             .msgStructFileEN = "VDA4905_V4_e.msg",
             .getMessageText = VDA4905Text};
    DefVdaCallOffSettings("4905");
    // The same default is given again where printTotals_ is read; keep the two alike.
    DefVdaSetting("4905", "MonthlyTotals", false);
}

} // namespace qx5
