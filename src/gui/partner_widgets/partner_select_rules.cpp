/*
 * Holds the rules behind the partner lists and list movers, apart from any widget.
 * `PickablePartners` supplies the enabled partners and `PartnerHeaderOf` the group for one of
 * them. `LoadListMover` splits entries into available and chosen, using `SortedPosition` for the
 * order and the number helpers for numbered entries.
 */
#include "gui/partner_widgets/partner_select_rules.h"

#include "common/partners/partners.h"
#include "foundation/text.h"
#include "partners/oftp_partner_base.h"
#include "platform/error.h"
#include "platform/format.h"

#include <QString>
#include <algorithm>
#include <charconv>

namespace qx5 {

// The key decides which partners share a header; its prefix keeps types and own IDs apart. A
// negative or unknown index falls back to own ID 0: with IDs 0 and 2, index 3 gives "own:0". If 0
// is missing too, the SSID is left empty.
PartnerHeader PartnerHeaderOf(const TPartnerInfo& partner, const std::vector<TMandant>& ownIds) {
    if (!TOFTPPartnerBase::Supports(partner.typ)) {
        const std::string type = PartnerTypeToString(partner.typ);
        return {"type:" + type, Format(Tr("%s partners"), type)};
    }
    const int wanted = std::max(partner.ownSSIDIdx, 0);
    auto own = std::ranges::find(ownIds, wanted, &TMandant::manIdx);
    if (own == ownIds.end())
        own = std::ranges::find(ownIds, 0, &TMandant::manIdx);
    const int index = own == ownIds.end() ? 0 : own->manIdx;
    const std::string id = own == ownIds.end() ? std::string() : ToUtf8(Trim(own->sxID));
    return {"own:" + std::to_string(index), Format(Tr("OFTP (Sender SSID: %s)"), id)};
}

std::vector<TPartnerInfo> PickablePartners(const TPartnerTypes& types, const TPartnerFeatures& features) {
    std::vector<TPartnerInfo> partners = Partners().GetPartners({.types = types, .features = features});
    std::erase_if(partners, [](const TPartnerInfo& partner) { return !partner.enabled; });
    return partners;
}

// Expects a sorted list. Equal texts count as not greater, so a new one goes behind them: "ALPHA"
// into "alpha", "Beta" gives 1. Without a greater entry the result is the list's size.
std::size_t SortedPosition(const ListEntries& list, const std::string& text) {
    const QString key = QString::fromStdString(text);
    const auto place = std::ranges::find_if(list, [&](const ListEntry& entry) {
        return QString::compare(QString::fromStdString(entry.text), key, Qt::CaseInsensitive) > 0;
    });
    return static_cast<std::size_t>(place - list.begin());
}

namespace {

// Reads the first two characters, so " 7 - x" gives 7; anything but a number there throws.
int LeadingNumber(const std::string& entry) {
    const std::string_view head = raw_text::TrimLeft(raw_text::TrimRight(std::string_view(entry).substr(0, 2)));
    int number = 0;
    const auto [end, error] = std::from_chars(head.data(), head.data() + head.size(), number);
    if (head.empty() || error != std::errc() || end != head.data() + head.size())
        throw Exception(Format(Tr("The entry \"%s\" does not begin with its number."), entry));
    return number;
}

// The blank before one digit makes " 9" sort ahead of "10" as text.
std::string Numbered(int number, const std::string& text) {
    return (number < 10 ? " " : "") + std::to_string(number) + " - " + text;
}

} // namespace

// Numbers are positions in `source`, counted before skipping: A, B, C with " 2 - B" chosen offers
// " 1 - A" and " 3 - C". Numbered entries match by number alone, others by exact text.
ListMoverLists LoadListMover(const ListEntries& source, const ListEntries& dest, bool useNumbers) {
    ListMoverLists lists{.chosen = dest};
    std::vector<int> chosenNumbers;
    if (useNumbers)
        for (const ListEntry& entry : dest)
            chosenNumbers.push_back(LeadingNumber(entry.text));
    for (std::size_t i = 0; i < source.size(); ++i) {
        const int number = static_cast<int>(i) + 1;
        ListEntry offered = source[i];
        if (useNumbers) {
            if (std::ranges::find(chosenNumbers, number) != chosenNumbers.end())
                continue;
            offered.text = Numbered(number, offered.text);
        } else if (std::ranges::find(dest, offered.text, &ListEntry::text) != dest.end()) {
            continue;
        }
        const std::size_t at = SortedPosition(lists.available, offered.text);
        lists.available.insert(lists.available.begin() + static_cast<std::ptrdiff_t>(at), std::move(offered));
    }
    return lists;
}

} // namespace qx5
