/*
 * Turns engine events into mail jobs and owns the objects that send them. Start creates the
 * configuration and the mailer, then registers handlers that gather the sent files of a connection
 * and, when a transmission ends, queue one job for them and one per partner for the received
 * files; a job that waits for collection is queued at once. The notification mailer borrows the
 * same configuration and mailer, so it starts after them and is torn down before them.
 */
#include "email/email_module.h"

#include "common/events/odette_interface.h"
#include "common/oplog/protocol_patterns.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "common/startup/odette_init.h"
#include "email/engdat_mail_evaluation.h"
#include "platform/format.h"
#include "platform/services.h"

#include <map>

namespace qx5 {
namespace {

/// The files of one connection that went out, kept with the connection.
using SentFiles = std::vector<TMailJob::File>;

// An empty folder stays empty instead of becoming the root "/"; "/out/backup" becomes
// "/out/backup/".
std::string WithSeparator(const Path& folder) {
    std::string text = folder.native();
    if (!text.empty() && !text.ends_with('/'))
        text += '/';
    return text;
}

} // namespace

// The handlers use mailer_ without a null check, so registration comes last, when all they need
// exists.
void EmailModule::Start() {
    saver_ = std::make_unique<TMailSaver>();
    mailer_ = std::make_unique<TMailer>(*saver_);
    mailer_->SetEngdatEvaluation(EvaluateEngdatMail);
    TRegisterModule module{.name = "E-Mail Distributor"};
    module.OnEndSendingFile = [this](bool success, int) { EndSending(success); };
    module.OnPostProcFinished = [this](const TFileInfoList& files) { EndTransmission(files); };
    module.OnJobChanged = [this](const TJobInfo& job, TJobListAction action) { JobChanged(job, action); };
    module_ = OdetteInterface().RegisterModule(std::move(module));
}

// Goes backwards through the start: the error mailer refers to saver and mailer, and the handlers
// use the mailer until the module is released. StopErrorMailer may have run before; a second call
// finds nothing left to do.
void EmailModule::Stop() {
    StopErrorMailer();
    module_.ReleaseModule();
    mailer_.reset();
    saver_.reset();
}

TMailSaver& EmailModule::Configuration() {
    if (saver_)
        return *saver_;
    // Made once and then kept, so later calls while offline reach the same object with the edits
    // made so far.
    if (!offline_)
        offline_ = std::make_unique<TMailSaver>();
    return *offline_;
}

void EmailModule::EndSending(bool success) {
    if (!success)
        return;
    TOdetteInterface& events = OdetteInterface();
    SentFiles* sent = events.GetUserObject<SentFiles>();
    // The first file sent successfully creates the list. It is fetched again because the pointer
    // must lead to the stored list, not to the temporary.
    if (!sent) {
        events.SetUserObject(SentFiles{});
        sent = events.GetUserObject<SentFiles>();
    }
    if (sent)
        sent->push_back({events.GetCurrentFile(), events.GetCurrentSize()});
}

void EmailModule::EndTransmission(const TFileInfoList& files) {
    TOdetteInterface& events = OdetteInterface();
    const auto operation = SysWatch().BeginOperation("EMAILER");
    if (const SentFiles* sent = events.GetUserObject<SentFiles>(); sent && !sent->empty()) {
        auto job = std::make_unique<TMailJob>();
        job->files = *sent;
        job->partner = events.GetPartnerBez();
        job->keyCode = events.GetKeyCode();
        job->fileDir = WithSeparator(events.GetDirectoryOut() / "backup");
        job->secondFileDir = WithSeparator(events.GetDirectoryOut() / "Original");
        job->received = TEventType::etFilesSent;
        job->context = {events.GetJobID()};
        SysWatch().Status(Format(Tr("%d files sent to %s"), job->files.size(), job->partner), 1);
        mailer_->Add(std::move(job));
    }
    std::map<std::string, std::vector<const TFileInfo*>> byPartner;
    for (const TFileInfo& file : files)
        if (file.direction == TFileDirection::fdIncoming)
            byPartner[file.partnerKey].push_back(&file);
    // Rules match by key code, so each partner gets its own job: files from A, A and B give two
    // jobs, with two files and one. A group exists only once a file was pushed into it, so front()
    // is valid; that first file supplies partner name and folder for the whole job.
    for (const auto& [keyCode, received] : byPartner) {
        auto job = std::make_unique<TMailJob>();
        for (const TFileInfo* file : received)
            job->files.push_back({file->name, file->size});
        job->partner = received.front()->partnerDesc;
        job->keyCode = keyCode;
        job->fileDir = WithSeparator(received.front()->targetDir);
        job->received = TEventType::etFilesReceived;
        job->context = {events.GetJobID()};
        SysWatch().Status(Format(Tr("%d files received from %s"), job->files.size(), job->partner), 1);
        mailer_->Add(std::move(job));
    }
}

void EmailModule::JobChanged(const TJobInfo& info, TJobListAction action) {
    if (action != TJobListAction::jlaPassiveJob)
        return;
    auto job = std::make_unique<TMailJob>();
    for (const Path& file : info.files)
        job->files.push_back({file.filename().native(), 0});
    job->partner = info.beschreib;
    job->keyCode = info.keyCode;
    job->fileDir = WithSeparator(info.destPath);
    job->received = TEventType::etFilesReady;
    mailer_->Add(std::move(job));
}

void EmailModule::StartErrorMailer() {
    if (!saver_ || !mailer_)
        throw Exception(Tr("The mailer does not run."));
    if (auto* patterns = FindService<IProtocolPatterns>())
        patterns->AddPattern("*EMAIL*");
    Settings().DefSetting(kErrorMailActive);
    Settings().DefSetting(kErrorMailLastUpdate);
    errorMailer_ = std::make_unique<TErrorMailer>(*saver_, *mailer_);
    // The constructor loads no settings and sets no EDI hooks; this call does both.
    errorMailer_->OptionsChange();
    if (!saver_->ErrorMailConfig().enabled)
        return;
    const TMailServer server = saver_->GetMailServer(TMailServerType::msNotification);
    SysWatch().Status(Format(Tr("Testing login to email notification server \"%s:%d\"..."), server.host, server.port));
    OdetteInterface().ProcessMessages(true);
    // The server data is copied and the parent operation read on the starting thread, so the test
    // touches no member of this module. A stop request suppresses the failure message, since an
    // aborted test says nothing about the settings.
    loginTest_ = std::jthread([server, parent = SysWatch().CurrentOperation()](std::stop_token stop) {
        const auto operation = SysWatch().BeginParallelOp(parent ? parent : SysWatch().BaseOperation(), "ErrorMailer");
        const auto linked = SysWatch().LinkParallelOp(operation.Get());
        if (TMailer::ErrorMailLoginTest(server, stop))
            SysWatch().Status(Tr("Successful login to email notification server."));
        else if (!stop.stop_requested())
            SysWatch().Error(Tr("Failed to log in to email server. Please check email notification settings."));
    });
}

void EmailModule::StopErrorMailer() {
    // Assigning an empty jthread requests the stop of a running test and joins it before going on.
    loginTest_ = {};
    if (!errorMailer_)
        return;
    if (auto* patterns = FindService<IProtocolPatterns>())
        patterns->RemovePattern("*EMAIL*");
    errorMailer_.reset();
}

void RegisterEmail(Services& services) {
    auto& module = services.Add<EmailModule>();
    OdetteInit().RegisterInitProc("EMAIL", TZazadiZAInitState::oisBeforeRegLoaded,
                                  StartAndStop([&module] { module.Start(); }, [&module] { module.Stop(); }),
                                  {"SSM", "SECURITY1"});
    OdetteInit().RegisterInitProc(
        "ErrorMailer", TZazadiZAInitState::oisBeforeRegLoaded,
        StartAndStop([&module] { module.StartErrorMailer(); }, [&module] { module.StopErrorMailer(); }),
        {"EMAIL", "SSM", "SECURITY1"});
}

} // namespace qx5
