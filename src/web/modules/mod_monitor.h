#pragma once

#include "web/server_module.h"

namespace qx5 {

class TQX5Status;

/// The monitoring API: the program's health, version, environment and the state of each transport's listener, as
/// XML, for tools that bring HTTP basic credentials.
class TMod_QX5Status final : public TServerModule {
public:
    static constexpr std::string_view kModuleId = "/api/v1/monitor";
    TMod_QX5Status(WebContext& context, const TQX5Status& status);

    std::string GetModuleXMLTag() const override { return "monitor"; }

    /// `showAccount`: with the account that the service runs under, and whether that is root.
    void StatusToXML(XmlNode parent, bool showAccount) const;
    void ProgramStatusToXML(XmlNode parent) const;

private:
    /// Whether the requester may learn the service's account: a user who is not limited to some partners.
    bool MaySeeAccount(const TRequestResponse& rr) const;

    const TQX5Status& status_;
};

/// The module class, reading the given monitor.
struct TModuleClass;
TModuleClass MonitorModuleClass(const TQX5Status& status);

/// "%d.%.2d.%.4d".
std::string MonitorVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build);
/// "idle" up to 10 seconds since the main thread last ran its timers, "busy" up to 300, then "unresponsive".
std::string_view MainThreadState(std::chrono::seconds sinceLastTick);

} // namespace qx5
