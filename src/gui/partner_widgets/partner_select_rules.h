#pragma once

#include "common/partners/partner_info.h"
#include "common/settings/setting.h"
#include "partners/mandant_manager.h"

#include <any>
#include <optional>
#include <string>
#include <vector>

namespace qx5 {

/// Whether the partner pickers show their partners under group headers.
inline constexpr Setting<bool> kGroupPartners{"GUI|Window|GroupPartners", true, TSettingMode::smUser};

/// The header a picker puts a partner under: one per own Odette ID for OFTP partners, one per type for the others.
struct PartnerHeader {
    std::string key; ///< the same for every partner under the header
    std::string caption;
};

/// The header of the partner. An own-ID index that is negative or no longer defined stands for the default ID.
PartnerHeader PartnerHeaderOf(const TPartnerInfo& partner, const std::vector<TMandant>& ownIds);

/// What the pickers list: the enabled partners that pass the filters.
std::vector<TPartnerInfo> PickablePartners(const TPartnerTypes& types, const TPartnerFeatures& features);

/// An entry of a list that may carry an object of the caller's.
struct ListEntry {
    std::string text;
    std::any object;
};
using ListEntries = std::vector<ListEntry>;

/// The two lists of a list mover before it is shown.
struct ListMoverLists {
    ListEntries available; ///< sorted
    ListEntries chosen;    ///< in the order of `Dest`
};

/// Splits `source` into what is offered and what is chosen already. With `useNumbers`, the entries of `dest` begin
/// with the two-character number of a source entry (counted from 1), and the offered ones are numbered so too;
/// otherwise they match by exact text. Throws `Exception` for a numbered entry that does not begin with a number.
ListMoverLists LoadListMover(const ListEntries& source, const ListEntries& dest, bool useNumbers);

/// Where an entry goes in a sorted list.
std::size_t SortedPosition(const ListEntries& list, const std::string& text);

} // namespace qx5
