#pragma once

#include "engdat/engdat_frame.h"
#include "engdat/engpart/engpart_writer.h"

namespace qx5 {
class TOFTPPartnerRead;
}

// Sending the own ENGPART sheet to a partner: the sheet "~Engpart" in the partner's outgoing folder, packed as the one
// file of an ENGDAT package and sent by OFTP.

namespace qx5::engpart {

/// The name of the own sheet in a partner's outgoing folder.
inline constexpr std::string_view kSheetName = "~Engpart";

/// Who the sheet is from and to: positions in the own and in the partner's contact list.
struct EngpartContacts {
    std::size_t own = 0;
    std::size_t partner = 0;
};

/// The own OFTP station as a sheet states it: the external ISDN number, and the own Odette ID as SSID and SFID,
/// each cut to 26 characters.
EngpartStation OwnEngpartStation();

/// The two sides of the package: the first location of each side's first company, with the chosen contacts.
TEngFrameParties EngpartSheetParties(const Absender& ab, const Empfaenger& em, const TOFTPPartnerRead& partner,
                                     EngpartContacts contacts);

/// Writes the own sheet into the partner's outgoing folder and queues its package and OFTP job. Throws when no sheet
/// can be written (`EEngpartSheetError`), when the package cannot be made, or when the filter engine does not run; then
/// nothing is sent and no sheet of this call stays behind.
void SendOwnEngpartSheet(const Absender& ab, Empfaenger& em, const TOFTPPartnerRead& partner, EngpartContacts contacts);

} // namespace qx5::engpart
