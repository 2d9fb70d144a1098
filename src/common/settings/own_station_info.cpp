/*
 * Puts the station's identity together from the settings store and writes it back there; no copy
 * is kept here, so a change counts from the next call on.
 */
#include "common/settings/own_station_info.h"

#include "common/settings/settings.h"
#include "common/settings/settings_file.h"
#include "foundation/text.h"

namespace qx5 {
namespace {

// An unset part becomes empty text and still fills its width, which keeps the ID at 1 + 4 + 14 + 6
// = 25 characters.
AnsiString IdPart(const Setting<std::string>& setting, int width) {
    const std::string value = Settings().Get(setting);
    return FitString(value == kNotAvailable ? AnsiString() : ToAnsi(value), width);
}

} // namespace

AnsiString TOwnStationInfo::GetOwnOdetteID() {
    // A session asks for it several times a file.
    const SettingsReadTogether together;
    return "O" + IdPart(kOwnICD, 4) + IdPart(kOwnOrgCode, 14) + IdPart(kOwnCSA, 6);
}

bool TOwnStationInfo::HasOwnOdetteID() {
    // Trimmed, so a code of blanks alone counts as not given.
    const std::string code = Trim(Settings().Get(kOwnOrgCode));
    return !code.empty() && code != kNotAvailable;
}

void TOwnStationInfo::ChangeOwnOdetteID(AnsiView icd, AnsiView code, AnsiView csa) {
    TSettingsManager& settings = Settings();
    // One `Write` for all three, so the change hooks run after the parts are stored and not
    // between them.
    settings.Write({settings.Change(kOwnICD, ToUtf8(icd)), settings.Change(kOwnOrgCode, ToUtf8(code)),
                    settings.Change(kOwnCSA, ToUtf8(csa))});
}

std::string TOwnStationInfo::GetNumber() {
    return Settings().Get(kOwnMSN);
}

std::string TOwnStationInfo::GetNumberClear() {
    return Settings().Get(kOwnExternalNumber);
}

std::string TOwnStationInfo::GetPrefix() {
    return Settings().Get(kPBXPrefix);
}

} // namespace qx5
