#pragma once

#include "remote/cs_callers.h"

namespace qx5 {

/// The functions that make ENGDAT packages of an upload: 120 tells a client the partner's ENGDAT settings, 121 packs
/// the upload with the settings the client sends back, and 112 packs it for the parties of the ENGPART sheets.
class CSEngdatFunctions {
public:
    explicit CSEngdatFunctions(CSCallers& callers) : callers_(callers) {}

    bool EngdatSettings(RemoteCall& call);
    bool EngdatJob(RemoteCall& call);
    bool EngpartJob(RemoteCall& call);

private:
    struct EngdatUpload {
        std::string user;
        CSUploads::Upload upload;
    };

    /// Ends the caller's upload and gives it, when one was begun for a partner that the caller may still see.
    std::optional<EngdatUpload> TakeUpload(const RemoteCall& call);

    CSCallers& callers_;
};

} // namespace qx5
