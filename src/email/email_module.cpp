#include "email/email_module.h"

#include "common/events/odette_interface.h"
#include "common/oplog/sys_watch.h"
#include "common/startup/odette_init.h"
#include "platform/format.h"
#include "platform/services.h"

#include <map>

namespace qx5 {
namespace {

/// The files of one connection that went out, kept with the connection.
using SentFiles = std::vector<TMailJob::File>;

std::string WithSeparator(const Path& folder) {
    std::string text = folder.native();
    if (!text.empty() && !text.ends_with('/'))
        text += '/';
    return text;
}

} // namespace

void EmailModule::Start() {
    saver_ = std::make_unique<TMailSaver>();
    mailer_ = std::make_unique<TMailer>(*saver_);
    TRegisterModule module{.name = "E-Mail Distributor"};
    module.OnEndSendingFile = [this](bool success, int) { EndSending(success); };
    module.OnPostProcFinished = [this](const TFileInfoList& files) { EndTransmission(files); };
    module.OnJobChanged = [this](const TJobInfo& job, TJobListAction action) { JobChanged(job, action); };
    module_ = OdetteInterface().RegisterModule(std::move(module));
}

void EmailModule::Stop() {
    module_.ReleaseModule();
    mailer_.reset();
    saver_.reset();
}

void EmailModule::EndSending(bool success) {
    if (!success)
        return;
    TOdetteInterface& events = OdetteInterface();
    SentFiles* sent = events.GetUserObject<SentFiles>();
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

void RegisterEmail(Services& services) {
    auto& module = services.Add<EmailModule>();
    OdetteInit().RegisterInitProc("EMAIL", TZazadiZAInitState::oisBeforeRegLoaded,
                                  StartAndStop([&module] { module.Start(); }, [&module] { module.Stop(); }),
                                  {"SECURITY1"});
}

} // namespace qx5
