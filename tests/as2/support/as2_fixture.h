#pragma once

#include "as2/lines/as2_handler.h"
#include "as2/partners/as2_partner_db.h"
#include "common/transfer/incoming_edi.h"
#include "jobs/support/jobs_fixture.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace qx5::test {

/// The channel manager as the AS2 handler sees it: it keeps the lines and releases those that asked for it.
class AS2FakeManager final : public TMainControl {
public:
    int GetFreeChannelLocked(TL3Type) override { return 1; }
    bool AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                           ChannelLockHeld held) override;
    void RemoveChannel(L3AbstractLine&, bool) override { ++removed; }
    void StartDeallocateLine(L3AbstractLine& line) override;
    void LineTimeout(L3AbstractLine&, TTimeoutError) override {}

    void Adopt(std::unique_ptr<L3AbstractLine> line);
    /// Releases and frees the lines that have ended; gives how many did so far.
    int ReleaseEnded(L3AbstractHandler& handler);
    int Accepted() const;
    /// The success flag of a line as it was released.
    std::optional<bool> Outcome(const L3AbstractLine* line) const;

    std::atomic<int> removed = 0;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<L3AbstractLine>> lines_;
    std::vector<L3AbstractLine*> ended_;
    int released_ = 0;
    std::map<const L3AbstractLine*, bool> outcomes_;
    int accepted_ = 0;
};

/// The EDI processing queue, as far as the transports see it.
class EdiRecorder final : public IIncomingEdi {
public:
    void PutIncoming(const Path& file, std::string_view, TGPID, TGPID) override { files.push_back(file); }
    void PutIncomingOnHold(const Path& file, std::string_view, TGPID, TGPID) override { files.push_back(file); }
    std::vector<Path> files;
};

/// An AS2 partner that is this very installation: our server receives what our client sends. One RSA certificate
/// serves for TLS, signing, encryption and MDNs, on both sides.
class AS2Test : public JobsTest {
protected:
    AS2Test();
    ~AS2Test() override;

    /// Changes the partner record.
    void ChangePartner(const std::function<void(AS2PartnerDB&)>& change);
    /// Sends the file through a client line, waits until that many lines have ended, and gives the client's success.
    bool Send(const std::string& name, std::string_view bytes, int linesToEnd = 2);
    /// The same for a file that lies in the outgoing folder already.
    bool SendFile(const std::string& name, int linesToEnd = 2);
    /// The same for a job that exists.
    bool Run(const JobPtr& job, int linesToEnd);
    void AwaitLines(int count);
    std::string Url() const;

    static constexpr std::string_view kOwnId = "QX5 TEST";
    AS2FakeManager manager;
    std::unique_ptr<AS2AbstractHandler> handler;
    Identity own = pki.SelfSigned({.name = "localhost", .rsa = true});
    std::string keyCode;
    Path inDir, outDir;
    JobPtr lastJob;
    std::vector<ReceiptInfo> eerps, nerps;
    std::vector<InternalErrorInfo> notes;
    std::vector<TFileInfoList> postProcessed;
    ModuleRegistration module;
    std::unique_ptr<L3AbstractLine> client;
    EdiRecorder* edi = nullptr;
};

} // namespace qx5::test
