/*
 * Leads a session through sending files: PSelect stores the partner, TempDirectory collects files
 * in the session's upload folder, and SimpleJob makes a plain job of them unless the partner
 * belongs to the ENGPART or ENGDAT module. The handlers call one another to move forward and back,
 * and first remove "action", so that the next one shows its page instead of acting on it. The
 * partner is kept twice, as "pselect" in the module's area and as a session parameter. "created"
 * holds the file count of the last job.
 */
#include "web/modules/mod_odette.h"

#include "common/oplog/sys_watch.h"
#include "jobs/files/file_list.h"
#include "jobs/list/job_list.h"
#include "jobs/list/odet_job.h"
#include "platform/file_names.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "web/module_controller.h"
#include "web/modules/web_user.h"
#include "web/page_language.h"
#include "web/session_folders.h"

namespace qx5 {
namespace {

using enum THandlerType;
using enum TParameterContentType;

} // namespace

// Returns the number and its unit separately. 1536 bytes give "1.50" and "KB", in German "1,50".
// The comparison is strict, so exactly 1024 bytes stay "1,024" and "B".
std::pair<std::string, std::string> SizeForDisplay(std::int64_t bytes, std::string_view language) {
    double size = static_cast<double>(bytes);
    std::string unit = "B";
    // The largest limit comes first and the first hit ends the loop; in another order a gigabyte
    // would be shown in a smaller unit.
    for (const auto& [limit, name] : {std::pair{1073741824.0, "GB"}, {1048576.0, "MB"}, {1024.0, "KB"}}) {
        if (size > limit) {
            size /= limit;
            unit = name;
            break;
        }
    }
    const bool german = language == "de";
    // Bytes are whole: "150 B", not "150.00 B".
    const std::string plain = unit == "B" ? std::to_string(bytes) : Format("%.2f", size);
    // Without a point find gives npos, which min turns into the length, so that all digits count
    // as the whole part.
    const std::size_t point = std::min(plain.find('.'), plain.size());
    std::string whole = plain.substr(0, point);
    // Works from the right, so an insertion does not shift the places still to come: "1234567"
    // becomes "1234,567" and then "1,234,567". The index is signed because it has to fall to zero
    // or below to end the loop.
    for (int at = static_cast<int>(whole.size()) - 3; at > 0; at -= 3)
        whole.insert(static_cast<std::size_t>(at), german ? "." : ",");
    if (point == plain.size())
        return {whole, unit};
    return {whole + (german ? "," : ".") + plain.substr(point + 1), unit};
}

TMOD_Odette::TMOD_Odette(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    AddAction({"/pselect"}, htTEMPLATE, [this](TRequestResponse& rr) { return PSelect(rr); })
        .AddParameter("action", pd_ALPHA, 0)
        .AddParameter("pid", pd_ALPHANUM, 12);
    // Only the first upload of a request counts: the filter lets no other through.
    AddAction({"/tempdir"}, htTEMPLATE, [this](TRequestResponse& rr) { return TempDirectory(rr); })
        .AddParameter("file", pd_ALL, 0)
        .AddParameter("action", pd_ALPHA, 20)
        .AddParameter("upload_0", pd_ALL, 0)
        .AddParameter("pid", pd_ALPHANUM, 12);
    AddAction({"/simplejob"}, htTEMPLATE, [this](TRequestResponse& rr) { return SimpleJob(rr); })
        .AddParameter("action", pd_ALPHA, 0)
        .AddParameter("pid", pd_ALPHANUM, 12);
}

ActionResult TMOD_Odette::MenuXML(TRequestResponse& rr) {
    // Only a session with an ID that is not a guest's gets the menu entry.
    if (!Sessions().GetSessionID().empty() && !Sessions().isGuestSession())
        AddMenuEntry(rr, "odetjobcreate", GetResourceString("menu", rr), rr.host + "/Odette/pselect", "50");
    return {};
}

Path TMOD_Odette::UploadFolder() const {
    return SessionFolder(Context().tempRoot, Sessions().GetSessionID());
}

std::string TMOD_Odette::SelectedPartner() {
    return Sessions().getModuleSession(ModuleID())->lock()->getVar("pselect");
}

// With "next" and a partner it stores the choice and goes straight on to the file page. "next"
// without a partner shows the selection again, and other actions give an empty result.
ActionResult TMOD_Odette::PSelect(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("PSELECT");
    const WebUser user = SessionWebUser(Sessions());
    std::string action = rr.Param("action");
    const std::string keyCode = rr.Param("pid");
    if (action == "next" && !keyCode.empty()) {
        RequireToken(rr);
        const std::unique_ptr<TPartnerDB> partner = user.Partner(keyCode);
        {
            // The block releases the area before TempDirectory runs, which locks it again on some
            // of its ways.
            auto area = Sessions().getModuleSession(ModuleID())->lock();
            area->setVar("pselect", keyCode);
            area->setVar("currentpartner", partner->GetName());
            // A new choice starts a new job. With the old count left, creating from an empty
            // folder would report the former job instead of asking for a file.
            area->setVar("created", "");
        }
        // TempDirectory sends the user back to the selection while this parameter is empty, so it
        // is set before the call.
        Sessions().SetSessionParameter("pselect", keyCode);
        rr.Params().Remove("action");
        return TempDirectory(rr);
    }
    if (action == "next")
        action.clear();
    return action.empty() ? GetTemplateStream("pselect.xsl") : ActionResult{};
}

// Upload and delete do their work and then fall through to the same page with a fresh list; "back"
// leads to the selection and "next" to the job.
ActionResult TMOD_Odette::TempDirectory(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("TEMPDIR");
    const WebUser user = SessionWebUser(Sessions());
    std::string action = rr.Param("action");
    if (!action.empty())
        RequireToken(rr);
    // Without a partner each action becomes "back", before an upload or a deletion can run. A page
    // made for another partner loses its action and is shown anew, except that "back" still works.
    if (Sessions().GetSessionParameter("pselect").empty())
        action = "back";
    else if (action != "back" && !action.empty() && !PageFitsChosenPartner(Sessions(), rr))
        action.clear();
    if (action == "upload") {
        DateiUpload(rr);
        action.clear();
    } else if (action == "delete") {
        DateiLoeschen(rr);
        action.clear();
    }
    if (action.empty()) {
        TempDirXML(rr);
        return GetTemplateStream("tempdir.xsl");
    }
    if (action == "back") {
        rr.Params().Remove("action");
        return PSelect(rr);
    }
    if (action != "next")
        return {};
    const std::string keyCode = SelectedPartner();
    // Tested again because the check above reads the session parameter, while this key comes from
    // the module's area.
    if (keyCode.empty())
        throw EMissingParameter("pid");
    const std::unique_ptr<TPartnerDB> partner = user.Partner(keyCode);
    // Must go before the calls below. With "next" still set, the call for an empty folder would
    // enter this branch again and again, and SimpleJob would take "next" as its own action.
    rr.Params().Remove("action");
    if (!DirContainsFiles(UploadFolder())) {
        rr.AddAlert(TAlertType::atError, GetResourceString("selectatleastonefile", rr));
        return TempDirectory(rr);
    }
    // ENGPART and ENGDAT partners go on in their own modules, where those are installed.
    const TPartnerFeatures features = partner->GetPartnerFeatures();
    // ENGPART is asked first and so wins for a partner with both features. If neither module
    // applies, the plain job page follows.
    if (features.contains(TPartnerFeature::pfENGPART) && Context().modules.ModuleExists("/engpart"))
        return ActionResult::Text("<%/engpart/engpart%>");
    if (features.contains(TPartnerFeature::pfENGDAT) && Context().modules.ModuleExists("/engdat"))
        return ActionResult::Text("<%/engdat/engframe%>");
    return SimpleJob(rr);
}

// Takes a file from the session's folder for incoming uploads to the one that the job is built
// from. Failures are logged and thrown as 500.
void TMOD_Odette::DateiUpload(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("FILEUPLOAD");
    // The name comes from the upload of this request; a bare name only, so that no other file can be moved.
    const std::string name = rr.Param("upload_0");
    const Path source = SessionUploadFolder(Context().tempRoot, Sessions().GetSessionID()) / name;
    // The name is tested before the path built from it is used, as the right side is not evaluated
    // for a name that fails.
    if (!IsBareName(name) || !FileExists(source)) {
        SysWatch().Error(Tr("Fatal error: Uploaded file not found."), 1);
        throw EODHTTPException(500, TrPage("Fatal error: Uploaded file not found."));
    }
    try {
        MoveFileReplacing(source, UploadFolder() / name);
    } catch (const std::exception& error) {
        SysWatch().Error(Format(Tr("Error moving file: \"%s\""), error.what()), 1);
        throw EODHTTPException(500, Format(TrPage("Error moving file: \"%s\""), error.what()));
    }
    // Otherwise a file uploaded and deleted again would leave an empty folder with the old count,
    // and the next "create" would report the former job.
    Sessions().getModuleSession(ModuleID())->lock()->setVar("created", "");
}

void TMOD_Odette::DateiLoeschen(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("DELETEFILE");
    const std::string name = rr.Param("file");
    if (!IsBareName(name))
        return;
    const Path file = UploadFolder() / name;
    // A missing file, as after a reload of the page, is passed over silently. The caller then
    // lists what is there.
    if (FileExists(file) && !DirectoryExists(file) && qx5::DeleteFile(file))
        SysWatch().Status(Format(Tr("File deleted: \"%s\""), name), 1);
}

void TMOD_Odette::TempDirXML(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("TEMPDIRXML");
    XmlNode module = GetModuleNode(rr);
    // A list from an earlier pass in the same request is removed, so that the page does not show
    // the files twice.
    for (XmlNode old : module.Elements("tempdir"))
        old.Remove();
    XmlNode tempdir = module.AppendElement("tempdir");
    const Path folder = UploadFolder();
    // The empty "tempdir" node stays in place, so a missing folder looks like one without files.
    if (!DirectoryExists(folder))
        return;
    TFileList files;
    files.LoadDir(folder);
    const std::string language = Sessions().GetSessionParameter("lang");
    for (const auto& line : files) {
        XmlNode file = tempdir.AppendTextElement("file", line->PhysicalFileName());
        file.SetAttribute("isSent", line->TransferState() == TFileTransferState::ftsSendSuccess ? "-1" : "0");
        file.SetAttribute("oName", line->GetVirtualFileName());
        // A file that has vanished since the folder was read has no info and is listed with size
        // 0.
        const std::optional<FileInfo> info = StatFile(line->FullFileName());
        const auto [size, unit] = SizeForDisplay(info ? info->size : 0, language);
        file.SetAttribute("size", size);
        file.SetAttribute("BKbMb", unit);
    }
}

ActionResult TMOD_Odette::SimpleJob(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("SIMPLEJOB");
    SessionWebUser(Sessions());
    std::string action = rr.Param("action");
    if (!action.empty())
        RequireToken(rr);
    // Only "create" depends on the partner; "back" is also followed from a page made for another
    // one.
    if (action == "create" && !PageFitsChosenPartner(Sessions(), rr))
        action.clear();
    if (action.empty()) {
        TempDirXML(rr);
        return GetTemplateStream("simplejob.xsl");
    }
    if (action == "back") {
        rr.Params().Remove("action");
        return TempDirectory(rr);
    }
    if (action == "create") {
        // Gives no result of its own: it reports through alerts and the "jobfiles" attribute, so
        // the same page follows whether or not a job was made.
        CreateSimpleJob(rr);
        return GetTemplateStream("jobcreated.xsl");
    }
    return {};
}

// Moves the uploaded files into a new job and queues it. A full success empties the upload folder
// and leaves the count in "created", and the two together show a repeated request that the job
// exists. If files stay behind, a repeat builds another job from those.
void TMOD_Odette::CreateSimpleJob(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("CREATEJOB");
    const WebUser user = SessionWebUser(Sessions());
    const Path folder = UploadFolder();
    const std::vector<FileInfo> uploaded = ListFolder(folder);
    if (uploaded.empty()) {
        // A reload of the page that created the job asks for it again: the job stands, and so does its page.
        const std::string created = Sessions().getModuleSession(ModuleID())->lock()->getVar("created");
        if (!created.empty()) {
            rr.AddAlert(TAlertType::atInfo, GetResourceString("createdalready", rr));
            GetModuleNode(rr).SetAttribute("jobfiles", created);
            return;
        }
        rr.AddAlert(TAlertType::atError, GetResourceString("selectatleastonefile", rr));
        return;
    }
    const std::string keyCode = SelectedPartner();
    if (keyCode.empty())
        throw EInvalidParameterValue("pid", keyCode);
    const std::unique_ptr<TPartnerDB> partner = user.Partner(keyCode);
    JobPtr job = TOdetJob::Create(keyCode, nullptr, Now() + std::chrono::seconds(5));
    job->vrenJobNr = "HTTP-" + user.record.UserID(); // its outcome goes to the user's messages
    TFileList& files = job->GetFileList();
    // The files join the list at their place in the upload folder; the move to the job's own
    // folder comes after that.
    for (const FileInfo& file : uploaded)
        files.AddFile(folder / file.name);
    files.MoveFilesTo(files.destPath, {TFileMoveToFlag::fmfKeepExtInfos, TFileMoveToFlag::fmfOverwriteExisting,
                                       TFileMoveToFlag::fmfRemoveOnError});
    files.LoadExtInfos(ExtInfo::LoadOrCreate);
    // What could not be moved stays in the upload folder, and the user is told which files those are.
    std::string leftOut;
    // The folder is read again after the move, so whatever it still holds was not taken over.
    for (const FileInfo& file : ListFolder(folder))
        leftOut += (leftOut.empty() ? "" : ", ") + file.name;
    if (!leftOut.empty())
        rr.AddAlert(TAlertType::atError, Format(TrPage("These files could not be added to the job: %s"), leftOut));
    // With no file moved the new job is dropped here without being queued, and the alert above
    // tells the user why.
    if (files.Count() == 0)
        return;
    SysWatch().Status(Format(Tr("Job created containing %d files"), static_cast<int>(files.Count())), 1);
    GetModuleNode(rr).SetAttribute("jobfiles", std::to_string(files.Count()));
    JobList().InsertJob(std::move(job));
    Sessions().getModuleSession(ModuleID())->lock()->setVar("created", std::to_string(files.Count()));
}

} // namespace qx5
