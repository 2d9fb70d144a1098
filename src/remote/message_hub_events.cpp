/*
 * Turns engine events into lines in the remote users' message boxes and into progress reports, and
 * makes the hub available as a service. Each handler picks a text and passes it to the hub's write
 * methods, while byte counts go straight to the progress report. The engine's user tag carries
 * state between handlers: a broken connection sets it, and the handlers for the end of session and
 * connection read it.
 */
#include "oftp/session/error_specifiers.h"
#include "platform/format.h"
#include "remote/message_hub.h"

namespace qx5 {
namespace {

/// Set on a transmission that the partner broke off, so that neither its session nor its connection is said to end.
constexpr int kCanceledTag = -2;

} // namespace

TRegisterModule TCSMessages::Handlers() {
    TRegisterModule module{.name = "Messagebox CS"};
    // The handlers outlive this function, but capturing this reference binds them to the engine
    // itself, not to the local name.
    TOdetteInterface& engine = OdetteInterface();
    module.OnBeginConnection = [this](const ConnectionBegin& begin) {
        if (!begin.incoming)
            WriteVrenMsg(Tr("Outgoing connection"));
    };
    module.OnEndConnection = [this, &engine] {
        // A tag of -1 still passes here but fails the session's test for 0 or more; -2 fails both,
        // so neither end is written.
        if (engine.GetUserTag() >= -1)
            WriteVrenMsg(Tr("End connection"));
        EndProgress(engine.GetJobID());
    };
    module.OnBeginSession = [this] { WriteVrenMsg(Tr("Start session")); };
    module.OnEndSession = [this, &engine] {
        if (engine.GetUserTag() >= 0)
            WriteVrenMsg(Tr("End session"));
    };
    module.OnInternalError = [this](const InternalErrorInfo& error) {
        if (error.code == InternalErrors::FileAccessError)
            RememberFileError(error.number);
    };
    module.OnExternalError = [this, &engine](const ExternalErrorInfo& error) {
        if (engine.GetInternalID() == kNoConnection || error.specifier.empty())
            return;
        // Only this specifier sets the tag; other external errors still write the line below, and
        // the usual end lines can follow.
        if (error.specifier == oftp::kConnectionBroke)
            engine.SetUserTag(kCanceledTag);
        WriteVrenMsg(Tr("Connection canceled"), error.text);
    };
    module.OnSendingStarted = [this, &engine](bool success, int /*errorNum*/) {
        if (success)
            WriteVrenFileMsg(Tr("Start sending"), {}, engine.GetCurrentVirt());
    };
    module.OnEndSendingFile = [this, &engine](bool success, int /*errorNum*/) {
        if (success)
            WriteVrenFileMsg(Tr("End sending"), {}, engine.GetCurrentVirt());
        // Runs after a failed sending too, which writes no line here, so that the job's progress
        // does not stay open.
        EndProgress(engine.GetJobID());
    };
    module.OnReceivingStarted = [this, &engine](bool success, int errorNum) {
        if (success)
            WriteVrenFileMsg(Tr("Start receiving"), {}, engine.GetCurrentVirt());
        else
            WriteVrenFileMsg(Tr("Canceled"), ReceivingCanceledText(errorNum), engine.GetCurrentVirt());
    };
    module.OnEndReceivingFile = [this, &engine](bool success, int /*errorNum*/) {
        if (success)
            WriteVrenFileMsg(Tr("End receiving"), {}, engine.GetCurrentVirt());
        EndProgress(engine.GetJobID());
    };
    module.OnReceivingEERP = [this, &engine](const ReceiptInfo& /*receipt*/) {
        WriteVrenFileMsg(Tr("EERP received"), {}, engine.GetCurrentVirt());
    };
    module.OnTransmission = [this](std::int64_t bytes) { Progress(bytes); };
    return module;
}

namespace {

/// Lends the hub to the users' mailboxes, which know only the interface.
class MailboxFace final : public IMessageHub {
public:
    explicit MailboxFace(TCSMessages& hub) : hub_(hub) {}

    std::vector<std::string> MessageLines(const std::string& userId) override { return hub_.MessageLines(userId); }
    void ClearMessages(const std::string& userId) override { hub_.ClearMessages(userId); }

private:
    // Not owned, so the hub must outlive this object.
    TCSMessages& hub_;
};

} // namespace

TCSMessages* FindClientServerMessages() {
    return FindService<TCSMessages>();
}

TCSMessages& ClientServerMessages() {
    TCSMessages& hub = Service<TCSMessages>();
    // Runs on every call, not just the first, so the main thread rule of Start applies to callers
    // here.
    hub.Start();
    return hub;
}

void RegisterMessageHub(Services& services) {
    TCSMessages& hub = services.Add<TCSMessages>();
    services.Adopt<IMessageHub>(std::make_unique<MailboxFace>(hub));
}

} // namespace qx5
