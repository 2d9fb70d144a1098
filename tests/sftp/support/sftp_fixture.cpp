#include "sftp/support/sftp_fixture.h"

#include "channels/channel_manager.h"
#include "channels/register_channels.h"
#include "common/events/odette_interface.h"
#include "common/partners/partners.h"
#include "jobs/register.h"
#include "partners/register.h"
#include "platform/format.h"
#include "platform/net/blocking_tcp.h"
#include "support/shell.h"
#include "support/wait.h"

#include <pwd.h>
#include <random>
#include <unistd.h>

namespace qx5::test {

EventLog::EventLog() {
    // The callbacks keep a copy of add and through it this. The mutex member makes the log
    // impossible to copy or move, so that pointer stays right.
    const auto add = [this](std::string line) { Add(std::move(line)); };
    module_ = OdetteInterface().RegisterModule({
        .name = "test events",
        .OnBeginConnection = [add](const ConnectionBegin&) { add("BeginConnection"); },
        .OnEndConnection = [add] { add("ConnectionClosed"); },
        .OnBeginSession = [add] { add("BeginSession"); },
        .OnEndSession = [add] { add("EndSession"); },
        .OnWriteLn = [add](const std::string& text) { add("WriteLn " + text); },
        .OnInternalError =
            [add](const InternalErrorInfo& e) {
                add(Format("InternalError %d %s", static_cast<int>(e.code), e.parts.Joined()));
            },
        .OnExternalError =
            [add](const ExternalErrorInfo& e) {
                add(Format("ExternalError %d %s", static_cast<int>(e.reason), e.text));
            },
        .OnStartSendingFile = [add](const FileStart& f) { add("StartSendingFile " + f.fileName); },
        .OnEndSendingFile = [add](bool success, int) { add(Format("EndSendingFile %d", success)); },
        .OnStartReceivingFile = [add](const FileStart& f) { add("StartReceivingFile " + f.fileName); },
        .OnEndReceivingFile = [add](bool success, int) { add(Format("EndReceivingFile %d", success)); },
        .OnPostProcFinished = [add](const TFileInfoList& files) { add(Format("PostProcFinished %d", files.size())); },
    });
}

void EventLog::Add(std::string line) {
    const std::lock_guard lock(mutex_);
    lines_.push_back(std::move(line));
}

std::vector<std::string> EventLog::Lines() const {
    const std::lock_guard lock(mutex_);
    return lines_;
}

bool EventLog::Contains(std::string_view part) const {
    // No lock is taken here: Count locks mutex_, which one thread must not lock twice.
    return Count(part) > 0;
}

std::size_t EventLog::Count(std::string_view part) const {
    const std::lock_guard lock(mutex_);
    return std::ranges::count_if(lines_, [&](const std::string& line) { return line.find(part) != std::string::npos; });
}

FakeManager::~FakeManager() {
    for (;;) {
        // One line is taken out per round and disconnected after both locks are gone. If the
        // disconnect calls StartDeallocateLine, that would otherwise block on mutex_.
        std::unique_ptr<L3AbstractLine> line;
        {
            const std::lock_guard channels(ChannelProtect());
            const std::lock_guard lock(mutex_);
            if (lines_.empty())
                break;
            line = std::move(lines_.back());
            lines_.pop_back();
        }
        line->DisconnectCall();
    }
}

L3AbstractLine& FakeManager::Adopt(std::unique_ptr<L3AbstractLine> line) {
    const std::lock_guard lock(mutex_);
    // The reference is to the line itself and not to its slot, so it holds when the vector grows.
    // It ends when ReleasePending destroys the line.
    return *lines_.emplace_back(std::move(line));
}

bool FakeManager::AddPassiveChannel(L3AbstractHandler& handler, std::unique_ptr<L3AbstractLine> line,
                                    ChannelLockHeld /*held*/) {
    L3AbstractLine* added = nullptr;
    bool free = false;
    {
        const std::lock_guard lock(mutex_);
        // The lines are counted before the new one is added: with freeChannels_ at 8 the eighth
        // line is accepted and the ninth is marked for refusal. A refused line is still kept and
        // initialized, and it is released like the others.
        free = static_cast<int>(lines_.size()) < freeChannels_;
        added = lines_.emplace_back(std::move(line)).get();
    }
    // The mark has to be set before the handler initializes the line below.
    added->SetReject(!free);
    handler.InitializePassiveConnection(*added, {}, *this);
    return free;
}

void FakeManager::RemoveChannel(L3AbstractLine& /*line*/, bool /*immediatelyRetry*/) {}

void FakeManager::StartDeallocateLine(L3AbstractLine& line) {
    const std::lock_guard lock(mutex_);
    // The line is just queued and lives on until ReleasePending runs.
    pending_.push_back(&line);
}

void FakeManager::LineTimeout(L3AbstractLine& line, TTimeoutError /*reason*/) {
    StartDeallocateLine(line);
}

std::size_t FakeManager::ReleasePending() {
    std::vector<L3AbstractLine*> pending;
    {
        // As the channel manager does: the listener starts a line inside the channel lock, so taking it orders
        // that start before the release.
        const std::lock_guard channels(ChannelProtect());
        const std::lock_guard lock(mutex_);
        // Swapping empties the queue in one step; lines that ask from here on wait for the next
        // call.
        pending.swap(pending_);
    }
    for (L3AbstractLine* line : pending) {
        handler_->ReleaseChannel(*line, TTimeoutError::NoTimeout);
        handler_->FinalizeConnection(*line);
        // This is declared outside the inner block, so the line is destroyed after mutex_ is
        // released.
        std::unique_ptr<L3AbstractLine> owned;
        {
            const std::lock_guard lock(mutex_);
            const auto found = std::ranges::find_if(lines_, [line](const auto& held) { return held.get() == line; });
            owned = std::move(*found);
            lines_.erase(found);
        }
    }
    // Lines that have not asked for release count too, so 0 means that none is left at all.
    return Lines();
}

std::size_t FakeManager::Lines() {
    const std::lock_guard lock(mutex_);
    return lines_.size();
}

SftpTest::SftpTest() {
    RegisterChannels(GetServices());
    TSFTPPartner::NewDatabase();
    Partners().RegisterPartnerDB<TSFTPPartner>();
}

SftpTestPartner SftpTest::AddPartner(std::string_view name, const std::function<void(TSFTPPartner&)>& change) {
    SftpTestPartner partner{{}, Root() / "In" / name, Root() / "Out" / name};
    ForceDirectories(partner.inDir);
    ForceDirectories(partner.outDir);
    TSFTPPartner table(DBMode::Write);
    table.GetNewSet();
    table.SetName(name);
    table.SetDirIncoming(partner.inDir.string());
    table.SetDirOutgoing(partner.outDir.string());
    table.SetEDISettings({.ediActive = false, .fileMask = "*"});
    // The change runs after the defaults, so it can override them, and before the save, which
    // stores the result.
    if (change)
        change(table);
    table.SaveCurrentSet();
    partner.keyCode = table.GetKeyCode();
    return partner;
}

/// The system hands out ports for "any port" binds and for outgoing connections from its ephemeral range (32768 and
/// up), to every test process alike. A port taken from there could be handed to another listener or connection in the
/// moment between our test and the server binding it, and the server would not start; below that range only ports that
/// a test names itself are bound, and each test process binds on its own address.
int FreePort() {
    static std::mt19937 random{std::random_device{}()};
    std::uniform_int_distribution<int> ports(10000, 32000);
    for (;;) {
        const int port = ports(random);
        try {
            // The listener is a temporary and closes as the function returns, so the port is free
            // again for the server that gets it.
            return TcpListener(port).Port();
        } catch (const ESocketError&) {
            // taken: try another
        }
    }
}

std::string OpenSshServer::User() {
    const passwd* user = getpwuid(geteuid());
    return user ? user->pw_name : "root";
}

OpenSshServer::OpenSshServer(const Path& folder, std::string_view authorizedKey, std::string_view banner)
    : folder_(folder) {
    ShellOutput("ssh-keygen -q -t ed25519 -N '' -f " + ShellQuote((folder / "host_key").string()));
    Spit(folder / "authorized_keys", std::string(authorizedKey) + "\n");
    port_ = FreePort();
    // StrictModes is off because sshd would otherwise refuse an authorized_keys file whose folder
    // others may write to. internal-sftp runs within sshd and needs no separate program.
    std::string config = Format("Port %d\nListenAddress %s\nHostKey %s\nAuthorizedKeysFile %s\nPidFile none\n"
                                "UsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                                "KbdInteractiveAuthentication no\nSubsystem sftp internal-sftp\nLogLevel VERBOSE\n",
                                port_, LoopbackAddress(), folder / "host_key", folder / "authorized_keys");
    if (!banner.empty()) {
        Spit(folder / "banner", banner);
        config += Format("Banner %s\n", folder / "banner");
    }
    Spit(folder / "sshd_config", config);
    // exec makes sshd the process that Terminate reaches. -D keeps it from going to the
    // background, and -e sends its log to standard error, which is redirected to the file that Log
    // reads.
    const std::string sshd = "exec /usr/sbin/sshd -D -e -f " + ShellQuote((folder / "sshd_config").string()) + " 2>" +
                             ShellQuote((folder / "sshd.log").string());
    // Run by root, the server wants its privilege separation folder in /run, which it gets in a mount of its own.
    const CommandLine command = geteuid() == 0
                                    ? CommandLine{"unshare", "--mount", "sh", "-c",
                                                  "mount -t tmpfs tmpfs /run && mkdir -m 755 /run/sshd && " + sshd}
                                    : CommandLine{"sh", "-c", sshd};
    process_ = std::make_unique<Process>(command);
    // The wait ends on a connection or on the end of sshd, so a bad configuration does not use up
    // the whole time limit. The check below tells the two apart.
    const bool up = WaitUntil([&] {
        try {
            ConnectTcp(LoopbackAddress(), port_, std::chrono::seconds(1));
            return true;
        } catch (const ESocketError&) {
            return !!process_->Wait(std::chrono::milliseconds(20));
        }
    });
    if (!up || process_->Wait(std::chrono::milliseconds(0)))
        throw std::runtime_error("sshd did not start: " +
                                 Shell("cat " + ShellQuote((folder / "sshd.log").string())).output);
}

OpenSshServer::~OpenSshServer() {
    process_->Terminate();
    process_->Wait(std::chrono::seconds(10));
}

std::string OpenSshServer::Log() const {
    return Slurp(folder_ / "sshd.log");
}

std::string OpenSshServer::HostKey() const {
    return Slurp(folder_ / "host_key.pub");
}

} // namespace qx5::test
