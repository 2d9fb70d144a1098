#pragma once

#include "common/events/odette_interface.h"
#include "common/settings/setting.h"
#include "email/mailer.h"

#include <mutex>

namespace qx5 {

/// The older switch of notification mails, which the mail configuration takes over when it imports old settings.
inline constexpr Setting<bool> kErrorMailActive{"Odette|ErrorMail|Active", false};
/// The update that was announced by mail last, as version and date.
inline constexpr Setting<std::string> kErrorMailLastUpdate{"Odette|ErrorMail|LastUpdate"};

/// Where the changelog pages of an update are announced; the pages are below it, in "/updates/".
inline constexpr Setting<std::string> kChangelogHost{"Odette|ErrorMail|ChangelogHost", "https://www.velmora.example"};

/// Turns failures into one notification mail for the operator each: errors of a transmission, a listener that
/// fails, a NERP, failed preparation, post-processing or backups, EDI errors and a new update. Which of them mail is
/// the notification part of the mail configuration. Its engine handlers run on the main thread; the EDI hooks on
/// whatever thread logs.
class TErrorMailer {
public:
    TErrorMailer(TMailSaver& saver, TMailer& mailer);

    /// Follows the notification settings: which events are watched and which operation-log hooks are in place.
    void OptionsChange();
    /// True when notification mails are off, or the notification server takes the login.
    bool LoginTest() const;
    /// Mails the waiting update once, when the mail goes out.
    void UpdateMail();
    void ClearEDIMsgs();

private:
    enum class EdiRun { Import, Evaluation };

    bool Wanted(TNotificationEvent event) const;
    void InternalError(const InternalErrorInfo& error);
    void ExternalError(const ExternalErrorInfo& error);
    void ListenStateChange(const ListenStateInfo& info);
    void NERPReceived(const ReceiptInfo& receipt);
    void SysWatchMessage(const TSWMessageData& message);
    void EDIMessage(EdiRun run, const TSWMessageData& message);
    void Send(std::string subject, std::vector<std::string> body, TGPIDChain context, bool html = false);

    TMailSaver& saver_;
    TMailer& mailer_;
    TErrorMailConfig config_; ///< as of the last options change; main thread only

    /// The hooks run on the threads that log, so import and evaluation may report at the same time.
    std::mutex ediMutex_;
    std::vector<std::string> ediMsgs_;
    int ediErrors_ = 0;

    // Behind what their callbacks use.
    Subscription hookAuto_;
    Subscription hookEval_;
    ModuleRegistration regMod_;
};

} // namespace qx5
