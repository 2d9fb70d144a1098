#pragma once

#include "common/events/odette_interface.h"
#include "email/error_mailer.h"

#include <thread>

namespace qx5 {

class Services;

/// The mail configuration and the mailer while the start-up module "EMAIL" runs, and the engine events from which
/// rule mails are made: files sent, files received, files waiting for a partner to fetch them.
class EmailModule {
public:
    void Start();
    void Stop();

    /// The notification mails, from the start-up module "ErrorMailer" on, which needs this one running.
    void StartErrorMailer();
    void StopErrorMailer();

    /// Null while the module does not run.
    TMailSaver* Saver() { return saver_.get(); }
    /// The configuration that the settings pages edit: the running one, or, while the module does not run (its
    /// start failed, say), one read from the file, so that the operator can still mend the settings for the next
    /// start. What is given lives as long as this module.
    TMailSaver& Configuration();
    TMailer* Mailer() { return mailer_.get(); }
    TErrorMailer* ErrorMailer() { return errorMailer_.get(); }

private:
    void EndSending(bool success);
    void EndTransmission(const TFileInfoList& files);
    void JobChanged(const TJobInfo& job, TJobListAction action);

    std::unique_ptr<TMailSaver> saver_;
    std::unique_ptr<TMailSaver> offline_; ///< for the settings pages while the module does not run
    std::unique_ptr<TMailer> mailer_;
    std::unique_ptr<TErrorMailer> errorMailer_;
    std::jthread loginTest_; ///< off the main thread, so that a silent server holds up neither start nor stop
    ModuleRegistration module_;
};

void RegisterEmail(Services& services);

} // namespace qx5
