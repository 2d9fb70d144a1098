/*
 * Serves the partner pages: each handler takes the user from the session, loads partners through
 * that user or the partner store, and writes what it finds as XML under the module's node.
 * PartnerInDir is the centre: it runs PartnerXML for the chosen partner, lists that partner's
 * files, lets PartnerFileListXML add the counts for the visible partners, and returns the template
 * that shows them. DeleteFile ends by running PartnerInDir, so the page shows the folder as it is
 * after the move. GetFile streams one file, inflated where the settings and the request call for
 * it. Listing, deletion and download share the short folder codes that FolderOf resolves, so a
 * code written into a listing must keep its meaning there.
 */
#include "web/modules/mod_partnerdb.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "engdat/engdat_manager.h"
#include "engdat/register_engdat.h"
#include "foundation/dates.h"
#include "foundation/dos_time.h"
#include "jobs/files/file_list.h"
#include "partners/oftp_partner_base.h"
#include "platform/compression.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/text_match.h"
#include "web/modules/web_user.h"
#include "web/page_language.h"
#include "web/web_settings.h"

namespace qx5 {
namespace {

using enum THandlerType;
using enum TParameterContentType;

// When set, a gzip file of an ENGDAT partner is inflated for download even if the request names no
// compression.
constexpr Setting<bool> kEngDatAlwaysGzip{"Odette|General|EngDatAlwaysGzip", false};
// Fixed width with the largest unit first, so stamps compared as text fall in time order. MM is
// the month and nn the minute.
constexpr std::string_view kStampPicture = "YYYY.MM.DD hh:nn:ss";

/// The folder that "loc" names: "outs" the sent files, "outb" their backup, anything else the incoming folder.
Path FolderOf(const TPartnerDB& partner, std::string_view loc) {
    // Codes are matched exactly, case included. An empty or unknown code falls through to the
    // incoming folder, which is why GetFile can pass the parameter on without a default.
    if (loc == "outs")
        return DirMan().Decode(partner.GetDirOutgoing()) / kSentFolder;
    if (loc == "outb")
        return DirMan().Decode(partner.GetDirOutgoing()) / kOutgoingBackupFolder;
    return DirMan().Decode(partner.GetDirIncoming());
}

std::string Stamp(SystemTime time) {
    return DateTimeToStrFmt(kStampPicture, DateTime::FromSystem(time));
}

/// A file's data, inflated, owning the file it reads.
class InflatedFile final : public Source {
public:
    explicit InflatedFile(const Path& file) : file_(file, FileMode::Read), inflate_(file_) {}
    std::size_t ReadSome(std::span<char> buffer) override { return inflate_.ReadSome(buffer); }

private:
    // Must stay declared before inflate_: members are built in this order and destroyed in
    // reverse, and inflate_ reads from this stream.
    TFileStreamEx file_;
    InflateSource inflate_;
};

// Looks at the first two bytes only; the file's name plays no part. A file shorter than two bytes,
// or one that cannot be opened, counts as not gzip, so GetFile goes on to its plain path and a
// failure to open is reported there.
bool StartsAsGzip(const Path& file) {
    try {
        TFileStreamEx stream(file, FileMode::Read);
        char magic[2] = {};
        // Both sides are plain char, so the second byte matches whether char is signed or not.
        // Compared with the integer 0x8b it would never match where char is signed.
        return stream.Read(magic) == 2 && magic[0] == '\x1f' && magic[1] == '\x8b';
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

bool IsEngDatFile(std::string_view name) {
    return name.size() == 26 && SameText(name.substr(0, 3), "ENG");
}

bool IsEngDatHeaderFile(std::string_view name) {
    // The length test inside IsEngDatFile has to come first, as substr(23) throws on a name
    // shorter than 23 characters. In a 26-character name it yields the last three: "ENG", then 20
    // characters, then "001".
    return IsEngDatFile(name) && SameText(name.substr(23), "001");
}

TMOD_PartnerDB::TMOD_PartnerDB(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    AddAction({"/partnerlistxml"}, htTEMPLATE, [this](TRequestResponse& rr) { return PartnerListXML(rr); });
    // "/dir" and "/indir" run the same handler; the second declares only the partner, so a link
    // without the other parameters gets the handler's defaults.
    AddAction({"/dir"}, htTEMPLATE, [this](TRequestResponse& rr) { return PartnerInDir(rr); })
        .AddParameter("pid", pd_ALPHANUM, 12)
        .AddParameter("sortby", pd_ALPHA, 10)
        .AddParameter("type", pd_ALPHA, 8);
    AddAction({"/indir"}, htTEMPLATE, [this](TRequestResponse& rr) {
        return PartnerInDir(rr);
    }).AddParameter("pid", pd_ALPHANUM, 12);
    // Besides its own parameters this declares "sortby" and "type", because DeleteFile finishes in
    // PartnerInDir, which reads them from the same request.
    AddAction({"/delete"}, htTEMPLATE, [this](TRequestResponse& rr) { return DeleteFile(rr); })
        .AddParameter("pid", pd_ALPHANUM, 12)
        .AddParameter("sortby", pd_ALPHA, 10)
        .AddParameter("type", pd_ALPHA, 8)
        .AddParameter("file", pd_ALL, 250)
        .AddParameter("loc", pd_ALPHA, 10);
    AddAction({"/partnerxml"}, htINTERN, [this](TRequestResponse& rr) {
        return PartnerXML(rr);
    }).AddParameter("pid", pd_ALPHANUM, 12);
    AddAction({"/get"}, htCONTENTSTREAM, [this](TRequestResponse& rr) { return GetFile(rr); })
        .AddParameter("pid", pd_ALPHANUM, 12)
        .AddParameter("compression", pd_ALPHANUM, 35)
        .AddParameter("file", pd_ALL, 250)
        .AddParameter("loc", pd_ALPHA, 10);
}

ActionResult TMOD_PartnerDB::MenuXML(TRequestResponse& rr) {
    // Both tests are needed: a visitor may have no session at all, or one that belongs to a guest.
    // Neither gets the entry.
    if (!Sessions().GetSessionID().empty() && !Sessions().isGuestSession())
        AddMenuEntry(rr, "inbox", GetResourceString("menu", rr), rr.host + "/partnerdb/dir", "10");
    return {};
}

XmlNode TMOD_PartnerDB::PartnerNode(TRequestResponse& rr, std::string_view keyCode) const {
    XmlNode module = GetModuleNode(rr);
    // Several handlers write about the same partner during one request. Finding the element again
    // lets PartnerXML's details and PartnerFileListXML's counts end up in one place instead of in
    // two elements with the same pid.
    if (XmlNode found = module.SelectNode("partner[@pid=" + XPathLiteral(keyCode) + "]"))
        return found;
    XmlNode partner = module.AppendElement("partner");
    partner.SetAttribute("pid", keyCode);
    return partner;
}

ActionResult TMOD_PartnerDB::PartnerListXML(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("PARTNERLISTXML");
    const WebUser user = SessionWebUser(Sessions());
    try {
        for (const TPartnerInfo& partner : user.VisiblePartners()) {
            if (!partner.enabled)
                continue;
            XmlNode node = PartnerNode(rr, partner.keyCode);
            SetChildText(node, "beschreib", partner.name);
            SetChildText(node, "type", PartnerTypeToString(partner.typ));
            // A partner with both features is shown as ENGDAT, since that is asked first; one with
            // neither gets no "exttype" element.
            if (partner.features.contains(TPartnerFeature::pfENGDAT))
                SetChildText(node, "exttype", "ENGDAT");
            else if (partner.features.contains(TPartnerFeature::pfENGPART))
                SetChildText(node, "exttype", "ENGPART");
        }
    } catch (const EODHTTPException&) {
        // Keeps the status of an error that already carries one. Other exceptions become a 500
        // with a general text in the handler below.
        throw;
    } catch (const std::exception&) {
        throw EODHTTPException(500, TrPage("Error reading partner database."));
    }
    return {};
}

ActionResult TMOD_PartnerDB::PartnerXML(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("PARTNERXML");
    const WebUser user = SessionWebUser(Sessions());
    const std::string keyCode = rr.Param("pid");
    if (keyCode.empty())
        throw EMissingParameter("pid");
    // Loaded before the element is created, so an exception here leaves no half-filled partner in
    // the document.
    const std::unique_ptr<TPartnerDB> partner = user.Partner(keyCode);
    XmlNode node = PartnerNode(rr, keyCode);
    // Marks the requested partner. PartnerFileListXML later adds the other visible partners beside
    // it, and they do not get this attribute.
    node.SetAttribute("active", "true");
    SetChildText(node, "beschreib", partner->GetName());
    SetChildText(node, "indir", partner->GetDirIncoming());
    SetChildText(node, "outdir", partner->GetDirOutgoing());
    // The fields below exist only for OFTP partners. For other kinds the cast gives null and the
    // element keeps just the name and the two folders.
    if (const auto* oftp = dynamic_cast<const TOFTPPartnerBase*>(partner.get())) {
        const TOFTPPartnerBase::OdetteCodes codes = oftp->GetOdetteCodes();
        SetChildText(node, "num1", oftp->GetAddress());
        SetChildText(node, "icd", codes.icd);
        SetChildText(node, "code", codes.organisation);
        // The partner's passwords never leave the program.
        SetChildText(node, "pswin", "");
        SetChildText(node, "pswout", "");
        SetChildText(node, "csa", codes.csa);
        SetChildText(node, "sficd", codes.sfidIcd);
        SetChildText(node, "sfcode", codes.sfidCode);
        SetChildText(node, "sfcsa", codes.sfidCsa);
        SetChildText(node, "group", oftp->GetGroup());
        SetChildText(node, "engdatversion", std::string(1, oftp->GetFlagField(PartnerFlag::EngDatVersion)));
        SetChildText(node, "engpartversion", std::string(1, oftp->GetFlagField(PartnerFlag::EngPartVersion)));
        // One of the three outgoing options is enough for the warning: signing, encryption or
        // compression.
        if (oftp->GetOutSignFiles() || oftp->GetOutCryptFiles() || oftp->GetOutGZip())
            SetChildText(node, "oftp2warning", "true");
        if (partner->GetPartnerFeatures().contains(TPartnerFeature::pfENGDAT))
            if (const TEngdatManager* manager = EngDatManager()) {
                // The partner's ENGDAT settings, once however often the details are asked for in one request.
                if (XmlNode settings = node.Child("partner"))
                    settings.Remove();
                const TEngDatVersion version = getEngDatVersionType(oftp->GetFlagField(PartnerFlag::EngDatVersion));
                // The copied root lands as a child of this partner element. The removal above
                // looks for a child called "partner", so it depends on that root keeping this
                // name.
                node.AppendCopy(manager->GetXMLData(keyCode, true, version).Root());
            }
    }
    return {};
}

ActionResult TMOD_PartnerDB::PartnerFileListXML(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("PARTNERFILELISTXML");
    const WebUser user = SessionWebUser(Sessions());
    try {
        for (const TPartnerInfo& info : user.VisiblePartners()) {
            // The folders are read from the full partner object, so each partner is loaded by its
            // key code. One that yields no object, or whose loaded object is disabled, is left
            // out.
            std::unique_ptr<TPartnerDB> partner = Partners().CreatePartnerInstance(info.keyCode);
            if (!partner || !partner->GetEnabled())
                continue;
            XmlNode node = PartnerNode(rr, info.keyCode);
            SetChildText(node, "beschreib", partner->GetName());
            const FolderSummary in = DirContainsFilesEx(FolderOf(*partner, "in"));
            if (in.count > 0) {
                SetChildText(node, "files_in", std::to_string(in.count));
                SetChildText(node, "last_in", DateTimeToStrFmt(kStampPicture, in.lastDate));
            }
            const FolderSummary sent = DirContainsFilesEx(FolderOf(*partner, "outs"));
            const FolderSummary backup = DirContainsFilesEx(FolderOf(*partner, "outb"));
            // Sent files and their backups are reported as one figure: 3 sent and 2 in the backup
            // give "files_out" 5, dated by the later of the two folders. With nothing in either,
            // both elements are absent rather than zero.
            if (sent.count + backup.count > 0) {
                SetChildText(node, "files_out", std::to_string(sent.count + backup.count));
                SetChildText(node, "last_out",
                             DateTimeToStrFmt(kStampPicture, std::max(sent.lastDate, backup.lastDate)));
            }
        }
    } catch (const EODHTTPException&) {
        throw;
    } catch (const std::exception&) {
        throw EODHTTPException(500, TrPage("Error reading partner database"));
    }
    return {};
}

ActionResult TMOD_PartnerDB::PartnerInDir(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("PARTNERDIR");
    const WebUser user = SessionWebUser(Sessions());
    const std::string keyCode = rr.Param("pid");
    // Without a partner there is no directory to show, and the page consists of the overview that
    // PartnerFileListXML builds further down.
    if (!keyCode.empty()) {
        // The sort key is only handed on as an attribute; the entries below are written in the
        // order ListFolder delivers them.
        const std::string sortby = rr.Param("sortby").empty() ? "dated" : rr.Param("sortby");
        // Anything but "sent" becomes "incoming", so the attribute and the choice of folders below
        // have just two cases.
        const std::string type = rr.Param("type") == "sent" ? "sent" : "incoming";
        PartnerXML(rr);
        const std::unique_ptr<TPartnerDB> partner = user.Partner(keyCode);
        XmlNode directory = GetModuleNode(rr).Child("directory");
        if (!directory)
            directory = GetModuleNode(rr).AppendElement("directory");
        directory.SetAttribute("pid", keyCode);
        directory.SetAttribute("sortby", sortby);
        directory.SetAttribute("type", type);
        // This only tells the page that deletion may be offered. DeleteFile checks the right again
        // for itself.
        if (user.MayDelete())
            directory.SetAttribute("allowdelete", "true");
        // The sent view merges two folders, so each entry carries its own code in "loc". A
        // download or deletion needs it to find the file again, as the same name may be present in
        // both.
        const std::vector<std::string> locations =
            type == "sent" ? std::vector<std::string>{"outs", "outb"} : std::vector<std::string>{"in"};
        for (const std::string& loc : locations) {
            for (const FileInfo& file : ListFolder(FolderOf(*partner, loc))) {
                if (IsEngDatFile(file.name) && !IsEngDatHeaderFile(file.name))
                    continue; // a transmission shows as its header file
                XmlNode entry = directory.AppendTextElement("file", file.name);
                // The element's text keeps the real name for display, while "link" holds the form
                // that can go into a URL.
                entry.SetAttribute("link", PercentEncode(file.name));
                entry.SetAttribute("time", std::to_string(ToDosTime(file.modified)));
                entry.SetAttribute("dtstr", Stamp(file.modified));
                entry.SetAttribute("loc", loc);
                if (IsEngDatHeaderFile(file.name))
                    entry.SetAttribute("isengdatheader", "true");
            }
        }
    }
    // Runs with or without a chosen partner. After PartnerXML it finds that partner's element and
    // adds the counts to it.
    PartnerFileListXML(rr);
    return GetTemplateStream("indir.xsl");
}

ActionResult TMOD_PartnerDB::DeleteFile(TRequestResponse& rr) {
    {
        // The enclosing block ends this operation before PartnerInDir begins its own, so the
        // listing is not logged as part of the deletion.
        const auto operation = SysWatch().BeginOperation("DELETEFILE");
        const WebUser user = SessionWebUser(Sessions());
        // Token and right are both checked before the folder is touched; a failure of either must
        // end the request with nothing moved.
        RequireToken(rr);
        if (!user.MayDelete())
            throw EODHTTPException(401, TrPage("Unauthorized user call to function."));
        const std::unique_ptr<TPartnerDB> partner = user.Partner(rr.Param("pid"));
        const Path folder = FolderOf(*partner, rr.Param("loc").empty() ? "in" : rr.Param("loc"));
        const std::string name = rr.Param("file");
        if (name.empty())
            throw EODHTTPException(400, TrPage("Missing file name"));
        const auto remove = [&](const Path& file, std::string_view shown) {
            TFileList flags;
            // Ties the log entries to the file through its id. This has to precede the move,
            // because afterwards the file is no longer at this path to be loaded.
            SysWatch().SetGPID(flags.AddFile(file, ExtInfo::Load).GID());
            // Failures are caught file by file, so one that cannot be moved does not stop the rest
            // of a transmission. The user still gets the listing; the failure goes to the log.
            try {
                MoveToTrash(file);
                SysWatch().Status(
                    Format(Tr("User \"%s\" moved file \"%s\" to recycle bin."), user.record.UserID(), shown));
                SysWatch().ActionResult("FileDelete", "success");
            } catch (const std::exception&) {
                SysWatch().Status(Format(Tr("Failed to move file \"%s\" to recycle bin."), shown));
            }
        };
        // The name comes from the request and is joined to the folder below, so it must be a plain
        // file name. One with a path in it is reported as not found.
        if (!IsBareName(name)) {
            SysWatch().Status(Format(Tr("File \"%s\" not found."), name));
        } else if (IsEngDatFile(name)) {
            // The whole transmission: the names that share the first 23 characters, compared as they stand.
            bool found = false;
            // Any part may be named, not just the header: a request for the file ending in "002"
            // also takes "001" and "003" when the first 23 characters agree.
            for (const FileInfo& file : ListFolder(folder)) {
                if (file.name.size() == 26 && file.name.compare(0, 23, name, 0, 23) == 0) {
                    found = true;
                    remove(folder / file.name, name);
                }
            }
            if (!found)
                SysWatch().Status(Format(Tr("File \"%s\" not found."), name));
        } else if (const Path file = folder / name; !FileExists(file)) {
            SysWatch().Status(Format(Tr("File %s\" not found."), file.string()));
        } else {
            // The variable declared in the condition above is still in scope in this branch.
            remove(file, file.string());
        }
    }
    return PartnerInDir(rr);
}

ActionResult TMOD_PartnerDB::GetFile(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("GETFILE");
    const WebUser user = SessionWebUser(Sessions());
    std::string compression = AnsiLowerCase(rr.Param("compression"));
    // If the value is all spaces, the search gives npos and everything is erased. The next line
    // then finds npos again, and npos + 1 wraps to 0, which is harmless on an empty string.
    compression.erase(0, compression.find_first_not_of(' '));
    compression.erase(compression.find_last_not_of(' ') + 1);
    const std::string name = rr.Param("file");
    if (rr.Param("pid").empty())
        throw EMissingParameter("pid");
    if (name.empty())
        throw EMissingParameter("file");
    const std::unique_ptr<TPartnerDB> partner = user.Partner(rr.Param("pid"));
    const Path file = FolderOf(*partner, rr.Param("loc")) / name;
    // The plain-name test stands first so that no path built from another kind of name is looked
    // up on disk. All three cases give the same 404.
    if (!IsBareName(name) || !FileExists(file) || DirectoryExists(file))
        throw EODHTTPException(404, TrPage("No such file"));
    rr.responseContentType = "application/download";
    // Without a name the browser would call the file after the path (RFC 6266, 4.3).
    rr.responseDisposition = "attachment; filename*=UTF-8''" + PercentEncode(name);
    try {
        if (const auto* oftp = dynamic_cast<const TOFTPPartnerBase*>(partner.get())) {
            const bool asked = compression == "gzip" || compression == "odzip001";
            const bool engdat = oftp->GetFlagField(PartnerFlag::EngDatVersion) > '0';
            // Inflating is considered if the request names one of the two compressions, or if the
            // partner uses ENGDAT and the setting is on. A flag of '0' means no ENGDAT. The file
            // is opened for its first bytes only after that, and other files go out as stored.
            if ((asked || (engdat && Settings().Get(kEngDatAlwaysGzip))) && StartsAsGzip(file)) {
                const bool clientTakesGzip = rr.clientAcceptEncoding.find("gzip") != std::string::npos;
                // Any one reason is enough. A request for "gzip" from a client that accepts it
                // gets the stored bytes, unless the partner uses ENGDAT and server decompression
                // is on. The same request from a client that does not accept gzip is inflated, and
                // so is one that named no compression and got here through the setting.
                if (!clientTakesGzip || (engdat && Settings().Get(kHttpServerDecompress)) || !asked) {
                    SysWatch().Status(Tr("Using server side decompression"), 1);
                    // The inflated length is not known before the data has been read, so no size
                    // is given.
                    return {std::make_unique<InflatedFile>(file), std::nullopt};
                }
            }
        }
        auto stream = std::make_unique<TFileStreamEx>(file, FileMode::Read);
        // Taken before the return moves the pointer away, after which stream is null.
        const std::int64_t size = stream->Size();
        return {std::move(stream), size};
    } catch (const std::exception& error) {
        // The detail stays in the log and the client sees a general text. Only failures up to the
        // return are caught here; the data read from the returned stream later is outside this
        // block.
        SysWatch().Error(Format(Tr("File error: [%s] %s"), "EFileError", error.what()), 1);
        throw EODHTTPException(500, TrPage("File error"));
    }
}

} // namespace qx5
