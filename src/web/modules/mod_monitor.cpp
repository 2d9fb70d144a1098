/*
 * Answers monitoring requests with XML built anew from the TQX5Status object each time. The
 * "/program" paths give the version and an available update; the "/all" paths give the same
 * through ProgramStatusToXML and add health, environment and the listeners. MaySeeAccount decides
 * for each request whether the service's account is included. The module keeps only a reference to
 * the status object, which has to outlive it.
 */
#include "web/modules/mod_monitor.h"

#include "channels/status_monitor.h"
#include "common/transfer/transport.h"
#include "foundation/dates.h"
#include "platform/format.h"
#include "users/remote_user_db.h"
#include "web/module_controller.h"

namespace qx5 {
namespace {

using enum THandlerType;

// The words go into the XML that clients read, so changing one changes the interface. A state
// without a case here comes out as "unknown".
std::string_view StateText(TListenState state) {
    switch (state) {
    case TListenState::lsDisabled: return "disabled";
    case TListenState::lsStopped: return "stopped";
    case TListenState::lsInitializing: return "initializing";
    case TListenState::lsListening: return "listening";
    case TListenState::lsListeningWithError: return "listening/error";
    case TListenState::lsError: return "error";
    default: return "unknown";
    }
}

} // namespace

// Pads with zeros and cuts nothing off: 5, 3 and 42 give "5.03.0042".
std::string MonitorVersion(std::uint16_t major, std::uint16_t minor, std::uint16_t build) {
    return Format("%d.%.2d.%.4d", major, minor, build);
}

// Both limits belong to the better state: 10 seconds is "idle", 11 and 300 are "busy", 301 is
// "unresponsive".
std::string_view MainThreadState(std::chrono::seconds sinceLastTick) {
    if (sinceLastTick.count() <= 10)
        return "idle";
    return sinceLastTick.count() <= 300 ? "busy" : "unresponsive";
}

TMod_QX5Status::TMod_QX5Status(WebContext& context, const TQX5Status& status)
    : TServerModule(context, std::string(kModuleId)), status_(status) {
    SetDefaultLayout(true);
    // The result is empty because the answer is already in the module node.
    const auto all = [this](TRequestResponse& rr) {
        StatusToXML(GetModuleNode(rr), MaySeeAccount(rr));
        return ActionResult{};
    };
    const auto program = [this](TRequestResponse& rr) {
        ProgramStatusToXML(GetModuleNode(rr));
        return ActionResult{};
    };
    AddAction({"/all"}, htXML, all);
    AddAction({"/all/xml"}, htXML, all);
    AddAction({"/program"}, htXML, program);
    AddAction({"/program/xml"}, htXML, program);
}

void TMod_QX5Status::ProgramStatusToXML(XmlNode parent) const {
    XmlNode program = parent.AppendElement("program");
    const TPackageVersion& version = status_.ProductVersion();
    program.AppendTextElement("version", MonitorVersion(version.major, version.minor, version.build));
    // A date no later than a default DateTime means that there is no update, and both elements are
    // left out.
    if (const IPackageStatus::Update update = status_.GetAvailableUpdate(); update.date > DateTime()) {
        program.AppendTextElement("update_version",
                                  MonitorVersion(update.version.major, update.version.minor, update.version.build));
        program.AppendTextElement("update_date", DateTimeToStrFmt("YYYY.MM.DD hh:nn:ss", update.date));
    }
}

// In a guest session the name comes from the basic credentials, otherwise from the session.
// Without a user database, a name or a record the answer is no.
bool TMod_QX5Status::MaySeeAccount(const TRequestResponse& rr) const {
    const std::string user = Sessions().isGuestSession() ? rr.basicAuthUser : Sessions().GetSessionUser();
    TRemoteUserDB* users = RemoteUserDB();
    const std::optional<TRemoteUser> record = users && !user.empty() ? users->GetUser(user) : std::nullopt;
    return record && !record->GetLimitedPartners();
}

void TMod_QX5Status::StatusToXML(XmlNode parent, bool showAccount) const {
    XmlNode monitor = parent;
    XmlNode health = monitor.AppendElement("health");
    health.AppendTextElement("uptime", TUptime(status_.ProgramStartupTime()).ToString());
    health.AppendTextElement("mainthread", MainThreadState(status_.GetLastMainPing()));
    ProgramStatusToXML(monitor);
    XmlNode environment = monitor.AppendElement("environment");
    environment.AppendTextElement("program_mode", status_.ProgramMode());
    if (showAccount)
        environment.AppendTextElement("windows_user", status_.OSUserName());
    // Both elements appear only when true, and elevated rights only for an administrator. A
    // missing element can therefore also mean that the requester may not see the account.
    if (showAccount && status_.OSUserIsAdmin()) {
        environment.AppendTextElement("windows_is_admin_user", "true");
        if (status_.OSUserElevatedRights())
            environment.AppendTextElement("windows_using_elevated_rights", "true");
    }
    XmlNode networks = monitor.AppendElement("networks");
    // This list sets which transports are reported and in what order; a new one has to be added
    // here.
    for (const TL3Type type :
         {TL3Type::l3tISDN, TL3Type::l3tTCPIP, TL3Type::l3tTLS, TL3Type::l3tSFTP, TL3Type::l3tAS2, TL3Type::l3tFTP}) {
        const TL3HandlerStatus handler = status_.GetL3HandlerStatus(type);
        XmlNode network = networks.AppendElement("network");
        network.SetAttribute("type", L3TypeToString(type));
        network.AppendTextElement("channels", std::to_string(handler.channelCount));
        XmlNode listener = network.AppendElement("listener");
        listener.AppendTextElement("state", StateText(handler.listenState));
        const TListenState state = handler.listenState;
        // An error text held in another state, such as stopped, is not reported.
        const bool hasReason = state == TListenState::lsDisabled || state == TListenState::lsListeningWithError ||
                               state == TListenState::lsError;
        if (hasReason && !handler.listenError.empty())
            listener.AppendTextElement("reason", handler.listenError);
        if (handler.listenPort > 0 && state != TListenState::lsUnknown && state != TListenState::lsDisabled)
            listener.AppendTextElement("port", std::to_string(handler.listenPort));
    }
}

// The factory captures `status` by reference and uses it whenever a module is made, so the object
// must live as long as the returned class.
TModuleClass MonitorModuleClass(const TQX5Status& status) {
    return {std::string(TMod_QX5Status::kModuleId), TLoginType::ltBasicAuth,
            [&status](WebContext& context) { return std::make_unique<TMod_QX5Status>(context, status); }};
}

} // namespace qx5
