#pragma once

#include "common/partners/partner_db.h"
#include "partners/setup/setup_services.h"
#include "platform/date_time.h"
#include "platform/pki/certificate.h"

#include <memory>
#include <optional>

// What OFTP partners need of other folders. Those add their implementation with `Services::Adopt`.

namespace qx5 {

class TOFTPCommSetup;
class TOFTPPartnerRead;

/// The job list.
class IOFTPSendJobs {
public:
    virtual ~IOFTPSendJobs() = default;
    /// Inserts a job that starts now, for these files of the partner's outgoing folder or else all of them. It runs
    /// inside the operation "CREATEJOB", logs "Job created containing %d files" and gives the job's id.
    virtual TGPID StartSendJob(const TOFTPPartnerRead& partner, const std::optional<TFileStringList>& files) = 0;
};

/// The preferences that our own communication setup is made from.
class IOwnCommSetup {
public:
    struct Request {
        int ownSSIDIdx = 0;
        int ownSFIDIdx = 0;
        TL3TypeSet transports;
        DateTime validFrom;
    };

    virtual ~IOwnCommSetup() = default;
    /// False, with the reason reported, when data of the own station are missing.
    virtual bool InitFromGlobalPreferences(TOFTPCommSetup& setup, const Request& request) = 0;
};

/// One partner's ENGDAT settings.
class IEngDatSet {
public:
    virtual ~IEngDatSet() = default;
    virtual void Save() = 0;
};

class IEngDatSets {
public:
    virtual ~IEngDatSets() = default;
    /// `version` is 0 to 3, or none when the record holds something else.
    virtual std::unique_ptr<IEngDatSet> CreateSet(std::string_view keyCode, std::optional<int> version) = 0;
};

} // namespace qx5
