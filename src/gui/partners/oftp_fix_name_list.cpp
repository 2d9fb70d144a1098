/*
 * Holds the rules in the order shown and gives each a place number that sorting leaves alone.
 * Load, Add, Replace and SortBy end in Sort, so a row index is good only until the next of these
 * calls. Stored goes back to the places to rebuild the partner's order.
 */
#include "gui/partners/oftp_fix_name_list.h"

#include "foundation/text.h"
#include "gui/partners/oftp_partner_values.h"
#include "partners/mandant_manager.h"

#include <algorithm>

namespace qx5 {

void OftpFixNameList::Load(const std::optional<TFixedFileNames>& names) {
    rows_.clear();
    if (names)
        for (const TFixNameLine& line : names->Lines())
            rows_.push_back({line, static_cast<int>(rows_.size())});
    Sort();
}

std::vector<std::string> OftpFixNameList::Texts(const TFixNameLine& line) {
    return {ToUtf8(line.description), ToUtf8(line.mask), ToUtf8(line.fixedName), ToUtf8(line.sfid),
            OwnIDText(line.ownSFIDIdx)};
}

void OftpFixNameList::Add(const TFixNameLine& line) {
    int place = 0;
    // One past the highest place, not the row count: with places 0 and 2 left after a removal, the
    // count would give 2 a second time, while this gives 3.
    for (const Row& row : rows_)
        place = std::max(place, row.place + 1);
    rows_.push_back({line, place});
    Sort();
}

void OftpFixNameList::Replace(std::size_t shown, const TFixNameLine& line) {
    rows_.at(shown).line = line;
    Sort();
}

void OftpFixNameList::Remove(std::size_t shown) {
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(shown));
}

void OftpFixNameList::SortBy(int column) {
    // Clicking column 2 gives key 4, ascending; again 5, descending; a third time 4.
    sortKey_ = sortKey_ == column * 2 ? column * 2 + 1 : column * 2;
    Sort();
}

void OftpFixNameList::Sort() {
    const auto column = static_cast<std::size_t>(SortColumn());
    const bool descending = Descending();
    // Rows with equal texts keep their previous relative order in both directions, since neither
    // comparison holds for 0.
    std::ranges::stable_sort(rows_, [&](const Row& a, const Row& b) {
        const int order = Texts(a.line)[column].compare(Texts(b.line)[column]);
        return descending ? order > 0 : order < 0;
    });
}

std::optional<TFixedFileNames> OftpFixNameList::Stored() const {
    if (rows_.empty())
        return std::nullopt;
    std::vector<const Row*> ordered;
    for (const Row& row : rows_)
        ordered.push_back(&row);
    std::ranges::sort(ordered, {}, &Row::place);
    TFixedFileNames names;
    for (const Row* row : ordered) {
        TFixNameLine line = row->line;
        // The index decides: the ID's text is looked up anew and replaces whatever the line
        // carried.
        line.ownSFID = MandantManager().GetMandant(line.ownSFIDIdx).sxID;
        names.Add(std::move(line));
    }
    return names;
}

} // namespace qx5
