#pragma once

#include "common/events/odette_interface.h"
#include "common/settings/own_station_info.h"
#include "jobs/eerp/received_files.h"
#include "jobs/support/jobs_fixture.h"
#include "oftp/session/odette_user.h"
#include "oftp/support/fake_line.h"
#include "partners/mandant_manager.h"

#include <gmock/gmock.h>

#include <set>

namespace qx5::test {

/// A file that a test cuts, aborts or frees in mid-transfer once 100 KB of it are on disk. A reception writes behind
/// what it has taken, by a few hundred KB at most, so the file is far larger than that.
constexpr std::size_t kCutFile = 1'000'000;

class FakeManager : public TMainControl {
public:
    int GetFreeChannelLocked(TL3Type) override { return 1; }
    bool AddPassiveChannel(L3AbstractHandler&, std::unique_ptr<L3AbstractLine>, ChannelLockHeld) override {
        return true;
    }
    void RemoveChannel(L3AbstractLine&, bool) override {}
    void StartDeallocateLine(L3AbstractLine& line) override { released.insert(&line); }
    void LineTimeout(L3AbstractLine& line, TTimeoutError reason) override {
        released.insert(&line);
        timeouts.push_back(reason);
    }

    std::set<L3AbstractLine*> released;
    std::vector<TTimeoutError> timeouts;
};

/// What a session reported.
struct Reports {
    std::vector<InternalErrorInfo> internal;
    std::vector<ExternalErrorInfo> external;
    std::vector<std::string> all; ///< every text, to look for secrets

    bool Has(InternalErrors code) const {
        return std::any_of(internal.begin(), internal.end(), [code](const auto& e) { return e.code == code; });
    }
};

/// Two stations in one data root: this one, "O0013HOME", calls the partner "REMOTE"; the partner "HOME" stands for
/// the caller as the called side sees it. Both sessions run over two joined fake lines, stepped by the test.
class OftpSession : public JobsTest {
protected:
    OftpSession() {
        TOwnStationInfo::ChangeOwnOdetteID("0013", "HOME", "");
        TRegisterModule module;
        module.OnInternalError = [this](const InternalErrorInfo& e) {
            reports.internal.push_back(e);
            reports.all.push_back(e.parts.Joined());
        };
        module.OnExternalError = [this](const ExternalErrorInfo& e) {
            reports.external.push_back(e);
            reports.all.push_back(e.text);
        };
        module.OnWriteLn = [this](const std::string& text) { reports.all.push_back(text); };
        registration = OdetteInterface().RegisterModule(std::move(module));
    }
    // Changes to the record of received files that wait belong to this data root, which goes with the test.
    ~OftpSession() override { ReceivedFiles::ForgetUnwritten(); }

    void AddPartners(char level, const std::function<void(TOFTPPartnerEdit&)>& remoteChange = {},
                     const std::function<void(TOFTPPartnerEdit&)>& homeChange = {}, bool remoteIsOwnId = true) {
        // Files for "REMOTE" arrive here as well: it must be one of the own IDs.
        if (remoteIsOwnId)
            MandantManager().AddNewID("O0013REMOTE");
        remote = AddOFTPPartner("REMOTE", [&](TOFTPPartnerEdit& p) {
            p.SetFlagsField(PartnerFlag::ProtocolLevel, level);
            if (remoteChange)
                remoteChange(p);
        });
        home = AddOFTPPartner("HOME", [&](TOFTPPartnerEdit& p) {
            p.SetFlagsField(PartnerFlag::ProtocolLevel, level);
            if (homeChange)
                homeChange(p);
        });
    }

    JobPtr Job(const std::vector<std::pair<std::string, std::string>>& files) {
        JobPtr job = TOdetJob::Create(remote.keyCode, nullptr, Now());
        for (const auto& [name, bytes] : files)
            job->GetFileList().AddFile(Spit(remote.outDir / name, bytes));
        return job;
    }

    /// A job for a file that lies in the partner's outgoing folder already.
    JobPtr JobOf(const Path& file) {
        JobPtr job = TOdetJob::Create(remote.keyCode, nullptr, Now());
        job->GetFileList().AddFile(file);
        return job;
    }

    struct Call {
        FakeLine caller{TL3Type::l3tTCPIP, false};
        FakeLine called{TL3Type::l3tTCPIP, true};
        FakeManager manager;
        TOdetteUser* active = nullptr;
        TOdetteUser* passive = nullptr;
    };

    /// Makes both sessions of a call.
    void Start(Call& call, JobPtr job, const TOdetCaps& caps = {}) {
        FakeLine::Connect(call.caller, call.called);
        call.caller.BeginConnection();
        call.called.BeginConnection();
        auto active = TOdetteUser::CreateActive(call.caller, caps, std::move(job), call.manager);
        call.active = active.get();
        call.caller.AttachSession(std::move(active));
        call.caller.step = [session = call.active] { session->Server(); };
        auto passive = TOdetteUser::CreatePassive(call.called, caps, call.manager);
        call.passive = passive.get();
        call.called.AttachSession(std::move(passive));
        call.called.step = [session = call.passive] { session->Server(); };
    }

    static bool Done(const Call& call) { return call.manager.released.size() >= 2; }

    /// Runs a call until both sessions have asked for their release, or `stop` holds.
    void Exchange(Call& call, JobPtr job, TOdetCaps caps = {}, const std::function<bool()>& stop = {}) {
        Start(call, std::move(job), caps);
        for (int turn = 0; turn < 100000 && !Done(call); ++turn) {
            if (stop && stop())
                break;
            call.active->Server();
            if (stop && stop())
                break;
            call.passive->Server();
        }
        ProcessEvents();
    }

    void ExpectNoSecret() {
        for (const std::string& text : reports.all) {
            EXPECT_THAT(text, testing::Not(testing::HasSubstr("SECRET")));
            EXPECT_THAT(text, testing::Not(testing::HasSubstr("WRONGPW")));
        }
    }

    TestPartner remote, home;
    Reports reports;
    ModuleRegistration registration;
};

} // namespace qx5::test
