/*
 * Reads the own ISDN numbers and passes each through one filter that turns the "not available"
 * marker into an empty string.
 */
#include "oftp/capi/isdn_settings.h"

#include "common/settings/own_station_info.h"
#include "foundation/text.h"

namespace qx5::oftp {

std::string DialableNumber(std::string_view value) {
    // Trimmed before comparing, so a padded marker is recognised too.
    std::string number(Trim(value));
    return number == kNotAvailable ? std::string() : number;
}

IsdnOwnNumbers ReadIsdnOwnNumbers() {
    return {.msn = DialableNumber(TOwnStationInfo::GetNumber()),
            .externalNumber = DialableNumber(TOwnStationInfo::GetNumberClear()),
            .pbxPrefix = DialableNumber(TOwnStationInfo::GetPrefix())};
}

} // namespace qx5::oftp
