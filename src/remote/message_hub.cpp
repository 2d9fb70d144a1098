/*
 * Appends a line for each status message of a transmission to the box files of the users
 * concerned, and passes lines and progress on to the hooks. The first call for a transmission
 * fixes its receivers in a `Transmission` that the engine keeps, and later calls reuse it.
 * Clients, watches, hooks and the active flag share `block_`, which stays locked while hooks run.
 * Option changes lead to `SetActive`, which loads or drops the clients and registers the matching
 * engine module.
 */
#include "remote/message_hub.h"

#include "common/backup/backup_manager.h"
#include "common/errors/oftp_errors.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "platform/ansi_string.h"
#include "platform/error.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "remote/wire.h"

#include <algorithm>

namespace qx5 {

/// What the hub keeps for one transmission.
struct TCSMessages::Transmission {
    std::vector<std::string> notified; ///< the users who get its lines
    std::optional<int> fileError;      ///< an `errno` of a file that could not be written
};

/// One remote user and its box.
struct TCSMessages::Client {
    // Empty once the user is gone: the entry stays in the list, and loops over it must skip it.
    std::string id;
    bool limited = false;
    std::set<std::string> limitedPartners; ///< the key codes that a limited user may see
    bool allMessages = false;
    std::unique_ptr<TFileStreamEx> box; ///< open for appending between messages
    // The last line that reached the box; a line that could not be written does not count.
    std::optional<std::string> lastMessage;
    // Counts open sessions, not a yes or no, since a user may be connected more than once.
    int online = 0;
};

namespace {

/// The user named by a remote job id such as "CS-ann" or "HTTP-ann"; empty for other jobs.
std::string JobOwner(std::string_view remoteJobId) {
    // Both interfaces lead to the same user: "CS-ann" and "HTTP-ann" give "ann". A bare "CS-"
    // gives the empty name, which matches no client.
    for (const std::string_view prefix : {"CS-", "HTTP-"}) {
        if (remoteJobId.starts_with(prefix))
            return std::string(remoteJobId.substr(prefix.size()));
    }
    return {};
}

} // namespace

TCSMessages::TCSMessages(UserSource users) : users_(std::move(users)) {}

TCSMessages::~TCSMessages() {
    // The module's callbacks capture `this`, so they are released before the members go.
    module_.ReleaseModule();
}

void TCSMessages::Start() {
    if (!folder_.empty())
        return;
    // A set folder also marks the hub as started. It must be set before `OnOptionsChanged`, whose
    // `SetActive` would otherwise call `Start` again without end.
    folder_ = DirMan().Decode(std::string(kMessageBoxFolder));
    ForceDirectories(folder_);
    Settings().DefSetting(kClientServerActive);
    Settings().DefSetting(kHttpInterfaceActive);
    Backup().RegisterDirectory(std::string(kMessageBoxFolder), "*.msg", TBackupType::btAll, false, ForBackup());
    OnOptionsChanged();
}

bool TCSMessages::Active() const {
    const std::scoped_lock lock(block_);
    return active_;
}

void TCSMessages::OnOptionsChanged() {
    SetActive(Settings().Get(kClientServerActive) || Settings().Get(kHttpInterfaceActive));
}

void TCSMessages::SetActive(bool value) {
    if (folder_.empty()) {
        Start(); // which comes back here
        // The nested call has applied the settings. Only when they differ from the value asked for
        // does this call go on and override them.
        if (Active() == value)
            return;
    }
    bool wasActive = false;
    {
        const std::scoped_lock lock(block_);
        wasActive = active_;
        active_ = value;
        if (value) {
            // This also runs when the hub was on already, so switching on again reads the users
            // and their rights anew.
            RefreshUsers();
        } else {
            // Dropping the clients closes their open boxes; the files stay on disk.
            clients_.clear();
            progress_.clear();
        }
    }
    // On the first call there is no module yet, so one is registered even if the state did not
    // change. Without it, a hub that starts switched off would never hear of an option that
    // switches it on.
    if (value == wasActive && module_.Id() != kNoModule)
        return;
    TRegisterModule module = value ? Handlers() : TRegisterModule{.name = "Messagebox CS"};
    module.OnOptionsChange = [this] { OnOptionsChanged(); };
    module_ = OdetteInterface().RegisterModule(std::move(module));
}

// Call with `block_` held. Known users keep their entry, and with it the session count and the
// open box; only their rights are read again.
void TCSMessages::RefreshUsers() {
    TRemoteUserDB* users = Users();
    // Without a user database the list is empty. Then each client counts as gone and neither loop
    // reaches a line that dereferences `users`.
    const std::vector<std::string> names = users ? users->Users() : std::vector<std::string>();
    for (const std::unique_ptr<Client>& client : clients_) {
        if (client->id.empty())
            continue;
        if (std::ranges::find(names, client->id) == names.end()) {
            // A user who is gone keeps no box and no sessions.
            CloseBox(*client);
            if (client->online > 0)
                DeleteFile(BoxOf(client->id));
            std::erase_if(progress_, [&](const Watch& watch) { return watch.user == client->id; });
            // The entry is blanked, not erased, because the loop is still running over the list.
            // If the name returns later, it gets a fresh entry.
            client->id.clear();
            client->online = 0;
        } else {
            RefreshRights(*client, *users);
        }
    }
    for (const std::string& name : names) {
        if (name.empty() || Find(name))
            continue;
        auto client = std::make_unique<Client>();
        client->id = name;
        RefreshRights(*client, *users);
        clients_.push_back(std::move(client));
    }
}

void TCSMessages::RefreshRights(Client& client, TRemoteUserDB& users) {
    const std::optional<TRemoteUser> user = users.GetUser(client.id);
    // Rights are rebuilt from nothing, so a user whose record cannot be found ends up with none.
    client.allMessages = client.limited = false;
    client.limitedPartners.clear();
    if (!user)
        return;
    const std::vector<std::string> groups = user->Groups();
    for (const std::string& gid : groups) {
        if (const std::optional<TRemoteUserGroup> group = users.GetGroup(gid)) {
            // Rights add up over the groups, and so do limits: one group with `AllMessages` and
            // another with `LimitedPartners` give all messages, but only of the partners of the
            // user's groups.
            client.allMessages = client.allMessages || group->Has(GroupRight::AllMessages);
            client.limited = client.limited || group->Has(GroupRight::LimitedPartners);
        }
    }
    if (client.limited) {
        for (const TPartnerInfo& partner : Partners().GetPartners({.userGroups = groups}))
            client.limitedPartners.insert(partner.keyCode);
    }
}

TCSMessages::Client* TCSMessages::Find(std::string_view user) {
    // Blanked entries have an empty id, so an empty name must not be searched for.
    if (user.empty())
        return nullptr;
    const auto found = std::ranges::find_if(clients_, [&](const auto& client) { return client->id == user; });
    return found == clients_.end() ? nullptr : found->get();
}

Path TCSMessages::BoxOf(std::string_view user) const {
    // Reading, appending, clearing and deleting all take the path from here, so they agree on the
    // file even when the name has to be altered to suit the file system.
    return folder_ / SafeFileName(std::string(user) + ".msg");
}

void TCSMessages::CloseBox(Client& client) {
    client.box.reset();
}

void TCSMessages::SetHook(TCSMessageHandle& handle) {
    const std::scoped_lock lock(block_);
    // A hook that is set twice is still told once. The hub keeps the bare pointer, so a hook must
    // be released before it is destroyed.
    if (std::ranges::find(hooks_, &handle) == hooks_.end())
        hooks_.push_back(&handle);
}

void TCSMessages::ReleaseHook(TCSMessageHandle& handle) {
    const std::scoped_lock lock(block_);
    std::erase(hooks_, &handle);
}

std::vector<std::string> TCSMessages::MsgsOfUser(std::string_view user) {
    const std::scoped_lock lock(block_);
    Client* client = Find(user);
    if (!client)
        return {};
    // The append stream is closed before the file is read from disk.
    CloseBox(*client); // the next line opens it again
    try {
        const Path box = BoxOf(client->id);
        if (!FileExists(box))
            return {};
        std::vector<std::string> lines;
        for (const std::string& line : SplitLines(ReadFile(box)))
            lines.push_back(ToUtf8(AsAnsi(line)));
        return lines;
    } catch (const std::exception&) {
        return {};
    }
}

void TCSMessages::ClearBox(std::string_view user) {
    const std::scoped_lock lock(block_);
    // While the hub is off, nothing is deleted.
    Client* client = active_ ? Find(user) : nullptr;
    if (!client)
        return;
    CloseBox(*client);
    DeleteFile(BoxOf(client->id));
    client->lastMessage.reset();
}

bool TCSMessages::MsgAvailable(std::string_view user) {
    const std::scoped_lock lock(block_);
    const Client* client = Find(user);
    // The file is looked up last, and only if neither an open box nor a remembered line answers
    // the question.
    return client && (client->box || client->lastMessage || FileExists(BoxOf(client->id)));
}

void TCSMessages::ClientOnline(std::string_view user, bool isOnline) {
    const std::scoped_lock lock(block_);
    Client* client = Find(user);
    if (!client)
        return;
    // With two sessions open, closing one goes from 2 to 1 and the watches stay; closing the other
    // reaches 0 and drops them. A surplus sign-off stays at 0.
    client->online = std::max(0, client->online + (isOnline ? 1 : -1));
    if (client->online == 0)
        std::erase_if(progress_, [&](const Watch& watch) { return watch.user == client->id; });
}

void TCSMessages::ClientStartProgress(std::string_view user, TGPID jobId) {
    const std::scoped_lock lock(block_);
    const Watch watch{std::string(user), jobId};
    // A second watch on the same job would make `Progress` tell the user everything twice.
    if (std::ranges::find(progress_, watch) == progress_.end())
        progress_.push_back(watch);
}

void TCSMessages::ClientStopProgress(std::string_view user, TGPID jobId) {
    const std::scoped_lock lock(block_);
    std::erase(progress_, Watch{std::string(user), jobId});
}

void TCSMessages::WriteVrenMsg(std::string_view status, std::string_view error) {
    WriteVrenFileMsg(status, error, {});
}

// Call with `block_` held, since it refreshes and reads the clients. Users are read again once per
// transmission, so changed rights count from the next one on.
TCSMessages::Transmission* TCSMessages::TransmissionObject() {
    TOdetteInterface& engine = OdetteInterface();
    if (auto* object = engine.GetUserObject<Transmission>())
        return object;
    RefreshUsers();
    Transmission fresh;
    const std::string& keyCode = engine.GetKeyCode();
    const std::string owner = JobOwner(engine.GetRemoteJobID());
    for (const std::unique_ptr<Client>& client : clients_) {
        const bool maySee = !client->limited || client->limitedPartners.contains(keyCode);
        // The job's owner is told even without `AllMessages` and even if limited to other
        // partners. For example, job "CS-ann" always notifies "ann" if she is a known user.
        if (!client->id.empty() && ((client->allMessages && maySee) || client->id == owner))
            fresh.notified.push_back(client->id);
    }
    engine.SetUserObject(std::move(fresh));
    return engine.GetUserObject<Transmission>();
}

void TCSMessages::WriteVrenFileMsg(std::string_view status, std::string_view error, std::string_view virtualName) {
    const std::scoped_lock lock(block_);
    if (!active_)
        return;
    TOdetteInterface& engine = OdetteInterface();
    const Transmission* object = TransmissionObject();
    // The order of the fields is what readers of a box line rely on: time, partner, job id,
    // virtual name, status, error. `ToCommaText` joins them into one line.
    const std::vector<std::string> items{DateTimeToStrFmt(kWireDate, engine.InterfaceNow()),
                                         engine.GetPartnerBez(),
                                         std::to_string(engine.GetJobID()),
                                         std::string(virtualName),
                                         std::string(status),
                                         std::string(error)};
    const std::string line = ToCommaText(items);
    for (const std::string& user : object->notified) {
        if (Client* client = Find(user))
            AppendLine(*client, line);
    }
}

void TCSMessages::AppendLine(Client& client, const std::string& line) {
    try {
        // The box is opened at the first line and stays open for the next ones, until it is read,
        // cleared or backed up.
        if (!client.box)
            client.box = std::make_unique<TFileStreamEx>(BoxOf(client.id), FileMode::Append);
        client.box->WriteLn(AsBytes(ToAnsi(line)));
    } catch (const std::exception&) {
        client.box.reset(); // no error reaches the engine; the next line tries again
        return;
    }
    // Reached only after the line was written, so hooks never announce a line that is missing from
    // the box. They get the text as it came, not the ANSI form.
    client.lastMessage = line;
    if (client.online > 0) {
        for (TCSMessageHandle* hook : hooks_)
            hook->OdetteMessage(client.id, line);
    }
}

void TCSMessages::Progress(std::int64_t bytes) {
    const std::scoped_lock lock(block_);
    if (!active_ || progress_.empty())
        return;
    TOdetteInterface& engine = OdetteInterface();
    const TGPID jobId = engine.GetJobID();
    if (jobId == 0)
        return; // a transmission without a job is nobody's to watch
    // Hooks run inside this loop with the lock held, so they must not start or stop a watch from
    // here.
    for (const Watch& watch : progress_) {
        if (watch.jobId != jobId)
            continue;
        for (TCSMessageHandle* hook : hooks_)
            hook->ProgressMessage(watch.user, engine.GetCurrentFile(), bytes, engine.GetCurrentSize());
    }
}

void TCSMessages::EndProgress(TGPID jobId) {
    const std::scoped_lock lock(block_);
    // The watches themselves stay; they go when the client stops them or its last session ends.
    for (const Watch& watch : progress_) {
        if (watch.jobId != jobId)
            continue;
        for (TCSMessageHandle* hook : hooks_)
            hook->EndProgress(watch.user, jobId);
    }
}

BackupHooks TCSMessages::ForBackup() {
    return {.OnStartBackup =
                [this] {
                    // The lock outlives this function: it moves into `backupLock_` and is held
                    // until `OnEndBackup`, so no line is appended while the boxes are copied.
                    // Other callers of the hub wait that long. As a standard mutex must be
                    // unlocked by the thread that locked it, both hooks have to run on the same
                    // thread.
                    std::unique_lock lock(block_);
                    for (const std::unique_ptr<Client>& client : clients_)
                        CloseBox(*client);
                    backupLock_ = std::move(lock);
                },
            .OnEndBackup =
                [this] {
                    // An end without a start before it does nothing.
                    if (backupLock_.owns_lock())
                        backupLock_.unlock();
                }};
}

void TCSMessages::RememberFileError(int errorNumber) {
    const std::scoped_lock lock(block_);
    // The error is kept with the transmission, so it cannot show up in the text of another one.
    if (active_)
        TransmissionObject()->fileError = errorNumber;
}

std::string TCSMessages::ReceivingCanceledText(int errorNumber) {
    const std::scoped_lock lock(block_);
    if (active_) {
        Transmission* object = TransmissionObject();
        // The remembered error is taken out, so it is used once: after `RememberFileError(28)` the
        // next call answers with the system's text for 28, and the one after that with the text
        // for its own `errorNumber`.
        if (const std::optional<int> fileError = std::exchange(object->fileError, std::nullopt))
            return SysErrorMessage(*fileError);
    }
    return FileError(errorNumber);
}

} // namespace qx5
