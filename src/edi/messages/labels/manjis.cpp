/*
 * Turns a VDA 4913 message into a tree of labels and prints it. For each transport the positions
 * are first gathered into delivery notes and packages, and only then made into labels, because a
 * package may get its number after its first positions. Transport and delivery labels carry the
 * shared fields; the package labels below them are the ones marked for printing. The automatic and
 * the dialog route share the reading and printing and differ in how they report problems.
 */
#include "edi/messages/labels/manjis.h"

#include "common/dialogs/my_windows.h"
#include "common/oplog/sys_watch.h"
#include "edi/messages/labels/label_tables.h"
#include "edi/messages/labels/print_label.h"
#include "edi/messages/vda/vda_prefs.h"
#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"
#include "platform/format_settings.h"
#include "platform/position_keeper.h"

#include <charconv>
#include <list>

namespace qx5 {
namespace {

constexpr int kRows = TMANJISLabel::kPositionsPerPack;
constexpr int kFirstChassisField = 4;
constexpr int kLastChassisField = 14;

struct TPackstueck {
    std::string PackNr;
    std::string PackMittel;
    // This list and the two below run in parallel: one index is one chassis entry, so they must
    // always grow together.
    std::vector<std::string> MANSachNrs;
    std::vector<std::string> ChargNrs;
    std::vector<std::string> FahrgestellNrs;
    int posCount = 0;
};

struct TLieferschein {
    std::string LiefNr;
    std::string Verbrauchsort;
    // Points into the package list of the reader, which owns the packages.
    std::vector<TPackstueck*> Packs;
};

/// A number in the shortest general form, with the decimal separator of the language.
std::string General(double value) {
    // 12.5 becomes "12,5" where the language uses a decimal comma.
    std::string text = Format("%.15g", value);
    std::ranges::replace(text, '.', Formats().decimalSeparator);
    return text;
}

/// Up to two leading zeros go.
std::string ChassisNumber(std::string number) {
    // "000123" becomes "0123", and "0123" becomes "123".
    for (int i = 0; i < 2 && number.starts_with('0'); ++i)
        number.erase(0, 1);
    return number;
}

/// Builds the labels of one message.
class JisLabels {
public:
    JisLabels(const TVDADataMessage& message, int identity) : msg_(message), identity_(identity) {}

    /// Throws for a package number that is no whole number and for a package of more than 18 positions.
    std::vector<std::unique_ptr<TMANJISLabel>> ReadTransport() {
        msg_.ForEachGroup(712, [this] {
            // The label lives behind its own pointer, so this reference stays valid while further
            // labels are added to the list.
            TMANJISLabel& transport = Add(nullptr);
            std::vector<std::string> parts = msg_.DecodedItems(711, 3);
            // An item that cannot be split into parts is used whole.
            if (parts.empty() && !Value(711, 3).empty())
                parts.push_back(Value(711, 3));
            // The first and the fourth part become two lines of one field; with fewer parts only
            // the first is shown.
            if (parts.size() >= 4)
                transport.AddField(4, parts[0] + '\r' + parts[3], 0);
            else if (!parts.empty())
                transport.AddField(4, parts[0], 0);
            const int count = VDAPrf().GetAdrCount();
            // An identity outside the address list leaves the field empty instead of reading past
            // the end.
            transport.AddField(6, identity_ >= 0 && identity_ < count ? VDAPrf().GetAdr(identity_).adrShort : "", 0);
            transport.AddField(3, Value(712, 18), 0);
            transport.AddField(9, "1", 0);
            ReadPosition(transport);
        });
        // Empties the member, so an object serves for one reading only.
        return std::move(labels_);
    }

private:
    std::string Value(int record, int field) const { return msg_.FieldAsStr(record, field); }

    TMANJISLabel& Add(TMANJISLabel* parent) { return *labels_.emplace_back(std::make_unique<TMANJISLabel>(parent)); }

    // Groups with the same delivery note number are merged into one note, even when others stand
    // between them.
    TLieferschein& GetLieferschein(const std::string& number) {
        for (TLieferschein& note : notes_)
            if (note.LiefNr == number)
                return note;
        return notes_.emplace_back(TLieferschein{.LiefNr = number});
    }

    TPackstueck& NewPackage() { return packages_.emplace_back(); }

    // Finds the package to which the current position belongs. A number is looked up within its
    // own delivery note only. Positions without a number collect in one pending package, and the
    // next number new to its note takes that package over with all it holds.
    TPackstueck& GetPackstueck(TLieferschein& note, std::string number) {
        TPackstueck* package = nullptr;
        if (!number.empty()) {
            std::int64_t value = 0;
            const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
            // Trailing characters and numbers beyond 64 bits are refused as well.
            if (error != std::errc() || end != number.data() + number.size())
                throw EConvertError(
                    Format(TrEdi("The package number \"%s\" of delivery note %s is not a whole number."), number,
                           note.LiefNr));
            // Writing the number anew drops leading zeros, so "000123" and "123" mean the same
            // package.
            number = std::to_string(value);
            for (TPackstueck* known : note.Packs)
                if (known->PackNr == number)
                    package = known;
            // A number already known leaves the pending package waiting for a later one.
            if (!package) {
                package = pending_ ? pending_ : &NewPackage();
                package->PackNr = number;
                package->PackMittel = Value(715, 4);
                note.Packs.push_back(package);
                pending_ = nullptr;
            }
        } else if (!pending_) {
            pending_ = &NewPackage();
            pendingNote_ = note.LiefNr;
        }
        if (!package)
            package = pending_;
        // Counts positions, not chassis entries: the 18th still passes and the 19th throws. A
        // position without chassis numbers counts too.
        if (++package->posCount > kRows)
            throw EConvertError(TrEdi("Zuviele Positionen im Packmittel ") + number);
        return *package;
    }

    void ReadPosition(TMANJISLabel& transport) {
        // Notes and packages belong to one transport. The pointer must be reset along with the
        // list, since clearing that destroys its target.
        notes_.clear();
        packages_.clear();
        pending_ = nullptr;
        msg_.ForEachGroup(713, [this] {
            TLieferschein& note = GetLieferschein(Value(713, 3));
            // A later group of the same note replaces the value only if its item has a fourth
            // part.
            if (const std::vector<std::string> parts = msg_.DecodedItems(713, 11); parts.size() > 3)
                note.Verbrauchsort = parts[3];
            msg_.ForEachGroup(714, [&] {
                TPackstueck& package = GetPackstueck(note, Trim(Value(715, 8)));
                // A position holds up to 11 chassis numbers, in fields 4 to 14. The first empty
                // field ends them, so anything after a gap is not read.
                for (int field = kFirstChassisField; field <= kLastChassisField; ++field) {
                    const std::string chassis = Trim(Value(718, field));
                    if (chassis.empty())
                        break;
                    package.MANSachNrs.push_back(Trim(Value(714, 3)));
                    package.ChargNrs.push_back(Trim(Value(714, 14)));
                    package.FahrgestellNrs.push_back(ChassisNumber(chassis));
                }
            });
        });
        // A package still pending here hangs on no note and would vanish silently; one without
        // chassis entries loses nothing worth a warning.
        if (pending_ && !pending_->FahrgestellNrs.empty())
            SysWatch().Warning(Format(TrEdi("Delivery note %s: positions without a package number are followed by no "
                                            "package, so they are left off the labels."),
                                      pendingNote_));
        for (const TLieferschein& note : notes_) {
            TMANJISLabel& delivery = Add(&transport);
            delivery.AddField(5, note.Verbrauchsort, 0);
            delivery.AddField(7, note.LiefNr, 0);
            for (const TPackstueck* package : note.Packs)
                AddPackageLabels(delivery, *package);
        }
    }

    void AddPackageLabels(TMANJISLabel& delivery, const TPackstueck& package) {
        double net = 0;
        // Each chassis entry stands for one unit of its article, so an article listed three times
        // is weighed three times.
        for (const std::string& part : package.MANSachNrs)
            net += tables_.ArticleWeight(part);
        const double gross = net + tables_.PackageWeight(package.PackMittel);
        const std::size_t entries = package.FahrgestellNrs.size();
        // Only the last three characters are shown: "12345" becomes "345", while "45" stays.
        const std::string number =
            package.PackNr.size() > 3 ? package.PackNr.substr(package.PackNr.size() - 3) : package.PackNr;
        TMANJISLabel* label = nullptr;
        // A package without chassis entries never enters the loop and gets no label.
        for (std::size_t q = 0; q < entries; ++q) {
            // Entries 0 to 17 fill the first label and entry 18 opens the next. Count and weights
            // are those of the whole package, so they repeat on each of its labels: 20 entries
            // show "020" on both.
            if (q % kRows == 0) {
                label = &Add(&delivery);
                label->SetPrint(true);
                label->AddField(1, number, 0);
                label->AddField(2, number, 0);
                label->AddField(8, Format("%03d", static_cast<int>(entries % 1000)), 0);
                label->AddField(10, General(net), 0);
                label->AddField(11, General(gross), 0);
            }
            // Each row takes four fields from 12 on. Entry 19 is row 1 of the second label and
            // fills fields 16 to 19, with "20" as its running number; the last row ends at field
            // 83.
            const int first = 12 + 4 * static_cast<int>(q % kRows);
            label->AddField(first, package.ChargNrs[q], 0);
            label->AddField(first + 1, package.FahrgestellNrs[q], 0);
            label->AddField(first + 2, package.MANSachNrs[q], 0);
            label->AddField(first + 3, std::to_string(q + 1), 0);
        }
    }

    const TVDADataMessage& msg_;
    const int identity_;
    LabelTables tables_;
    std::vector<std::unique_ptr<TMANJISLabel>> labels_;
    // This and the next are lists because notes, packages and the pending pointer are held by
    // address while more are added.
    std::list<TLieferschein> notes_;
    std::list<TPackstueck> packages_;
    TPackstueck* pending_ = nullptr;
    std::string pendingNote_;
};

TLabelFormat StoredFormat() {
    const int stored = VdaSetting("MANJIS", "Format", 0);
    // Any value other than 1 and 2 means A5.
    return stored == 1 ? TLabelFormat::pfA4_1 : stored == 2 ? TLabelFormat::pfA4_2 : TLabelFormat::pfA5;
}

bool PrintAll(const std::vector<std::unique_ptr<TMANJISLabel>>& labels) {
    // Holds plain pointers, so the labels must stay alive until printing returns.
    std::vector<TPrintLabel*> list;
    for (const auto& label : labels)
        list.push_back(label.get());
    return PrintLabels(TrEdi("M.A.N. - Just In Sequence label"), StoredFormat(), list);
}

bool AnyPrinted(const std::vector<std::unique_ptr<TMANJISLabel>>& labels) {
    return std::ranges::any_of(labels, [](const auto& label) { return label->Print(); });
}

} // namespace

void TMessage4913_MANJIS::Init(std::string_view) {
    using enum TMessageAction;
    type_ = {.typeID = "4913",
             .shortName = TrEdi("M.A.N. JIS"),
             .longName = TrEdi("M.A.N. - Just In Sequence label"),
             .allActions = {maPrint},
             .inActions = {},
             .outActions = {maPrint},
             .msgStructFileDE = "VDA4913_V04.msg",
             .msgStructFileEN = "VDA4913_V04_e.msg",
             .iniSection = "MANJIS"};
}

TMessageAutoProcessOptions TMessage4913_MANJIS::AutoProcOptions(std::string_view partnerID) const {
    // The partner list is consulted only when the printing is switched on.
    return {.print = VdaSetting("4913", "PrintMANJIS", false) &&
                     ListAdmitsPartner(VdaSetting("4913", "PartnerMANJIS", ""), partnerID)};
}

bool TMessage4913_MANJIS::Print(Stream& stream, std::string_view, int identity) {
    const PositionKeeper keeper(stream);
    const auto message = ReadMessage(stream);
    if (!message)
        return false;
    std::vector<std::unique_ptr<TMANJISLabel>> labels;
    try {
        labels = JisLabels(*message, identity).ReadTransport();
    } catch (const Exception& error) {
        SysWatch().Error(Format(TrEdi("Error reading M.A.N. JIS data: %s"), error.what()));
        return false;
    }
    // Nothing to print counts as success here, whereas the dialog route shows an error and returns
    // false.
    if (!AnyPrinted(labels)) {
        SysWatch().Hint(TrEdi("Message doesn't include Just In Sequence information."));
        return true;
    }
    return PrintAll(labels);
}

bool TMessage4913_MANJIS::PrintDlg(Stream& stream, std::string_view, int identity) {
    const PositionKeeper keeper(stream);
    TextPrinter().Select(
        {.printerName = VdaSetting("MANJIS", "Printer", std::string()), .bin = VdaSetting("MANJIS", "Bin", 0)});
    const auto message = ReadMessage(stream);
    if (!message)
        return false;
    // Errors in the data are not caught here, unlike in Print, and reach the caller.
    const std::vector<std::unique_ptr<TMANJISLabel>> labels = JisLabels(*message, identity).ReadTransport();
    if (!AnyPrinted(labels)) {
        MyWin().ShowError(TrEdi("Message doesn't include Just In Sequence information."));
        return false;
    }
    // Cancelling the dialog also gives false.
    return TextPrinter().ShowPrintDialog(1) && PrintAll(labels);
}

} // namespace qx5
