#pragma once

#include "channels/abstract_handler.h"

namespace qx5 {

/// The FTP transport of the channel manager: a client line for each due job. The system never listens for FTP.
class FTPAbstractHandler final : public L3AbstractHandler {
public:
    explicit FTPAbstractHandler(TMainControl& manager) : manager_(manager) {}

    TL3Type GetL3Type() const override { return TL3Type::l3tFTP; }
    std::unique_ptr<L3AbstractLine> CreateActiveLine(const NetWorkParams& partner, TGPID jobId) override;
    void FinalizeConnection(L3AbstractLine& /*line*/) override {}
    void InitializeActiveConnection(L3AbstractLine& line, const TOdetCaps& options, std::shared_ptr<TOdetJob> job,
                                    TMainControl& manager) override;
    void InitializePassiveConnection(L3AbstractLine& /*line*/, const TOdetCaps& /*options*/,
                                     TMainControl& /*manager*/) override {}
    void ReleaseChannel(L3AbstractLine& line, TTimeoutError reason) override;
    void SetOptions(const TOdetCaps& /*options*/) override {}
    void StartListening() override {}
    void StopListening() override {}

private:
    TMainControl& manager_;
};

} // namespace qx5
