#pragma once

#include "common/events/event_data.h"
#include "jobs/files/file_list.h"

#include <memory>

namespace qx5 {

/// The files that one session received for one partner of the group, handed over when the session ends.
struct ReceivedFiles {
    std::string keyCode;
    Path destFolder; ///< the partner's incoming folder
    std::unique_ptr<TFileList> files;
    bool doEERP = true; ///< post-processing stores the receipts of the files that needed it
    TGPID jobId = 0;
};

/// Post-processing of received files: it decrypts, verifies, decompresses and converts them into the incoming folder,
/// stores the receipts that they wait for, and posts `PostProcFinished` once for each hand-over. The program wires it.
class IReceivedFilesHandler {
public:
    virtual ~IReceivedFilesHandler() = default;
    virtual void TransferFinished(ConnectionId connection, ReceivedFiles files) = 0;
};

/// Null until the program wires one; sessions then say that received files wait in "Backup".
IReceivedFilesHandler* ReceivedFilesHandler();
void SetReceivedFilesHandler(IReceivedFilesHandler* handler);

} // namespace qx5
