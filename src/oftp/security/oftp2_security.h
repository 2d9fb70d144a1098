#pragma once

#include "oftp/session/oftp_security_provider.h"

namespace qx5 {

/// Gives every OFTP 2 session the security of its partner's certificates, for as long as it lives.
class TOftp2SecurityProvider final : public IOftpSecurityProvider {
public:
    TOftp2SecurityProvider();
    ~TOftp2SecurityProvider() override;
    TOftp2SecurityProvider(const TOftp2SecurityProvider&) = delete;
    TOftp2SecurityProvider& operator=(const TOftp2SecurityProvider&) = delete;

    std::unique_ptr<IOftpSecurity> ForPartner(const TOFTPPartnerRead& partner) override;
    /// The certificate exchange, for a partner that has it switched on.
    std::unique_ptr<IOftpSpecialFiles> SpecialFilesFor(const TOFTPPartnerRead& partner,
                                                       IOftpSecurity* security) override;
};

/// The fields of a receipt that its signature covers, as the wire carries them.
Bytes ReceiptSignedContent(const oftp::Receipt& receipt);

} // namespace qx5
