#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/partners/partners.h"
#include "foundation/dates.h"
#include "foundation/db/db_manager.h"
#include "foundation/text.h"
#include "jobs/list/job_list.h"
#include "partners/oftp_partner_base.h"
#include "platform/ansi_string.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "remote/cs_client.h"

namespace qx5 {
namespace {

/// The functions of the module. 112, 120 and 121 build ENGDAT messages and wait for the ENGDAT module: until it is
/// there they are not handled.
enum class CSFunction {
    FindUser = 0,
    PartnerChanges = 1,
    AddressList = 2,
    Messages = 3,
    Jobs = 4,
    Inbox = 5,
    UploadFolder = 6,
    ClearMessages = 7,
    BeginJob = 100,
    CreateJob = 101,
    CancelJob = 102,
    Upload = 103,
    DeleteJob = 104,
    DeleteUploads = 105,
    JobState = 106,
    OwnEngpart = 110,
    PartnerEngpart = 111,
    ReadIncoming = 201,
    DeleteIncoming = 202,
    RemoveInboxLine = 203,
    IncomingMissing = 204,
    StartProgress = 300,
    StopProgress = 301,
};

/// The longest relative path that 201, 202 and 204 take.
constexpr std::size_t kLongestRelativePath = 1000;

std::string Text(const WireMessage& message) {
    return ToUtf8(AsAnsi(message.text));
}

void SetText(WireMessage& message, std::string_view text) {
    message.text = std::string(AsBytes(ToAnsi(text)));
}

/// A relative path from a client that stays inside its folder: no root, no drive, no "..".
std::optional<Path> InsideFolder(const Path& folder, std::string_view relative) {
    if (relative.empty() || relative.front() == '\\' || relative.front() == '/' ||
        relative.find(':') != std::string_view::npos)
        return std::nullopt;
    Path path = folder;
    for (const std::string& element : SplitStrings(std::string(relative), "\\")) {
        for (const std::string& part : SplitStrings(element, "/")) {
            if (part.empty() || part == "." || part == "..")
                return std::nullopt;
            path /= part;
        }
    }
    return path;
}

Path Decoded(const std::string& stored) {
    return DirMan().Decode(stored);
}

} // namespace

bool CSServer2::DoFunction(RemoteCall& call) {
    WireMessage& message = call.message;
    switch (static_cast<CSFunction>(message.function)) {
    case CSFunction::FindUser: {
        // Tells only whether the caller's own name is known, so that nobody learns other users' ids.
        const std::scoped_lock lock(sect_);
        Client* client = ClientOf(Text(message));
        const bool own = client && client->user == call.connection.User();
        message.ClearParts();
        message.SetInteger(0, own ? ClientId(*client) : -1);
        if (own)
            message.SetInteger(1, client->rights.canDelete ? 1 : 0);
        message.SetInteger(2, 2);
        return true;
    }
    case CSFunction::PartnerChanges: {
        const std::scoped_lock lock(sect_);
        message.ClearParts();
        message.SetInteger(0, PartnerChanges());
        return true;
    }
    case CSFunction::AddressList: return AddressList(call);
    case CSFunction::Messages:
    case CSFunction::ClearMessages: {
        std::string user;
        {
            const std::scoped_lock lock(sect_);
            if (const Client* client = Caller(call))
                user = client->user;
        }
        if (user.empty())
            return false;
        message.ClearParts();
        if (message.function == static_cast<int>(CSFunction::ClearMessages)) {
            ClientServerMessages().ClearBox(user);
            return false;
        }
        SetText(message, JoinStrings(ClientServerMessages().MsgsOfUser(user), "\r\n"));
        return true;
    }
    case CSFunction::Jobs: {
        std::string user;
        {
            const std::scoped_lock lock(sect_);
            if (const Client* client = Caller(call))
                user = client->user;
        }
        if (user.empty() || !clientJobs_)
            return false;
        std::vector<std::string> lines;
        for (const TClientJob& job : clientJobs_->Jobs()) {
            if (job.vrenId == "CS-" + user)
                lines.push_back(std::to_string(job.jobId) + "~" + job.beschreib);
        }
        message.ClearParts();
        SetText(message, JoinStrings(lines, "\r\n"));
        return true;
    }
    case CSFunction::Inbox: return Inbox(call);
    case CSFunction::UploadFolder: return UploadFolderFiles(call);
    case CSFunction::BeginJob: return BeginJob(call);
    case CSFunction::CreateJob: return CreateJob(call);
    case CSFunction::CancelJob: {
        const std::scoped_lock lock(sect_);
        if (Client* client = Caller(call))
            client->upload = {};
        return false;
    }
    case CSFunction::Upload: return Upload(call);
    case CSFunction::DeleteJob: return DeleteOwnJob(call);
    case CSFunction::DeleteUploads: return DeleteUploads(call);
    case CSFunction::JobState: return JobState(call);
    case CSFunction::OwnEngpart: return OpenDownload(call, DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat"));
    case CSFunction::PartnerEngpart: {
        std::optional<TPartnerInfo> partner;
        {
            const std::scoped_lock lock(sect_);
            if (const Client* client = ClientOf(call.connection.User()))
                partner = VisiblePartner(*client, Text(message));
        }
        if (!partner)
            return false;
        return OpenDownload(call, DirMan().Decode("$DATA$\\Engpart\\" + partner->keyCode + ".dat"));
    }
    case CSFunction::ReadIncoming:
    case CSFunction::DeleteIncoming:
    case CSFunction::IncomingMissing: return IncomingFile(call, message.function);
    case CSFunction::RemoveInboxLine: {
        const std::scoped_lock lock(sect_);
        Client* client = Caller(call);
        if (!client)
            return false;
        std::vector<std::string> inbox = LoadInbox(*client);
        const std::string jobId = std::to_string(message.Integer(1));
        const auto found = std::ranges::find_if(inbox, [&](const std::string& line) {
            const std::vector<std::string> items = ParseCommaText(line, {.delimiter = '|', .strict = true});
            const std::vector<std::string> head =
                items.size() > 1 ? ParseCommaText(items[1]) : std::vector<std::string>();
            return head.size() > 2 && head[2] == jobId;
        });
        if (found != inbox.end()) {
            inbox.erase(found);
            SaveInbox(*client, inbox);
        }
        return false;
    }
    case CSFunction::StartProgress:
    case CSFunction::StopProgress:
        return Progress(call, message.function == static_cast<int>(CSFunction::StartProgress));
    }
    return false;
}

bool CSServer2::AddressList(RemoteCall& call) {
    std::vector<TPartnerInfo> partners;
    {
        const std::scoped_lock lock(sect_);
        const Client* client = Caller(call);
        if (!client)
            return false;
        partners = VisiblePartners(*client);
    }
    std::vector<std::string> lines;
    for (const TPartnerInfo& partner : partners)
        lines.push_back(partner.name + "~d" + partner.outDir);
    call.message.ClearParts();
    SetText(call.message, JoinStrings(lines, "\r\n"));
    return true;
}

std::int64_t CSServer2::PartnerChanges() {
    try {
        if (!partnerTable_)
            partnerTable_ = DBMan().GetHeadMaster(DirMan().Decode(std::string(kOFTPPartnerTable)));
        return partnerTable_->GetState().editCount;
    } catch (const std::exception&) {
        return 0; // no table yet, or one that cannot be read: there is nothing to reload
    }
}

std::vector<std::string> CSServer2::LoadInbox(Client& client) {
    const Path file = folder_ / SafeFileName(client.user + ".box");
    if (!FileExists(file))
        return {};
    std::vector<std::string> lines;
    for (const std::string& line : SplitLines(ReadFile(file))) {
        if (!line.empty())
            lines.push_back(ToUtf8(AsAnsi(line)));
    }
    return lines;
}

void CSServer2::SaveInbox(Client& client, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += std::string(AsBytes(ToAnsi(line))) + "\r\n";
    WriteFileDurably(folder_ / SafeFileName(client.user + ".box"), text);
}

void CSServer2::CheckInbox(Client& client) {
    std::vector<std::string> inbox = LoadInbox(client);
    const std::size_t before = inbox.size();
    std::erase_if(inbox, [&](const std::string& line) {
        const std::vector<std::string> items = ParseCommaText(line, {.delimiter = '|', .strict = true});
        if (items.size() < 3)
            return true;
        const std::optional<TPartnerInfo> partner = VisiblePartner(client, items[0]);
        if (!partner)
            return false; // a partner that is gone, or hidden now, keeps its lines
        const std::vector<std::string> head = ParseCommaText(items[1]);
        const bool engdat = !head.empty() && head[0] == "1";
        const std::vector<std::string> entry = ParseCommaText(items[2]);
        if (!engdat && entry.empty())
            return true; // a line without a file has nothing to read
        const std::optional<Path> file = InsideFolder(Decoded(partner->inDir), engdat ? items[2] + "002" : entry[0]);
        return !file || !FileExists(*file);
    });
    if (inbox.size() != before)
        SaveInbox(client, inbox);
}

bool CSServer2::Inbox(RemoteCall& call) {
    const std::scoped_lock lock(sect_);
    Client* client = Caller(call);
    if (!client)
        return false;
    if (call.message.Integer(1) != 0)
        CheckInbox(*client);
    const std::vector<std::string> inbox = LoadInbox(*client);
    call.message.ClearParts();
    SetText(call.message, JoinStrings(inbox, "\r\n"));
    return true;
}

bool CSServer2::UploadFolderFiles(RemoteCall& call) {
    Path temp;
    {
        const std::scoped_lock lock(sect_);
        const Client* client = Caller(call);
        const std::optional<TPartnerInfo> partner = client ? VisiblePartner(*client, Text(call.message)) : std::nullopt;
        if (!partner)
            return false;
        temp = Decoded(partner->outDir) / ("CS-" + client->user);
    }
    TFileList files;
    for (const FileInfo& file : ListFolder(temp))
        files.AddFile(temp / file.name);
    call.message.ClearParts();
    SetText(call.message, JoinStrings(files.AsCSVList(), "\r\n"));
    return true;
}

bool CSServer2::BeginJob(RemoteCall& call) {
    const std::scoped_lock lock(sect_);
    Client* client = Caller(call);
    if (!client)
        return false;
    client->upload = {};
    const std::optional<TPartnerInfo> partner = VisiblePartner(*client, Text(call.message));
    if (!partner)
        return false;
    client->upload = {.editJob = true,
                      .temp = Decoded(partner->outDir) / ("CS-" + client->user),
                      .partner = partner->name,
                      .keyCode = partner->keyCode};
    ForceDirectories(client->upload.temp);
    return false;
}

bool CSServer2::CreateJob(RemoteCall& call) {
    Client::Upload upload;
    std::string user;
    {
        const std::scoped_lock lock(sect_);
        Client* client = Caller(call);
        if (!client)
            return false;
        upload = std::exchange(client->upload, {});
        user = client->user;
        // Only an upload begun by 100, for a partner that the user may still see.
        const std::optional<TPartnerInfo> partner =
            upload.editJob ? VisiblePartner(*client, upload.partner) : std::nullopt;
        if (!partner || partner->keyCode != upload.keyCode)
            return false;
    }
    const auto operation = SysWatch().BeginOperation("CS2");
    const auto creation = SysWatch().BeginOperation("CREATEJOB");
    JobPtr job = TOdetJob::Create(upload.keyCode, nullptr, Now());
    job->vrenJobNr = "CS-" + user;
    TFileList& files = job->GetFileList();
    for (const FileInfo& file : ListFolder(upload.temp)) {
        if (!file.isFolder)
            files.AddFile(upload.temp / file.name);
    }
    if (files.Count() == 0)
        return false;
    files.MoveFilesTo(files.destPath, {TFileMoveToFlag::fmfKeepExtInfos, TFileMoveToFlag::fmfRemoveOnError});
    files.LoadExtInfos(ExtInfo::LoadOrCreate);
    JobList().InsertJob(std::move(job));
    return false;
}

bool CSServer2::Upload(RemoteCall& call) {
    Path target;
    {
        const std::scoped_lock lock(sect_);
        const Client* client = Caller(call);
        const std::string name = Text(call.message);
        if (!client || !call.upload || !IsSafeFileName(name))
            return false;
        if (client->upload.editJob)
            target = client->upload.temp / name;
    }
    call.message.ClearParts();
    if (target.empty()) {
        // Without an upload begun by 100 the file goes nowhere, and the client is told so.
        call.upload->Drain();
        call.message.SetInteger(0, 1);
        return true;
    }
    // The stream is written outside the lock, under a hidden name, and published whole or not at all.
    const Path hidden = HiddenTempName(target.parent_path());
    try {
        {
            TFileStreamEx file(hidden, FileMode::CreateNew);
            call.upload->CopyTo(file);
            file.Sync();
        }
        MoveFileReplacing(hidden, target);
        call.message.SetInteger(0, 0);
    } catch (const EWireError&) {
        DeleteFile(hidden);
        throw; // the client broke off: the connection ends
    } catch (const ESocketError&) {
        DeleteFile(hidden);
        throw;
    } catch (const std::exception&) {
        DeleteFile(hidden);
        call.message.SetInteger(0, 1);
    }
    return true;
}

bool CSServer2::DeleteUploads(RemoteCall& call) {
    const std::scoped_lock lock(sect_);
    const Client* client = Caller(call);
    if (!client || !client->upload.editJob)
        return false;
    for (const std::string& name : ParseCommaText(Text(call.message), {.strict = true})) {
        if (IsSafeFileName(name))
            DeleteFile(client->upload.temp / name);
    }
    return false;
}

std::optional<CSServer2::CallerView> CSServer2::ViewOfCaller(const RemoteCall& call) {
    const std::scoped_lock lock(sect_);
    const Client* client = Caller(call);
    if (!client)
        return std::nullopt;
    return CallerView{.user = client->user, .visible = VisiblePartners(*client)};
}

bool CSServer2::DeleteOwnJob(RemoteCall& call) {
    std::string user;
    {
        const std::scoped_lock lock(sect_);
        if (const Client* client = Caller(call))
            user = client->user;
    }
    if (user.empty() || !clientJobs_)
        return false;
    const TGPID id = call.message.Integer(1);
    for (const TClientJob& job : clientJobs_->Jobs()) {
        if (job.jobId == id && job.vrenId == "CS-" + user)
            JobList().DeleteJob(call.message.Integer(2) != 0 ? TJobDeleteFiles::doDelete : TJobDeleteFiles::dontDelete,
                                id);
    }
    return false;
}

bool CSServer2::JobState(RemoteCall& call) {
    const std::optional<CallerView> caller = ViewOfCaller(call);
    if (!caller)
        return false;
    const std::string& user = caller->user;
    const std::vector<TPartnerInfo>& visible = caller->visible;
    // Only for the user's own jobs and those of partners it may see; any other job does not exist for it.
    const TGPID id = call.message.Integer(1);
    const TOdetJobState state = MayFollow(user, visible, id) ? JobList().JobStatus(id) : TOdetJobState::jsDoesntExist;
    call.message.ClearParts();
    call.message.SetInteger(0, state == TOdetJobState::jsDoesntExist ? -1
                               : state == TOdetJobState::jsExecuting ? 1
                                                                     : 0);
    return true;
}

bool CSServer2::OpenDownload(RemoteCall& call, const Path& file) {
    call.message.ClearParts();
    try {
        auto stream = std::make_unique<TFileStreamEx>(file, FileMode::Read);
        call.downloadSize = stream->Size();
        call.download = std::move(stream);
    } catch (const std::exception&) {
        call.message.SetInteger(0, -1);
    }
    return true;
}

bool CSServer2::IncomingFile(RemoteCall& call, int function) {
    const std::string text = Text(call.message);
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos)
        return false;
    std::optional<Path> file;
    bool mayDelete = false;
    {
        const std::scoped_lock lock(sect_);
        const Client* client =
            function == static_cast<int>(CSFunction::DeleteIncoming) ? Caller(call) : ClientOf(call.connection.User());
        const std::optional<TPartnerInfo> partner =
            client ? VisiblePartner(*client, text.substr(0, bar)) : std::nullopt;
        if (!partner)
            return false;
        file = InsideFolder(Decoded(partner->inDir), std::string_view(text).substr(bar + 1, kLongestRelativePath));
        mayDelete = client->rights.canDelete;
    }
    if (!file)
        return false;
    switch (static_cast<CSFunction>(function)) {
    case CSFunction::ReadIncoming: return OpenDownload(call, *file);
    case CSFunction::DeleteIncoming:
        if (mayDelete)
            DeleteFile(*file);
        return false;
    default:
        call.message.ClearParts();
        call.message.SetInteger(0, FileExists(*file) ? 0 : 1);
        return true;
    }
}

bool CSServer2::Progress(RemoteCall& call, bool start) {
    const std::optional<CallerView> caller = ViewOfCaller(call);
    if (!caller)
        return false;
    const std::string& user = caller->user;
    const std::vector<TPartnerInfo>& visible = caller->visible;
    const TGPID id = call.message.Integer(1);
    if (!start) {
        ClientServerMessages().ClientStopProgress(user, id);
        return false;
    }
    // Progress is reported only of the user's own jobs and of those of partners it may see.
    if (!MayFollow(user, visible, id))
        return false;
    ClientServerMessages().ClientStartProgress(user, id);
    call.message.ClearParts();
    call.message.SetInteger(0, JobList().JobStatus(id) == TOdetJobState::jsExecuting ? 1 : 0);
    return true;
}

bool CSServer2::MayFollow(const std::string& user, const std::vector<TPartnerInfo>& visible, TGPID id) {
    if (clientJobs_) {
        for (const TClientJob& job : clientJobs_->Jobs()) {
            if (job.jobId == id && job.vrenId == "CS-" + user)
                return true;
        }
    }
    const std::string keyCode = JobList().JobPartnerKeyCode(id);
    return !keyCode.empty() &&
           std::ranges::any_of(visible, [&](const TPartnerInfo& partner) { return partner.keyCode == keyCode; });
}

} // namespace qx5
