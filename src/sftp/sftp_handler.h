#pragma once

#include "channels/server_handler.h"

namespace qx5 {

class SftpListener;

/// The SFTP transport of the channel manager: a client line for each due job, and the listener of the system's
/// own SFTP server.
class SFTPAbstractHandler final : public L3ServerHandler {
public:
    explicit SFTPAbstractHandler(TMainControl& manager);
    ~SFTPAbstractHandler() override;

    TL3Type GetL3Type() const override { return TL3Type::l3tSFTP; }
    int GetListenPort() const override;
    bool GetSecurityNeeded() const override { return true; }

    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams& partner, TGPID jobId) override;
    void FinalizeConnection(L3AbstractLine& /*line*/) override {}
    void InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps& options, std::shared_ptr<TOdetJob> job,
                                    TMainControl& manager) override;
    void InitializePassiveConnection(L3AbstractLine& line, const TOdetCaps& options, TMainControl& manager) override;

    void StartListening() override;
    void StopListening() override;

private:
    bool ServerEnabled() const override;

    std::unique_ptr<SftpListener> listener_;
};

} // namespace qx5
