#pragma once

#include "common/errors/error_types.h"
#include "jobs/files/file_line.h"

#include "oftp/protocol/oftp_security.h"
#include "oftp/protocol/reason_codes.h"
#include "partners/oftp_partner_read.h"
#include <functional>

#include <memory>
#include <optional>
#include <vector>

namespace qx5 {

/// The certificate exchange and communication setups of one session (RFC 5024, section 10): files with reserved
/// virtual names. Without one, a session refuses such offers with SFNA 99 and skips such files when sending.
class IOftpSpecialFiles {
public:
    /// Posts a hint or an error of the session about a reserved file.
    using Reporter = std::function<void(const std::string& text, ErrorClass grade, InternalErrors code)>;

    virtual ~IOftpSpecialFiles() = default;

    /// Where the files' hints and errors go; the session sets it before any other call.
    virtual void SetReporter(Reporter reporter) = 0;

    /// The SFNA reason for a reserved file that is offered, or none to take it.
    virtual std::optional<oftp::AnswerReason> CheckOffer(const oftp::FileOffer& offer) = 0;
    /// Where the accepted file is received.
    virtual Path ReceivePath(const oftp::FileOffer& offer, const std::string& memberKey) = 0;
    /// Processes the whole file and stores the EERP or NERP that it earns.
    virtual void Received(const Path& file, const oftp::FileOffer& offer, const std::string& memberKey) = 0;
    /// Readies an outgoing reserved file (signs a setup, say): the file to send, or none to skip it, reported.
    virtual std::optional<Path> PrepareToSend(TFileLine& line) = 0;
    /// Files to send once the partner has taken this receipt, such as certificates it asked for.
    virtual std::vector<std::unique_ptr<TFileLine>> AfterReceipt(const oftp::Receipt& receipt) = 0;
    /// The partner answered the communication setup that we sent to its member `keyCode`: accepted, the member's
    /// records follow our preferences. True when that was done.
    virtual bool SetupAnswered(const std::string& keyCode, bool accepted) = 0;
    /// The session is blocked for want of the partner's authentication certificate: a certificate it delivers is
    /// answered with ours, as a request would be, so that both sides can authenticate next time.
    virtual void AnswerDeliveries() = 0;
};

/// Where OFTP 2 security comes from: secure authentication and signed receipts for the machine, the special files
/// for the session. The program wires one; until then sessions demand no secure authentication, refuse partners that
/// demand it (ESID 12), send their receipts unsigned and take no reserved files.
class IOftpSecurityProvider {
public:
    virtual ~IOftpSecurityProvider() = default;

    /// None when the partner has no usable certificates.
    virtual std::unique_ptr<IOftpSecurity> ForPartner(const TOFTPPartnerRead& partner) = 0;
    virtual std::unique_ptr<IOftpSpecialFiles> SpecialFilesFor(const TOFTPPartnerRead& partner,
                                                               IOftpSecurity* security) = 0;
};

IOftpSecurityProvider* OftpSecurityProvider();
void SetOftpSecurityProvider(IOftpSecurityProvider* provider);

} // namespace qx5
