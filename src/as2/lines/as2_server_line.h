#pragma once

#include "as2/lines/as2_common.h"
#include "channels/abstract_handler.h"
#include "common/trace/trace_writers.h"
#include "common/transfer/oftp_params.h"

#include <thread>

namespace qx5 {

inline constexpr std::string_view kMDNFolder = "MDN";

/// One incoming connection of the AS2 server, on its own thread: a message from a known partner, stored in the
/// partner's incoming folder and answered with an MDN, or an asynchronous MDN for a message that we sent.
class AS2ServerLine final : public L3AbstractLine {
public:
    /// Takes the accepted socket.
    AS2ServerLine(FileDescriptor socket, std::shared_ptr<const TlsServerConfig> tls);
    ~AS2ServerLine() override;

    TGPID GetJobID() const override { return params_.jHandle; }
    TL3Type GetL3Type() const override { return TL3Type::l3tAS2; }
    void AbortConnection() override;
    /// Ends the connection and waits for the thread. A reception that is cut leaves no file.
    void DisconnectCall() override;

    void Start(TMainControl& manager);

private:
    void Run();
    void Serve();
    /// The TLS handshake, with what an operator needs to know of it; false when it failed, reported.
    bool OpenTls();
    void TraceClientSuites();
    /// Why the client was refused, where the library's words would not tell an operator; empty otherwise.
    std::string TlsRefusal() const;
    bool Identify(const MimeHeader& header);
    void ReceiveMessage(const HttpRequestHead& head, const MimeHeader& header);
    void ReceiveMdn(const MimeHeader& header, const Bytes& body);
    struct Decoded;
    Decoded Decode(const MimeHeader& header, const Path& rawFile, std::int64_t bodyOffset, const Path& inDir);
    Path Publish(const Path& spooled, const Path& inDir, const std::string& wanted);
    /// Answers the message with its MDN, at once or by a job that delivers it later, as the partner and the
    /// request ask.
    void SendReceipt(const MimeHeader& header, const Decoded& decoded);
    ReceiptInfo ReceiptOf(const As2Mdn& mdn) const;
    void AnswerWithMdn(const BuiltMdn& built, const As2Mdn& mdn);
    /// Keeps the MDN in the partner's "MDN" folder and makes the job that posts it to `url`.
    void QueueAsyncMdn(const BuiltMdn& built, const As2Mdn& mdn, const std::string& url);
    void Refuse(int status);

    TAS2Debugger debug_;
    std::unique_ptr<HttpServerConnection> connection_;
    TOFTPParams params_;
    std::unique_ptr<AS2PartnerDB> partner_;
    TFileInfo fileInfo_;
    TMainControl* manager_ = nullptr;
    int minTlsVersion_ = 0; ///< the lowest that a client may use; 0 when any
    bool sessionBegun_ = false;
    std::stop_source stop_;
    std::jthread thread_;
};

} // namespace qx5
