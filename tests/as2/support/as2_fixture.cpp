#include "as2/support/as2_fixture.h"

#include "as2/as2_settings.h"
#include "channels/channel_manager.h"
#include "channels/handler_registry.h"
#include "common/events/odette_interface.h"
#include "common/partners/partners.h"
#include "common/startup/odette_init.h"
#include "security/certdb/cert_reference.h"
#include "security/certdb/cert_usage.h"

namespace qx5::test {

bool AS2FakeManager::AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                                       ChannelLockHeld /*held*/) {
    L3AbstractLine& added = *line;
    {
        const std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
        ++accepted_;
    }
    handler.InitializePassiveConnection(added, {}, *this);
    return true;
}

void AS2FakeManager::StartDeallocateLine(L3AbstractLine& line) {
    const std::lock_guard lock(mutex_);
    ended_.push_back(&line);
}

void AS2FakeManager::Adopt(std::unique_ptr<L3AbstractLine> line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

int AS2FakeManager::ReleaseEnded(L3AbstractHandler& handler) {
    std::vector<L3AbstractLine*> ended;
    {
        // As the channel manager does: the listener starts a line inside the channel lock, so taking it orders
        // that start before the release.
        const std::lock_guard channels(ChannelProtect());
        const std::lock_guard lock(mutex_);
        ended.swap(ended_);
    }
    for (L3AbstractLine* line : ended) {
        handler.ReleaseChannel(*line, TTimeoutError::NoTimeout);
        {
            const std::lock_guard lock(mutex_);
            outcomes_[line] = line->ConnSuccess();
        }
        std::unique_ptr<L3AbstractLine> owned;
        {
            const std::lock_guard lock(mutex_);
            const auto found = std::ranges::find_if(lines_, [&](const auto& held) { return held.get() == line; });
            owned = std::move(*found);
            lines_.erase(found);
        }
        owned.reset();
        ++released_;
    }
    return released_;
}

std::optional<bool> AS2FakeManager::Outcome(const L3AbstractLine* line) const {
    const std::lock_guard lock(mutex_);
    const auto found = outcomes_.find(line);
    return found == outcomes_.end() ? std::nullopt : std::optional(found->second);
}

int AS2FakeManager::Accepted() const {
    const std::lock_guard lock(mutex_);
    return accepted_;
}

AS2Test::AS2Test() {
    GetServices().Add<L3HandlerRegistry>();
    GetServices().Add<ChannelLock>();
    RegisterAS2(GetServices());
    EXPECT_TRUE(OdetteInit().InitModule("AS2"));
    Settings().Set(kAS2OwnId, std::string(kOwnId));
    Settings().Set(kAS2ServerEnabled, true);
    Settings().Set(kAS2ServerPort, 0);
    Settings().Set(kAS2MdnUrl, std::string());

    inDir = Root() / "In" / "AS2";
    outDir = Root() / "Out" / "AS2";
    std::filesystem::create_directories(outDir);
    {
        AS2PartnerDB partner(DBMode::Write);
        partner.GetNewSet();
        keyCode = partner.GetKeyCode();
        partner.SetName("Loopback");
        partner.SetAS2Identifier(kOwnId);
        partner.SetDirIncoming(inDir.native());
        partner.SetDirOutgoing(outDir.native());
        partner.SetSigAlgMsg(3);
        partner.SetEncryptionAlgorithm(28679);
        partner.SetNoDomain(true);
        partner.SetEDISettings({.ediActive = true});
        partner.SaveCurrentSet();
    }
    using enum TCertUsage;
    const TCertUsageSet usages{cuOFTP2_TLS, cuOFTP2_FileEncrytion, cuOFTP2_FileSigning, cuAS2_MDNSigning};
    CertDB().AddCertificate(own.cert, TCertDBStore::csOwn);
    CertDB().SetOwnCertItem(cert_item::kAs2, 0,
                            {.refs = {TCertReference::CreateFromCert(own.cert, TCertDBStore::csOwn, usages)}});
    CertDB().AddCertificate(own.cert.WithoutKey(), TCertDBStore::csPartner);
    CertDB().SetPartnerCertItem(
        cert_item::kAs2, keyCode,
        {.refs = {TCertReference::CreateFromCert(own.cert.WithoutKey(), TCertDBStore::csPartner, usages)}});

    module = OdetteInterface().RegisterModule({
        .name = "AS2Test",
        .OnInternalError = [this](const InternalErrorInfo& note) { notes.push_back(note); },
        .OnReceivingEERP = [this](const ReceiptInfo& receipt) { eerps.push_back(receipt); },
        .OnReceivingNERP = [this](const ReceiptInfo& receipt) { nerps.push_back(receipt); },
        .OnPostProcFinished = [this](const TFileInfoList& files) { postProcessed.push_back(files); },
    });
    auto recorder = std::make_unique<EdiRecorder>();
    edi = recorder.get();
    GetServices().Adopt<IIncomingEdi>(std::move(recorder));
    handler = std::make_unique<AS2AbstractHandler>(manager);
    handler->SetListenStateProperty(TListenState::lsDisabled); // as the manager leaves a server switched off
    handler->SetOptions({});
    EXPECT_EQ(handler->ListenState(), TListenState::lsListening);
    ChangePartner([this](AS2PartnerDB& partner) { partner.SetRemoteURL(Url()); });
}

AS2Test::~AS2Test() {
    handler->StopListening();
    manager.ReleaseEnded(*handler);
    handler.reset();
    module.ReleaseModule();
}

std::string AS2Test::Url() const {
    return Format("https://%s:%d/as2", LoopbackAddress(), handler->GetListenPort());
}

void AS2Test::ChangePartner(const std::function<void(AS2PartnerDB&)>& change) {
    AS2PartnerDB partner(DBMode::Write);
    ASSERT_TRUE(partner.SetPartner(keyCode));
    change(partner);
    partner.SaveCurrentSet();
}

void AS2Test::AwaitLines(int count) {
    EXPECT_TRUE(RunUntil([&] { return manager.ReleaseEnded(*handler) >= count; }));
    ProcessEvents();
}

bool AS2Test::Send(const std::string& name, std::string_view bytes, int linesToEnd) {
    Spit(outDir / name, bytes);
    return SendFile(name, linesToEnd);
}

bool AS2Test::SendFile(const std::string& name, int linesToEnd) {
    lastJob = TOdetJob::Create(keyCode, nullptr, Now());
    lastJob->GetFileList().destPath = outDir;
    lastJob->GetFileList().AddFile(outDir / name);
    return Run(lastJob, linesToEnd);
}

bool AS2Test::Run(const JobPtr& job, int linesToEnd) {
    AS2PartnerDB partner(DBMode::Read);
    partner.SetPartner(keyCode);
    NetWorkParams params = partner.GetNetworkParams();
    if (job->jobType == TOdetJobType::AS2MDNJob)
        params.ipAddress = job->as2MdnUrl;
    // Counted before the start: a line that fails at once may end before the next statement.
    const int before = manager.ReleaseEnded(*handler);
    std::unique_ptr<L3AbstractLine> line = handler->CreateActiveLine(params, job->jobID);
    L3AbstractLine* started = line.get();
    manager.Adopt(std::move(line));
    handler->InitializeActiveConnection(*started, {}, job, manager);
    AwaitLines(before + linesToEnd);
    return manager.Outcome(started).value_or(false);
}
} // namespace qx5::test
