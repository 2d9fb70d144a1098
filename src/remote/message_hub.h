#pragma once

#include "common/backup/backup_item.h"
#include "common/events/odette_interface.h"
#include "common/oplog/gpid.h"
#include "common/settings/setting.h"
#include "platform/path.h"
#include "users/remote_user_db.h"
#include "users/remote_user_mailbox.h"

#include <memory>
#include <mutex>
#include <set>

namespace qx5 {

class TFileStreamEx;

/// Switches the client/server interface on, and with it the users' message boxes.
inline constexpr Setting<bool> kClientServerActive{"Odette|ExtCtrl|ClientServerTCPIP", false};
inline constexpr Setting<int> kClientServerPort{"Odette|ExtCtrl|ClientServerPort", 10000};
/// The web interface's switch, which needs the message boxes as well.
inline constexpr Setting<bool> kHttpInterfaceActive{"Odette|HTTP|Active", false};

/// The boxes live here, one "<user>.msg" per remote user.
inline constexpr std::string_view kMessageBoxFolder = "$DATA$\\cs2\\";

/// A face of the remote interfaces that hands lines and progress on to a user's live sessions. It is called with the
/// hub's lock held, so it must not call back into the hub, and it must not wait for a client.
class TCSMessageHandle {
public:
    virtual ~TCSMessageHandle() = default;

    virtual void EndProgress(const std::string& /*user*/, TGPID /*jobId*/) {}
    virtual void OdetteMessage(const std::string& user, const std::string& line) = 0;
    virtual void ProgressMessage(const std::string& /*user*/, const std::string& /*fileName*/, std::int64_t /*done*/,
                                 std::int64_t /*size*/) {}
};

/// The remote users' message boxes. Every protocol event of a transmission becomes a line in the box of each remote
/// user who may see its partner, and running transfers report their progress to the users who watch them.
///
/// Engine events arrive on the main thread; the remote interfaces call from their connection threads. Everything
/// takes one plain lock, `block_`, which the hooks are called under and which a backup of the boxes holds throughout.
class TCSMessages final : public IMessageHub {
public:
    using UserSource = std::function<TRemoteUserDB*()>;

    explicit TCSMessages(UserSource users = RemoteUserDB);
    ~TCSMessages() override;
    TCSMessages(const TCSMessages&) = delete;
    TCSMessages& operator=(const TCSMessages&) = delete;

    /// Creates the folder, listens for changed options and takes the switches' state. Main thread.
    void Start();
    bool Active() const;
    /// Activating while active reads the users' rights again. Main thread.
    void SetActive(bool value);

    void SetHook(TCSMessageHandle& handle);
    void ReleaseHook(TCSMessageHandle& handle);

    /// Oldest first; empty for an unknown user or a file that cannot be read.
    std::vector<std::string> MsgsOfUser(std::string_view user);
    /// Only while active.
    void ClearBox(std::string_view user);
    bool MsgAvailable(std::string_view user);
    /// Counts the user's live sessions; when the last one ends its watched jobs are forgotten.
    void ClientOnline(std::string_view user, bool isOnline);
    void ClientStartProgress(std::string_view user, TGPID jobId);
    void ClientStopProgress(std::string_view user, TGPID jobId);

    /// A line for the transmission whose engine event is being handled. Main thread.
    void WriteVrenMsg(std::string_view status, std::string_view error = {});
    void WriteVrenFileMsg(std::string_view status, std::string_view error, std::string_view virtualName);

    /// For the backup of the boxes: it closes every box and keeps all writers out until it ends.
    BackupHooks ForBackup();

    std::vector<std::string> MessageLines(const std::string& userId) override { return MsgsOfUser(userId); }
    void ClearMessages(const std::string& userId) override { ClearBox(userId); }

private:
    struct Client;
    struct Transmission;
    struct Watch {
        std::string user;
        TGPID jobId = 0;
        bool operator==(const Watch&) const = default;
    };

    void OnOptionsChanged();
    void RefreshRights(Client& client, TRemoteUserDB& users);
    /// Under the lock.
    void RefreshUsers();
    TRemoteUserDB* Users() const { return users_(); }
    Client* Find(std::string_view user);
    void CloseBox(Client& client);
    Path BoxOf(std::string_view user) const;
    void AppendLine(Client& client, const std::string& line);
    /// Made on the transmission's first line: who gets its lines. Under the lock.
    Transmission* TransmissionObject();
    TRegisterModule Handlers();
    void RememberFileError(int errorNumber);
    void EndProgress(TGPID jobId);
    void Progress(std::int64_t bytes);
    std::string ReceivingCanceledText(int errorNumber);

    const UserSource users_;
    Path folder_;

    mutable std::mutex block_;
    std::unique_lock<std::mutex> backupLock_; ///< held from the start of a backup to its end
    std::vector<std::unique_ptr<Client>> clients_;
    std::vector<TCSMessageHandle*> hooks_;
    std::vector<Watch> progress_;
    bool active_ = false;
    ModuleRegistration module_;
};

/// The one hub of the process. Null before `RegisterMessageHub`.
TCSMessages* FindClientServerMessages();
TCSMessages& ClientServerMessages();

/// Makes the hub and lends it to the users' mailboxes; it starts with the first remote interface that needs it.
void RegisterMessageHub(Services& services);

} // namespace qx5
