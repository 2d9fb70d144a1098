/*
 * Turns the 715 records of one position into package labels and their entries in the choice tree.
 * ReadPackage sorts the records into singles, masters and mixed units. Singles and mixed units
 * become labels at once, while a master is held back in the Position until the next master or
 * mixed record, or the end of the position, because its quantity and weights come from the
 * singles. SetCurrentPackNumbers sets the number range that the label loops then count through,
 * and FillMaster shares the collected singles out among the masters.
 */
#include "edi/messages/labels/vda4902_reader.h"

#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/error.h"
#include "platform/format.h"
#include "platform/format_settings.h"

#include <climits>
#include <cmath>

namespace qx5 {
namespace {

constexpr int kLoadUnitImage = 2;
constexpr int kSingleImage = 3;
constexpr int kMasterImage = 4;
/// More labels than any shipment has for one packaging record: a range beyond it is garbled data.
constexpr std::int64_t kMaxLabelsPerRange = 10000;

/// Whole kilograms; halves go to the even number.
int Kilograms(double weight) {
    // The even rule comes from the default rounding mode, which nearbyint follows: 2.5 gives 2 and
    // 3.5 gives 4.
    return static_cast<int>(std::nearbyint(weight));
}

// "AB101" gives "AB" and "101". Text that does not end in a digit comes back whole with an empty
// second part.
std::pair<std::string, std::string> SplitTrailingDigits(const std::string& text) {
    std::size_t start = text.size();
    while (start > 0 && IsDigit(text[start - 1]))
        --start;
    return {text.substr(0, start), text.substr(start)};
}

} // namespace

// Sets a range that excludes pvon and includes pbis; callers raise pvon before they use it.
// "AB101" to "AB103" gives the prefix "AB", pvon 100 and pbis 103, which makes three labels.
void Label4902Reader::SetCurrentPackNumbers(Position& position, const std::string& first, const std::string& last,
                                            const std::string& count) const {
    position.pvon = 0;
    position.pbis = 0;
    bool noNumber = first.empty();
    position.pstring.clear();
    if (!first.empty()) {
        const auto [prefix, digits] = SplitTrailingDigits(first);
        position.pstring = prefix;
        noNumber = digits.empty();
        if (!digits.empty()) {
            position.pvon = IntegerOf(digits, first) - 1;
            const std::string lastDigits = SplitTrailingDigits(last).second;
            // Only the digits of the last number count, not its prefix. Without any, the range is
            // the first number alone.
            position.pbis = lastDigits.empty() ? position.pvon + 1 : IntegerOf(lastDigits, last);
        }
    }
    // Without digits in the first number, labels are numbered from 1 up to the count: "BOX" with a
    // count of 3 gives BOX1 to BOX3.
    if (noNumber) {
        position.pbis = IntegerOf(count, count);
        position.pvon = 0;
    }
    // A range gives at least one label: a last number below the first is garbled data, not an empty range.
    if (position.pbis <= position.pvon || position.pbis - position.pvon > kMaxLabelsPerRange)
        throw EConvertError(Format(TrEdi("The package numbers \"%s\" to \"%s\" (%s packages) of delivery note %s "
                                         "make no range of at most %d labels."),
                                   first, last, count, Value(713, 3), kMaxLabelsPerRange));
}

bool Label4902Reader::ReadPackage(Position& position) {
    bool made = false;
    msg_.ForEachRecord(715, [&] {
        const std::string count = Value(715, 5);
        if (count.empty() || IntegerOf(count, count) == 0) {
            SysWatch().Warning(TrEdi("Empty field \"Package-Count\". Package skipped."));
            return;
        }
        if (Value(715, 8).empty() && options_.packageNo)
            return;
        std::string kind = Value(715, 13);
        // Any other code, and an empty one, counts as a single package.
        if (kind != "M" && kind != "G")
            kind = "S";
        // The call stands before "|| made" so that it runs for every record, even when an earlier
        // one has made a label.
        made = (kind == "S" ? AddSingles(position) : AddMasterOrMixed(position, kind)) || made;
    });
    // The last master of the position has no later record to complete it, so it is filled here.
    FillMaster(position);
    return made;
}

// Puts the packaging's article code in front of the value visible so far, which for a new package
// is the position's field 11. That value is read first because the own field hides it from then
// on.
void Label4902Reader::SetPackageArticle(TVDA4902& package) {
    const TVDA4902Field* seen = package.GetFields(11);
    TVDA4902Field& field = package.AddField(11, Value(715, 3) + (seen ? seen->Value() : ""), options_.language);
    field.SetTitle(Say("(11) Sachnr Kunde\r für Packmittel", "(11) Article code (cust.)\r for packing aid"));
    field.SetBarcodeID("B");
}

bool Label4902Reader::AddSingles(Position& position) {
    const int language = options_.language;
    SetCurrentPackNumbers(position, Value(715, 8), Value(715, 9), Value(715, 5));
    const double packageWeight = tables_.PackageWeight(Value(715, 4));
    const double quantity = msg_.FieldAsFlt(715, 7).value_or(0);
    // Kept for FillMaster, which takes packs from this entry until its count is used up.
    position.singles.push_back({IntegerOf(Value(715, 5), Value(715, 5)), quantity, packageWeight});
    // After a master or mixed record the singles go under that record's load unit. Otherwise each
    // record opens its own, named after its first package number.
    if (!position.open)
        position.loadUnit =
            &position.deliveryChoice->AddChild(position.pstring + std::to_string(position.pvon + 1), kLoadUnitImage);
    std::string filling = Value(715, 7);
    // Cuts off the decimals: with a comma as separator "500,000" becomes "500". Text without a
    // separator is kept whole.
    filling = filling.substr(0, filling.find(Formats().decimalSeparator)) + position.unit;
    const bool enclosed = UpperCase(Value(715, 3)) == "BEIPACK";
    bool made = false;
    while (position.pvon != position.pbis) {
        ++position.pvon;
        ++position.packCount;
        ++position.countPos;
        const std::string number = position.pstring + std::to_string(position.pvon);
        LabelChoice& choice = position.loadUnit->AddChild(number + " (S)", kSingleImage);
        auto package = std::make_unique<TVDA4902>(position.node);
        package->SetID(LabelLevel::PackID);
        package->AddField(15, number, language).SetBarcodeID("S");
        if (!options_.sachNrL)
            SetPackageArticle(*package);
        package->AddField(9, filling, language);
        if (!klt_ && position.articleWeight > 0) {
            const int net = Kilograms(quantity * position.articleWeight);
            // Net and packaging are rounded separately, so 10.4 and 1.4 give 11, whereas a master
            // rounds the sum once and would give 12.
            const int gross = net + Kilograms(packageWeight);
            package->AddField(5, std::to_string(net), language);
            package->AddField(6, std::to_string(gross), language);
            if (enclosed)
                AddEnclosedWeight(position, *package, gross);
        }
        // The tree keeps a plain pointer, taken before ownership moves to labels_; the label
        // itself stays at its address.
        choice.label = package.get();
        Add(std::move(package));
        made = true;
    }
    return made;
}

// Adds the package's gross weight to fields 5 and 6 of the load unit's first label. Field 6 is
// included only if gkgexists says that the mixed unit's packaging had a weight.
void Label4902Reader::AddEnclosedWeight(const Position& position, const TVDA4902& package, int gross) {
    // An enclosed package weighs on the first label of its load unit; the first label itself has nothing to add to.
    if (position.loadUnit->children.empty())
        return;
    TVDA4902* first = position.loadUnit->children.front()->label;
    if (!first || first == &package)
        return;
    const auto add = [&](int index) {
        const TVDA4902Field* seen = first->GetFields(index);
        const std::string value = seen ? seen->Value() : "";
        first->AddField(index, std::to_string(IntegerOf(value, value) + gross), options_.language);
    };
    add(5);
    if (position.gkgexists)
        add(6);
}

bool Label4902Reader::AddMasterOrMixed(Position& position, const std::string& kind) {
    const int language = options_.language;
    // Has to come before loadUnit changes, because FillMaster hangs the previous master's labels
    // under the current load unit.
    FillMaster(position);
    const std::string number = Value(715, 8);
    position.loadUnit = nullptr;
    // A mixed unit whose number is already in the tree is continued there; the weights and the
    // tree entry below are made only for a new one.
    if (kind == "G")
        for (const auto& child : position.deliveryChoice->children)
            if (child->text == number)
                position.loadUnit = child.get();
    auto package = std::make_unique<TVDA4902>(position.node);
    package->SetID(LabelLevel::PackID);
    if (kind == "G" && !position.loadUnit) {
        position.loadUnit = &position.deliveryChoice->AddChild(number, kLoadUnitImage);
        position.loadUnit->AddChild(number + " (G)", kMasterImage, true).label = package.get();
        if (!klt_) {
            package->AddField(5, "0", language);
            if (const std::string type = Value(715, 4); !type.empty()) {
                position.gkgexists = false;
                if (const double weight = tables_.PackageWeight(type); weight != 0) {
                    package->AddField(6, std::to_string(Kilograms(weight)), language);
                    position.gkgexists = true;
                }
            }
        }
    }
    package->AddField(15, number, language).SetBarcodeID(kind);
    if (!options_.sachNrL)
        SetPackageArticle(*package);
    // Own fields 8 and 7 hide the position's article and the inherited count; an empty own value
    // is enough for that.
    if (kind == "G") {
        package->AddField(8, Say("Mischsendung", "mixed shipment"), language).SetBarcode(false);
        package->AddField(7, "", language);
        Add(std::move(package));
    } else {
        position.loadUnit = &position.deliveryChoice->AddChild(number, kLoadUnitImage);
        position.masterWeight = Kilograms(tables_.PackageWeight(Value(715, 4)));
        package->SetRange(MasterRange{number, Value(715, 9), Value(715, 5)});
        // Only a pattern so far: FillMaster makes the labels from it, at least one, since an empty
        // range throws.
        position.master = std::move(package);
    }
    position.open = true;
    return true;
}

void Label4902Reader::FillMaster(Position& position) {
    if (!position.master)
        return;
    const TVDA4902& pattern = *position.master;
    const MasterRange range = *pattern.Range();
    const std::int64_t masters = IntegerOf(range.count, range.count);
    // Whole division, with the rest going to the last master: 10 packs on 3 masters are shared out
    // as 3, 3 and 4.
    std::int64_t packsPerMaster = masters > 0 ? position.packCount / masters : position.packCount;
    // Overwrites the number range left by the singles, which is no longer needed here.
    SetCurrentPackNumbers(position, range.first, range.last, range.count);
    while (position.pvon != position.pbis) {
        ++position.pvon;
        ++position.countPos;
        if (position.pvon == position.pbis)
            packsPerMaster = LLONG_MAX; // the last master takes every single that is left
        std::unique_ptr<TVDA4902> master = pattern.Clone(options_.language);
        // Clone makes fields from their values alone, so titles and bar-code identifiers are
        // carried over here. It creates every own field of the pattern, so the lookup in the copy
        // finds each one.
        for (int index = 1; index <= TVDA4902::kMaxFields; ++index)
            if (const TVDA4902Field* own = pattern.OwnField(index)) {
                TVDA4902Field& copied = *master->OwnField(index);
                copied.SetTitle(own->Title());
                copied.SetBarcodeID(own->BarcodeID());
            }
        const std::string number = position.pstring + std::to_string(position.pvon);
        master->AddField(15, number, options_.language);
        master->SetMaster(true);
        SinglesOntoMaster(position, *master, packsPerMaster);
        // The maximum brings the count to zero after the last master, whose share is the largest
        // possible number.
        position.packCount = std::max<std::int64_t>(position.packCount - packsPerMaster, 0);
        position.loadUnit->AddChild(number + " (M)", kMasterImage, true).label = master.get();
        Add(std::move(master));
    }
    // With the pattern gone, another call does nothing until the next master record. The pattern
    // reference is invalid from here on.
    position.master.reset();
    position.gkgexists = false;
    position.singles.clear();
}

// Takes up to maxSingle packs in record order and lowers their remaining counts, so the next
// master goes on where this one stopped. With 5 and 4 packs left and a limit of 7, it takes 5 and
// 2 and leaves 2.
void Label4902Reader::SinglesOntoMaster(Position& position, TVDA4902& master, std::int64_t maxSingle) {
    // Starts with the master's own packaging and collects only packaging weight; the goods are
    // added from net at the end.
    double weight = position.masterWeight;
    double net = 0;
    double sum = 0;
    for (Single& single : position.singles) {
        if (maxSingle <= 0)
            break;
        if (single.remaining <= 0)
            continue;
        const std::int64_t n = std::min(single.remaining, maxSingle);
        const double quantity = static_cast<double>(n) * std::nearbyint(single.quantity);
        sum += quantity;
        net += quantity * position.articleWeight;
        weight += static_cast<double>(n) * single.packageWeight;
        maxSingle -= n;
        single.remaining -= n;
    }
    master.AddField(9, Format("%.0f", sum), options_.language);
    if (net > 0 && !klt_) {
        master.AddField(5, std::to_string(Kilograms(net)), options_.language);
        master.AddField(6, std::to_string(Kilograms(weight + net)), options_.language);
    }
}

} // namespace qx5
