/*
 * Declares the AS2 settings, turns the stored TLS switches into one level, makes Message-IDs and
 * masks passwords in URLs. DeclareAS2Settings has to run its declarations first, since the step
 * that follows reads the switches and writes the level.
 */
#include "as2/as2_settings.h"

#include "common/settings/settings.h"
#include "foundation/text.h"
#include "platform/clock.h"
#include "platform/date_time.h"
#include "platform/format.h"

#include <array>

namespace qx5 {

void DeclareAS2Settings() {
    Settings().DefSetting(kAS2DebugEnabled);
    Settings().DefSetting(kAS2OwnId);
    Settings().DefSetting(kAS2MdnUrl);
    Settings().DefSetting(kAS2MsgIdRight);
    Settings().DefSetting(kAS2ServerEnabled);
    Settings().DefSetting(kAS2ServerPort);
    Settings().DefSetting(kAS2TLSClientAuth);
    const std::array switches{kAS2TLS10, kAS2TLS11, kAS2TLS12, kAS2TLS13};
    for (const auto& setting : switches)
        Settings().DefSetting(setting);
    Settings().DefSetting(kAS2TLSLevel);

    // A stored level ends the work here. As the last line stores one, the switches are looked at
    // in one run only.
    if (Settings().ValueExists(kAS2TLSLevel.path))
        return;
    const bool anyStored =
        std::ranges::any_of(switches, [](const auto& setting) { return Settings().ValueExists(setting.path); });
    // Stays "default" when no switch was stored, although the declared defaults would match
    // "compatible". A stored TLS 1.1 set to false also leaves "default", unless TLS 1.0 is on.
    std::string level = "default";
    if (anyStored) {
        if (Settings().Get(kAS2TLS10))
            level = "insecure";
        else if (Settings().Get(kAS2TLS11) && Settings().Get(kAS2TLS12) && Settings().Get(kAS2TLS13))
            level = "compatible";
    }
    Settings().Set(kAS2TLSLevel, level);
}

namespace {

/// The UTC time as "yyyymmddhhnnss" and four digits of milliseconds: the left part of our Message-IDs.
std::string MessageIdTime() {
    const DateTimeParts now = DateTime::FromSystemUtc(SystemNow()).Parts();
    return Format("%04d%02d%02d%02d%02d%02d%04d", now.year, now.month, now.day, now.hour, now.minute, now.second,
                  now.millisecond);
}

} // namespace

std::string NewAS2MessageId() {
    std::string right = Trim(Settings().Get(kAS2MsgIdRight));
    // A right part of blanks only counts as empty after the trim.
    if (right.empty())
        right = Trim(Settings().Get(kAS2OwnId));
    return "<" + MessageIdTime() + "@" + right + ">";
}

std::string MaskUrlCredentials(std::string_view url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    const std::size_t at = url.substr(0, end).rfind('@');
    if (at == std::string_view::npos || at < start)
        return std::string(url);
    const std::size_t colon = url.substr(0, at).find(':', start);
    if (colon == std::string_view::npos)
        return std::string(url);
    return std::string(url.substr(0, colon + 1)) + "***" + std::string(url.substr(at));
}

} // namespace qx5
