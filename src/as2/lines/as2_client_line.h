#pragma once

#include "as2/lines/as2_common.h"
#include "as2/lines/as2_sent_message.h"
#include "channels/abstract_handler.h"
#include "common/trace/trace_writers.h"
#include "common/transfer/oftp_params.h"
#include "jobs/list/odet_job.h"
#include "platform/net/http_post.h"

#include <thread>

namespace qx5 {

/// One outgoing AS2 transfer on its own thread: a file of a send job, packed into an AS2 message and posted, with a
/// synchronous MDN judged at once and an asynchronous one awaited in the sent folder; or the delivery of an MDN that
/// the server stored for a partner who asked for it asynchronously.
class AS2ClientLine final : public L3AbstractLine {
public:
    AS2ClientLine(std::string url, TGPID jobId);
    ~AS2ClientLine() override;

    TGPID GetJobID() const override { return jobId_; }
    TL3Type GetL3Type() const override { return TL3Type::l3tAS2; }
    /// Both cancel a running post; `DisconnectCall` also waits for the thread. Files not yet sent stay unsent.
    void AbortConnection() override;
    void DisconnectCall() override;

    /// Takes the job, its partner and its files, and starts the thread.
    void Start(std::shared_ptr<TOdetJob> job, std::unique_ptr<AS2PartnerDB> partner, TOFTPParams params,
               TMainControl& manager);

private:
    void Run(std::stop_token stop);
    bool SendFile(std::stop_token stop);
    bool DeliverMdn(std::stop_token stop);

    void TakeFileInfo(const TFileLine& file);
    /// The message's own header and those of AS2 (RFC 4130, 6), with the MDN that the partner is asked for.
    /// Throws `EMimeError` for a value that a header cannot carry.
    void AddHeaders(HttpPostRequest& request, TMDNRequestMode mode) const;
    /// The message for the file, as the partner's settings ask; none, reported, when it cannot be made.
    std::optional<As2BuiltMessage> BuildMessage(TFileLine& file);
    std::optional<As2BuiltMessage> WriteMessage(TFileLine& file, const As2MessageOptions& options);
    HttpPostRequest Request(const std::string& url, std::stop_token stop);
    bool AcceptServer(const std::string& host, const CertificateList& chain);
    std::optional<HttpPostResult> Post(HttpPostRequest& request, bool fileEvents);
    void MoveToOriginal(TFileLine& file);

    const std::string url_;
    const TGPID jobId_;
    TAS2Debugger debug_;
    std::shared_ptr<TOdetJob> job_;
    std::unique_ptr<AS2PartnerDB> partner_;
    TOFTPParams params_;
    TMainControl* manager_ = nullptr;
    TFileInfo fileInfo_;
    Path outDir_;
    std::optional<As2BuiltMessage> message_;
    std::optional<As2SentMessage> sent_; ///< the message once it is made
    bool connected_ = false;
    bool serverRefused_ = false;
    std::stop_source cancel_;
    std::jthread thread_;
};

} // namespace qx5
