#pragma once

#include "remote/cs_callers.h"
#include "remote/cs_engdat.h"

namespace qx5 {

/// The functions that remote client programs call: the partners a user may see, uploads that become send jobs, the
/// user's jobs, its message box, files received from partners and an inbox of deliveries. They run on the
/// connections' threads and answer in the call's message.
class CSFunctions {
public:
    explicit CSFunctions(CSCallers& callers) : callers_(callers), engdat_(callers) {}

    /// False when the call has no answer.
    bool Do(RemoteCall& call);

private:
    bool FindUser(RemoteCall& call);
    bool AddressList(RemoteCall& call);
    bool Messages(RemoteCall& call, bool clear);
    bool Jobs(RemoteCall& call);
    bool Inbox(RemoteCall& call);
    bool RemoveInboxLine(RemoteCall& call);
    bool UploadFolderFiles(RemoteCall& call);
    bool BeginJob(RemoteCall& call);
    bool CreateJob(RemoteCall& call);
    bool Upload(RemoteCall& call);
    bool DeleteUploads(RemoteCall& call);
    bool DeleteOwnJob(RemoteCall& call);
    bool JobState(RemoteCall& call);
    bool PartnerEngpart(RemoteCall& call);
    bool OpenDownload(RemoteCall& call, const Path& file);
    bool IncomingFile(RemoteCall& call, int function);
    bool Progress(RemoteCall& call, bool start);

    CSCallers& callers_;
    CSEngdatFunctions engdat_;
};

} // namespace qx5
