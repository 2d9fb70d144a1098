#pragma once

#include "channels/abstract_handler.h"
#include "common/events/odette_interface.h"
#include "common/support/core_fixture.h"
#include "jobs/support/jobs_fixture.h"
#include "platform/crypto.h"
#include "platform/files.h"
#include "platform/system/process.h"
#include "sftp/sftp_partner.h"
#include "support/shell.h"

#include <mutex>

namespace qx5::test {

/// What the engine reported, one line per event, such as "EndReceivingFile 1" or "InternalError 36 a|b".
class EventLog {
public:
    EventLog();
    std::vector<std::string> Lines() const;
    /// Whether some line holds `part`.
    bool Contains(std::string_view part) const;
    std::size_t Count(std::string_view part) const;

private:
    void Add(std::string line);

    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
    ModuleRegistration module_;
};

/// Stands in for the channel manager: it keeps the lines and releases those that ask for it on the test's thread.
class FakeManager : public TMainControl {
public:
    explicit FakeManager(L3AbstractHandler* handler = nullptr) : handler_(handler) {}
    ~FakeManager() override;

    void SetHandler(L3AbstractHandler& handler) { handler_ = &handler; }
    /// Accepted lines beyond this number are refused.
    void SetFreeChannels(int count) { freeChannels_ = count; }
    /// Takes an outgoing line, as the manager does with the handler's `CreateActiveLine`.
    L3AbstractLine& Adopt(std::unique_ptr<L3AbstractLine> line);
    /// Releases the lines that asked for it; gives how many are left.
    std::size_t ReleasePending();
    std::size_t Lines();

    int GetFreeChannelLocked(TL3Type) override { return freeChannels_; }
    bool AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                           ChannelLockHeld held) override;
    void RemoveChannel(L3AbstractLine& line, bool immediatelyRetry) override;
    void StartDeallocateLine(L3AbstractLine& line) override;
    void LineTimeout(L3AbstractLine& line, TTimeoutError reason) override;

private:
    L3AbstractHandler* handler_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<L3AbstractLine>> lines_;
    std::vector<L3AbstractLine*> pending_;
    int freeChannels_ = 8;
};

struct SftpTestPartner {
    std::string keyCode;
    Path inDir;
    Path outDir;
};

/// The core services, the job list (not started), the channel lock and the SFTP partner table on a data root of its
/// own.
class SftpTest : public JobsTest {
protected:
    SftpTest();

    /// A partner with folders "In/NAME" and "Out/NAME" in the root; `change` sets the rest before it is saved.
    SftpTestPartner AddPartner(std::string_view name, const std::function<void(TSFTPPartner&)>& change = {});

    EventLog events_;
};

/// OpenSSH's own server on a loopback port, run by this test with a host key, configuration and authorized key of
/// its own in `folder`. It logs in the user that runs it, by key only.
class OpenSshServer {
public:
    /// `banner`, when given, is shown to clients before their login.
    OpenSshServer(const Path& folder, std::string_view authorizedKey, std::string_view banner = {});
    ~OpenSshServer();

    int Port() const { return port_; }
    static std::string User();
    /// What the server logged, its SFTP requests among it.
    std::string Log() const;
    /// The host key's public line.
    std::string HostKey() const;

private:
    Path folder_;
    int port_ = 0;
    std::unique_ptr<Process> process_;
};

/// A port that was free a moment ago on the test's loopback address.
int FreePort();

} // namespace qx5::test
