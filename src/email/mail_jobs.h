#pragma once

#include "common/oplog/gpid.h"
#include "email/mail_config.h"

#include <functional>
#include <string>
#include <vector>

namespace qx5 {

/// What every mail of the system has.
struct TBasicMailJob {
    virtual ~TBasicMailJob() = default;

    std::vector<std::string> body;
    TGPIDChain context; ///< the process ids under which the mail is logged
    std::vector<std::string> receivers;
    std::string sender;
    std::string subject;
};

/// Files sent to, received from or made ready for a partner, and the mail rules that want to hear of it.
struct TMailJob final : TBasicMailJob {
    struct File {
        std::string name; ///< without folder
        std::int64_t size = 0;
    };

    std::vector<File> files;
    std::vector<TMailRule> rules; ///< copies of the matching rules, in rule order
    std::string fileDir;          ///< the folder of the files
    std::string secondFileDir;    ///< tried first for ENGDAT messages; may be empty
    std::string keyCode;
    std::string partner; ///< the partner's name
    TEventType received = TEventType::etFilesReceived;

    std::vector<std::string> FileNames() const;
};

/// A notification about an error, a listener or an available update, ready to go to the notification recipients.
struct TErrorMailJob final : TBasicMailJob {
    bool useHTML = false;
    std::function<void(const TErrorMailJob&)> onSendSuccess; ///< on the mailer's thread
};

} // namespace qx5
