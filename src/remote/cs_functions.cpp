/*
 * Dispatches a remote call by its function number to a method that reads its input from the call's
 * message and writes the answer into the same message. Input is therefore read before ClearParts
 * is called. The returned bool says whether there is an answer, so a refusal looks to the client
 * like a function that has none. Rights are checked under the callers' lock, and what later steps
 * need is copied out, so that slow file work can run after its release. An upload starts with 100,
 * takes files with 103, and is consumed by 101, 112 or 121.
 */
#include "remote/cs_functions.h"

#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "engdat/engpart/engpart_profile.h"
#include "foundation/text.h"
#include "jobs/list/job_list.h"
#include "partners/oftp_partner_base.h"
#include "partners/oftp_partner_read.h"
#include "platform/ansi_string.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "remote/message_hub.h"

namespace qx5 {
namespace {

/// The functions of the module.
enum class CSFunction {
    // These numbers are the protocol: Do casts the number in the message straight to this enum, so
    // changing one breaks the client programs that send it.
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
    EngpartJob = 112,
    EngdatSettings = 120,
    EngdatJob = 121,
    ReadIncoming = 201,
    DeleteIncoming = 202,
    RemoveInboxLine = 203,
    IncomingMissing = 204,
    StartProgress = 300,
    StopProgress = 301,
};

/// The longest relative path that 201, 202 and 204 take.
constexpr std::size_t kLongestRelativePath = 1000;

// The wire carries ANSI bytes while the program works in UTF-8, so names have to pass through here
// before they are compared with users, partners or files.
std::string Text(const WireMessage& message) {
    return ToUtf8(AsAnsi(message.text));
}

// The reverse of Text, for answers: UTF-8 goes back to the ANSI bytes that clients read.
void SetText(WireMessage& message, std::string_view text) {
    message.text = std::string(AsBytes(ToAnsi(text)));
}

// Resolves a stored folder text with placeholders such as $DATA$ into a real path.
Path Decoded(const std::string& stored) {
    return DirMan().Decode(stored);
}

} // namespace

// Holds no lock while it dispatches; a method takes the callers' lock itself, for as short a time
// as it needs.
bool CSFunctions::Do(RemoteCall& call) {
    WireMessage& message = call.message;
    // The enum's underlying type is int, so casting an unlisted number is well defined: it matches
    // no case and ends at the last return, without an answer.
    switch (static_cast<CSFunction>(message.function)) {
    case CSFunction::FindUser: return FindUser(call);
    case CSFunction::PartnerChanges: {
        // Stopping the server forgets the partner table under this same lock, so the table cannot
        // go away while its change counter is read.
        const auto lock = callers_.Lock();
        message.ClearParts();
        message.SetInteger(0, callers_.PartnerChanges());
        return true;
    }
    case CSFunction::AddressList: return AddressList(call);
    case CSFunction::Messages: return Messages(call, false);
    case CSFunction::ClearMessages: return Messages(call, true);
    case CSFunction::Jobs: return Jobs(call);
    case CSFunction::Inbox: return Inbox(call);
    case CSFunction::UploadFolder: return UploadFolderFiles(call);
    case CSFunction::BeginJob: return BeginJob(call);
    case CSFunction::CreateJob: return CreateJob(call);
    case CSFunction::CancelJob: {
        const auto lock = callers_.Lock();
        if (const CSClient* client = callers_.Caller(call))
            callers_.Uploads().Cancel(client->user);
        return false;
    }
    case CSFunction::Upload: return Upload(call);
    case CSFunction::DeleteJob: return DeleteOwnJob(call);
    case CSFunction::DeleteUploads: return DeleteUploads(call);
    case CSFunction::JobState: return JobState(call);
    case CSFunction::OwnEngpart: return OpenDownload(call, DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat"));
    case CSFunction::PartnerEngpart: return PartnerEngpart(call);
    case CSFunction::EngpartJob: return engdat_.EngpartJob(call);
    case CSFunction::EngdatSettings: return engdat_.EngdatSettings(call);
    case CSFunction::EngdatJob: return engdat_.EngdatJob(call);
    // The three share one check of partner and path, so the number is passed on and IncomingFile
    // branches on it after that check.
    case CSFunction::ReadIncoming:
    case CSFunction::DeleteIncoming:
    case CSFunction::IncomingMissing: return IncomingFile(call, message.function);
    case CSFunction::RemoveInboxLine: return RemoveInboxLine(call);
    case CSFunction::StartProgress:
    case CSFunction::StopProgress:
        return Progress(call, message.function == static_cast<int>(CSFunction::StartProgress));
    }
    return false;
}

// Integer 0 of the answer is the client's id, or -1 when the name is unknown or not the caller's
// own. Integer 1, the right to delete, is set for the caller's own name alone.
bool CSFunctions::FindUser(RemoteCall& call) {
    // Tells only whether the caller's own name is known, so that nobody learns other users' ids.
    const auto lock = callers_.Lock();
    // The lock is held to the end because this pointer into the client list is still used while
    // the answer is filled.
    const CSClient* client = callers_.Clients().Find(Text(call.message));
    const bool own = client && client->user == call.connection.User();
    call.message.ClearParts();
    call.message.SetInteger(0, own ? callers_.Clients().IdOf(*client) : -1);
    if (own)
        call.message.SetInteger(1, client->rights.canDelete ? 1 : 0);
    call.message.SetInteger(2, 2);
    return true;
}

// With `clear` set the box is emptied and nothing is answered. Otherwise the messages come back
// joined by line breaks, and an empty box still gives an answer, with an empty text.
bool CSFunctions::Messages(RemoteCall& call, bool clear) {
    const std::string user = callers_.CallerName(call);
    if (user.empty())
        return false;
    call.message.ClearParts();
    if (clear) {
        ClientServerMessages().ClearBox(user);
        return false;
    }
    SetText(call.message, JoinStrings(ClientServerMessages().MsgsOfUser(user), "\r\n"));
    return true;
}

// Jobs() is null while the server is stopped, since SetActive sets and clears it; the call then
// ends without an answer.
bool CSFunctions::Jobs(RemoteCall& call) {
    const std::string user = callers_.CallerName(call);
    if (user.empty() || !callers_.Jobs())
        return false;
    call.message.ClearParts();
    SetText(call.message, JoinStrings(callers_.Jobs()->ListOf(user), "\r\n"));
    return true;
}

// The client sends a partner's name, but the file name is built from the key code of the partner
// found, so the client's text never becomes part of the path.
bool CSFunctions::PartnerEngpart(RemoteCall& call) {
    const std::optional<TPartnerInfo> partner = callers_.VisiblePartner(call.connection.User(), Text(call.message));
    if (!partner)
        return false;
    return OpenDownload(call, DirMan().Decode("$DATA$\\Engpart\\" + partner->keyCode + ".dat"));
}

// Integer 1 holds the job id. The inboxes have a lock of their own, so the callers' lock is not
// held here.
bool CSFunctions::RemoveInboxLine(RemoteCall& call) {
    const std::string user = callers_.CallerName(call);
    if (!user.empty())
        callers_.Inboxes().RemoveJob(user, call.message.Integer(1));
    return false;
}

// Builds one line per visible partner from marked fields. A partner P1 with the folder C:\out and
// key code 7 gives "P1~dC:\out~f7" when its ENGPART options are active, or "P1~dC:\out~e3" when
// its ENGDAT version is '3' instead.
bool CSFunctions::AddressList(RemoteCall& call) {
    std::vector<TPartnerInfo> partners;
    {
        // The partners are copied under the lock, because the loop below reads an option file and
        // partner data for them and would otherwise hold up the other connections.
        const auto lock = callers_.Lock();
        const CSClient* client = callers_.Caller(call);
        if (!client)
            return false;
        partners = client->VisiblePartners();
    }
    std::vector<std::string> lines;
    for (const TPartnerInfo& partner : partners) {
        std::string line = partner.name + "~d" + partner.outDir;
        // What the client offers for the partner: ENGPART with its sheet, or ENGDAT of a version.
        TOFTPPartnerRead read;
        // ENGPART wins when both apply. The version is compared as a character: '0' adds no mark,
        // '1' and above add "~e".
        if (engpart::LoadEngpartOptions(Decoded("$DATA$\\Engpart\\" + partner.keyCode + ".opt")).Active)
            line += "~f" + partner.keyCode;
        else if (read.SetPartner(partner.keyCode) && read.GetFlagField(PartnerFlag::EngDatVersion) > '0')
            line += std::string("~e") + read.GetFlagField(PartnerFlag::EngDatVersion);
        lines.push_back(std::move(line));
    }
    call.message.ClearParts();
    SetText(call.message, JoinStrings(lines, "\r\n"));
    return true;
}

bool CSFunctions::Inbox(RemoteCall& call) {
    const std::optional<CSCallers::CallerView> caller = callers_.ViewOfCaller(call);
    if (!caller)
        return false;
    // A nonzero integer 1 asks for stale lines to be dropped first. It has to be read before
    // ClearParts, and the check has to run before the lines are fetched.
    if (call.message.Integer(1) != 0)
        callers_.Inboxes().Check(caller->user, caller->visible);
    call.message.ClearParts();
    SetText(call.message, JoinStrings(callers_.Inboxes().Lines(caller->user), "\r\n"));
    return true;
}

// Lists what lies in the folder that belongs to this user and partner. The folder is worked out
// from the two, so no upload needs to be open.
bool CSFunctions::UploadFolderFiles(RemoteCall& call) {
    Path temp;
    {
        const auto lock = callers_.Lock();
        const CSClient* client = callers_.Caller(call);
        // Without a client there is no partner either, so the one test below also covers the use
        // of client->user after it.
        const std::optional<TPartnerInfo> partner = client ? client->VisiblePartner(Text(call.message)) : std::nullopt;
        if (!partner)
            return false;
        temp = CSUploads::FolderFor(client->user, *partner);
    }
    TFileList files;
    for (const FileInfo& file : ListFolder(temp))
        files.AddFile(temp / file.name);
    call.message.ClearParts();
    SetText(call.message, JoinStrings(files.AsCSVList(), "\r\n"));
    return true;
}

// Ends the caller's earlier upload before it looks for the partner. If the partner is not visible,
// no new upload begins, and since this call has no answer, the client learns of it from the 1 that
// a following 103 returns.
bool CSFunctions::BeginJob(RemoteCall& call) {
    const auto lock = callers_.Lock();
    const CSClient* client = callers_.Caller(call);
    if (!client)
        return false;
    callers_.Uploads().Cancel(client->user);
    if (const std::optional<TPartnerInfo> partner = client->VisiblePartner(Text(call.message)))
        callers_.Uploads().Begin(client->user, *partner);
    return false;
}

// Turns the caller's open upload into a job. The upload and the user name are copied out under the
// lock, and the job is made after its release.
bool CSFunctions::CreateJob(RemoteCall& call) {
    std::optional<CSUploads::Upload> upload;
    std::string user;
    {
        const auto lock = callers_.Lock();
        const CSClient* client = callers_.Caller(call);
        if (!client)
            return false;
        user = client->user;
        // Take comes before the partner check, so an upload that fails the check is used up as
        // well and the client has to begin again with 100.
        upload = callers_.Uploads().Take(user);
        // Only an upload begun by 100, for a partner that the user may still see.
        const std::optional<TPartnerInfo> partner = upload ? client->VisiblePartner(upload->partner) : std::nullopt;
        // The key codes are compared because a name alone can have passed to another partner since
        // 100; such an upload must not go to the new holder of the name.
        if (!partner || partner->keyCode != upload->keyCode)
            return false;
    }
    CSUploads::CreateJob(user, *upload);
    return false;
}

// Stores one file in the folder of the open upload. Integer 0 of the answer is 0 when the file was
// received and 1 when it was not.
bool CSFunctions::Upload(RemoteCall& call) {
    Path target;
    {
        const auto lock = callers_.Lock();
        const CSClient* client = callers_.Caller(call);
        const std::string name = Text(call.message);
        // The name is joined to the upload folder below, so it must pass this check first. A bad
        // name, an unknown caller or a call without data gets no answer at all, unlike a failed
        // transfer, which answers 1.
        if (!client || !call.upload || !IsSafeFileName(name))
            return false;
        if (const std::optional<Path> folder = callers_.Uploads().FolderOf(client->user))
            target = *folder / name;
    }
    call.message.ClearParts();
    if (target.empty()) {
        // Without an upload begun by 100 the file goes nowhere, and the client is told so.
        call.upload->Drain();
        call.message.SetInteger(0, 1);
        return true;
    }
    // Outside the lock.
    call.message.SetInteger(0, CSUploads::Receive(*call.upload, target) ? 0 : 1);
    return true;
}

// Takes a comma-separated list of names and deletes them from the open upload's folder. A name
// that fails the check is skipped and the rest are still handled; the upload itself stays open.
bool CSFunctions::DeleteUploads(RemoteCall& call) {
    const std::string user = callers_.CallerName(call);
    const std::optional<Path> folder = user.empty() ? std::nullopt : callers_.Uploads().FolderOf(user);
    if (!folder)
        return false;
    for (const std::string& name : ParseCommaText(Text(call.message), {.strict = true})) {
        if (IsSafeFileName(name))
            DeleteFile(*folder / name);
    }
    return false;
}

bool CSFunctions::DeleteOwnJob(RemoteCall& call) {
    const std::string user = callers_.CallerName(call);
    if (user.empty() || !callers_.Jobs())
        return false;
    // Integer 1 is the job id, and a nonzero integer 2 has the job's files deleted with it.
    callers_.Jobs()->DeleteOwn(user, call.message.Integer(1),
                               call.message.Integer(2) != 0 ? TJobDeleteFiles::doDelete : TJobDeleteFiles::dontDelete);
    return false;
}

// Answers 1 for a running job, -1 for one that does not exist or that the user may not follow, and
// 0 for any other state.
bool CSFunctions::JobState(RemoteCall& call) {
    const std::optional<CSCallers::CallerView> caller = callers_.ViewOfCaller(call);
    if (!caller)
        return false;
    // Only for the user's own jobs and those of partners it may see; any other job does not exist for it.
    const TGPID id = call.message.Integer(1);
    const TOdetJobState state = callers_.Jobs() && callers_.Jobs()->MayFollow(caller->user, caller->visible, id)
                                    ? JobList().JobStatus(id)
                                    : TOdetJobState::jsDoesntExist;
    call.message.ClearParts();
    call.message.SetInteger(0, state == TOdetJobState::jsDoesntExist ? -1
                               : state == TOdetJobState::jsExecuting ? 1
                                                                     : 0);
    return true;
}

// Hands the open file to the call as its download. Failure is an answer too: integer 0 is then -1,
// whereas on success no integer is set.
bool CSFunctions::OpenDownload(RemoteCall& call, const Path& file) {
    call.message.ClearParts();
    try {
        auto stream = std::make_unique<TFileStreamEx>(file, FileMode::Read);
        // The size is taken before the stream is moved into the call. If opening or measuring
        // throws, `download` stays unset.
        call.downloadSize = stream->Size();
        call.download = std::move(stream);
    } catch (const std::exception&) {
        call.message.SetInteger(0, -1);
    }
    return true;
}

// The text is "<partner>|<relative path>", split at the first bar: "P1|sub\a.txt" gives the
// partner P1 and the path sub\a.txt below that partner's incoming folder. Without a bar there is
// no answer.
bool CSFunctions::IncomingFile(RemoteCall& call, int function) {
    const std::string text = Text(call.message);
    const std::size_t bar = text.find('|');
    if (bar == std::string::npos)
        return false;
    std::optional<Path> file;
    bool mayDelete = false;
    {
        const auto lock = callers_.Lock();
        const CSClient* client = function == static_cast<int>(CSFunction::DeleteIncoming)
                                     ? callers_.Caller(call)
                                     : callers_.Clients().Find(call.connection.User());
        const std::optional<TPartnerInfo> partner = client ? client->VisiblePartner(text.substr(0, bar)) : std::nullopt;
        if (!partner)
            return false;
        // The client's path must go through InsideFolder, which ties it to the partner's folder;
        // when it gives no path, the call ends below without an answer.
        file = InsideFolder(Decoded(partner->inDir), std::string_view(text).substr(bar + 1, kLongestRelativePath));
        // Copied here because `client` may not be used once the lock is released.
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
    // What remains is 204, which answers 0 when the file is there and 1 when it is missing.
    default:
        call.message.ClearParts();
        call.message.SetInteger(0, FileExists(*file) ? 0 : 1);
        return true;
    }
}

// Starts or stops progress events for the job in integer 1. Stopping skips the check of the job,
// so a client can still stop after the partner has been hidden from it.
bool CSFunctions::Progress(RemoteCall& call, bool start) {
    const std::optional<CSCallers::CallerView> caller = callers_.ViewOfCaller(call);
    if (!caller)
        return false;
    const TGPID id = call.message.Integer(1);
    if (!start) {
        ClientServerMessages().ClientStopProgress(caller->user, id);
        return false;
    }
    // Progress is reported only of the user's own jobs and of those of partners it may see.
    if (!callers_.Jobs() || !callers_.Jobs()->MayFollow(caller->user, caller->visible, id))
        return false;
    // Started before the state is read, so that a job ending in between is not reported as running
    // without its progress being followed.
    ClientServerMessages().ClientStartProgress(caller->user, id);
    call.message.ClearParts();
    call.message.SetInteger(0, JobList().JobStatus(id) == TOdetJobState::jsExecuting ? 1 : 0);
    return true;
}

} // namespace qx5
