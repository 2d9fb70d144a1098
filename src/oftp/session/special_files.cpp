/*
 * Matches a virtual file name, less the blanks at its ends, against a fixed list; case counts.
 */
#include "oftp/session/special_files.h"

#include <array>

namespace qx5 {

bool IsReservedFileName(std::string_view virtualName) {
    static constexpr std::array<std::string_view, 4> kReserved = {
        "ODETTE_CERTIFICATE_REQUEST", "ODETTE_CERTIFICATE_DELIVER", "ODETTE_CERTIFICATE_REPLACE",
        kCommunicationSetupFile};
    // Only the local view shrinks; a name of nothing but blanks ends up empty and matches none.
    while (!virtualName.empty() && virtualName.front() == ' ')
        virtualName.remove_prefix(1);
    while (!virtualName.empty() && virtualName.back() == ' ')
        virtualName.remove_suffix(1);
    for (std::string_view name : kReserved) {
        if (virtualName == name)
            return true;
    }
    return false;
}

} // namespace qx5
