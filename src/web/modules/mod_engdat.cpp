/*
 * Fills an ENGDAT job from a form in sections, queues the package made from it and the session's
 * uploaded files, and shows messages that were received or sent. The job is an XML document kept
 * in the module's session area. `Engdat` checks the input, has `UpdateJobData` write the saved
 * section into the job, and then either queues the package through `CreateEngDatJob` or copies the
 * job into the request's document for the style sheets. Showing a message needs no job:
 * `EvalEngdat` finds the partner's folder and `EvalEngdatXML` loads the message from it and adds
 * the names of its data files.
 */
#include "web/modules/mod_engdat.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/settings.h"
#include "engdat/engdat_eval.h"
#include "engdat/engdat_manager.h"
#include "engdat/engdat_names.h"
#include "engdat/engdat_processing.h"
#include "engdat/engdat_send.h"
#include "engdat/register_engdat.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "foundation/xml_helpers.h"
#include "partners/oftp_partner_read.h"
#include "platform/archive/tar_reader.h"
#include "platform/compression.h"
#include "platform/encoding.h"
#include "platform/file_names.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "platform/guid.h"
#include "web/modules/web_user.h"
#include "web/page_language.h"
#include "web/session_folders.h"
#include "web/web_settings.h"

#include <algorithm>
#include <filesystem>

namespace qx5 {
namespace {

using enum THandlerType;
using enum TParameterContentType;

// The key in the module's session area. The object below it is a
// `std::shared_ptr<TEngDatJobData>`, and the readers cast to exactly this type, so what is stored
// and what is cast must change together.
constexpr std::string_view kJobDataObj = "jobdata";

// One row serves twice: the constructor declares the request parameter from it, and
// `UpdateJobData` finds the place of the value in the job by it. Name and element may differ, as
// for "ftx", which goes to "ftx/text", or "designrevisionnumber", which goes to
// "dsd/drawingrevisionnumber".
struct FormField {
    std::string_view name;
    std::string_view element; ///< below the section's node
    // Kind and length are handed to `AddParameter`; `UpdateJobData` does not test them again.
    TParameterContentType kind;
    int maxLength;
};

// The header fields below "engenhanced".
constexpr FormField kDetailFields[]{
    {"ftx", "ftx/text", pd_ALL, 210},
    {"font", "font", pd_ALL, 5},
    {"galiaprefix", "galiaprefix", pd_ALL, 20},
    {"galiacounter", "galiacounter", pd_ALL, 20},
    {"unhreceivertype", "unhreceivertype", pd_ALL, 20},
    {"unhreceiver", "unhreceiver", pd_ALL, 50},
    {"unhsendertype", "unhsendertype", pd_ALL, 20},
    {"unhsender", "unhsender", pd_ALL, 50},
    {"unhforward", "unhforward", pd_ALL, 50},
    {"unhreplyto", "unhreplyto", pd_ALL, 50},
    {"usegalia", "usegalia", pd_ALL, 10},
    {"usegzip", "usegzip", pd_ALL, 10},
    {"userfilepart", "userfilepart", pd_ALL, 5},
    {"language", "language", pd_ALL, 20},
    {"charset", "charset", pd_ALL, 20},
};

// A sender's or receiver's contact, in the order the form declares them.
constexpr FormField kContactFields[]{
    {"partynamecoded", "partynamecoded", pd_ALL, 17},
    {"partyname", "partyname", pd_ALL, 100},
    {"addressline1", "addressline1", pd_ALL, 50},
    {"addressline2", "addressline2", pd_ALL, 50},
    {"addressline3", "addressline3", pd_ALL, 50},
    {"addressline4", "addressline4", pd_ALL, 50},
    {"internalid", "internalid", pd_ALL, 50},
    {"countrycode", "countrycode", pd_ALPHA, 2},
    {"personalrouting", "personalrouting", pd_ALL, 50},
    {"department1", "department1", pd_ALL, 100},
    {"department2", "department2", pd_ALL, 35},
    {"telephone1", "telephone1", pd_ALL, 50},
    {"telephone2", "telephone2", pd_ALL, 50},
    {"telex", "telex", pd_ALL, 17},
    {"fax", "fax", pd_ALL, 50},
    {"teletex", "teletex", pd_ALL, 17},
    {"mail", "mail", pd_ALL, 100},
    {"state", "state", pd_ALL, 50},
    {"comment", "comment", pd_ALL, 50},
    {"contactgivenname", "contactgivenname", pd_ALL, 50},
    {"contactsurename", "contactsurename", pd_ALL, 50},
};

// A file description's fields.
constexpr FormField kFileFields[]{
    {"fileformatcoded", "fileformatcoded", pd_ALPHANUM, 3},
    {"fileformatversion", "fileformatversion", pd_ALPHANUM, 35},
    {"fileformat", "fileformat", pd_ALL, 35},
    {"datacodecoded", "datacodecoded", pd_ALL, 25},
    {"datacode", "datacode", pd_ALL, 25},
    {"generatingsystem", "generatingsystem", pd_ALL, 35},
    {"generatingsystemversion", "generatingsystemversion", pd_ALL, 35},
    {"generatingcommand", "generatingcommand", pd_ALL, 35},
    {"filestatuscoded", "filestatuscoded", pd_ALPHANUM, 3},
    {"filestatus", "filestatus", pd_ALPHANUM, 35},
    {"itemengineeringdepartment", "itemengineeringdepartment", pd_ALL, 35},
    {"datatype", "datatype", pd_ALL, 175},
    {"compression", "compression", pd_ALL, 35},
    {"compressedfilesize", "compressedfilesize", pd_ALL, 35},
    {"uncompressedfilesize", "uncompressedfilesize", pd_ALL, 35},
    {"ftx", "ftx/text", pd_ALL, 210},
    {"exchangedfileprojectcode", "exchangedfileprojectcode", pd_ALL, 25},
    {"drawingcompanycoded", "dsd/drawingcompanycoded", pd_ALPHANUM, 2},
    {"drawingtypecoded", "dsd/drawingtypecoded", pd_ALPHANUM, 3},
    {"drawingnumber", "dsd/drawingnumber", pd_ALPHANUM, 35},
    {"drawingsizecoded", "dsd/drawingsizecoded", pd_ALPHANUM, 2},
    {"drawingdescription", "dsd/drawingdescription", pd_ALPHANUM, 70},
    {"designrevisionnumber", "dsd/drawingrevisionnumber", pd_ALPHANUM, 35},
    {"engineeringchangenumber", "dsd/engineeringchangenumber", pd_ALPHANUM, 17},
    {"datecoded", "dsd/datecoded", pd_NUM, 6},
};

// The fields that become part of the package's file names.
constexpr std::string_view kNamePartFields[]{"galiaprefix", "userfilepart"};

// The row for a parameter name, or null for a name that the section does not have. The pointer
// leads into the constant table and stays valid.
template <std::size_t N>
const FormField* FindField(const FormField (&fields)[N], std::string_view name) {
    const auto found = std::ranges::find(fields, name, &FormField::name);
    return found == std::end(fields) ? nullptr : &*found;
}

/// The path step of the file description with this sequence number: below 2 the first one.
std::string EfcStep(int sequenceNumber) {
    // 3 gives a step that selects the "efc" whose attribute "filesequencenumber" is 3. The
    // attribute is compared, not the position, so the step still fits when the elements stand in
    // another order.
    return sequenceNumber >= 2 ? "efc[@filesequencenumber=" + XPathLiteral(std::to_string(sequenceNumber)) + "]"
                               : std::string("efc");
}

// An empty text is refused as well, which `all_of` alone would accept; callers go on to use the
// text as a number or as part of a file name.
bool AllDigits(std::string_view text) {
    return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
}

/// The form's error list, made when missing.
XmlNode FormErrors(TRequestResponse& rr) {
    // The list hangs at the root of the request's document, so both the refused parameters and the
    // refused name parts of one request end up in it.
    XmlNode errors = rr.Root().Child("formerror");
    return errors ? errors : rr.Root().AppendElement("formerror");
}

/// Whether a field of this request's form was refused; the page then shows the section that was saved again.
bool FormRefused(TRequestResponse& rr) {
    // An error list without a "field" does not count as a refusal.
    const XmlNode errors = rr.Root().Child("formerror");
    return errors && errors.Child("field");
}

// Kinds without a text of their own, such as `pd_ALL`, give an empty string; the caller then
// leaves the "text" element out.
std::string KindText(TParameterContentType kind) {
    switch (kind) {
    case pd_NUM: return "Nur Ziffern 0..9 erlaubt";
    case pd_HEX: return "Nur Ziffern 0..9 aA..fF erlaubt";
    case pd_ALPHA: return "Nur Buchstaben erlaubt";
    case pd_ALPHANUM: return "Nur Buchstaben und Ziffern erlaubt";
    default: return {};
    }
}

// Brings folders to one spelling so that they can be compared as text: "/data/in/", "/data/in/."
// and "/data/x/../in" all become "/data/in". The work is purely lexical: the disk is not asked and
// symbolic links are not followed.
std::string Normalized(const Path& folder) {
    std::string text = folder.lexically_normal().native();
    // The length test keeps the root folder "/" from becoming empty.
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    return text;
}

} // namespace

// Queues a package of the files that lie in `upload` at this moment. The document is taken over by
// value, so the caller has no further use for the one it moved in.
void QueueEngdatPackage(XmlDocument document, const Path& upload, const std::string& remoteID) {
    // The package is built after this request, perhaps after the session ended.
    std::vector<std::string> names;
    // The names are collected here, within the request, and passed along with the folder.
    for (const FileInfo& file : ListFolder(upload))
        names.push_back(file.name);
    // Whatever fails while queueing reaches the page as a status 500 with the original text.
    try {
        QueueEngdatFromFolder(std::move(document), upload, names, remoteID);
    } catch (const std::exception& error) {
        throw EODHTTPException(500, error.what());
    }
}

// Marks the file descriptions below `message` with the place they were found in, a link name and,
// where the sequence number is usable, the name of the data file. For the message file "ABC001"
// and the sequence number "0002" the data file is "ABC002": the zeros are cut to "2", filled up to
// "002", and put behind "ABC".
void AddDataFileNames(XmlNode message, std::string_view file, std::string_view loc, const Path& folder, bool addTar) {
    for (const XmlNode efc : message.SelectNodes(".//efc")) {
        std::string sequence = efc.SelectNode(".//filesequencenumber").Text();
        // The number comes from the partner's message: only digits make a file name of it. It takes the place of
        // the message's own number at the end of its name, three digits wide, or four for a number above 999.
        const bool named = AllDigits(sequence);
        std::string arrived;
        if (named) {
            // At least one digit is kept: in "000" no other digit is found, the limit of size
            // minus one applies, and "0" remains to be filled up again.
            sequence.erase(0, std::min(sequence.find_first_not_of('0'), sequence.size() - 1));
            while (sequence.size() < 3)
                sequence.insert(0, "0");
            // A message name no longer than the number leaves an empty base, so the number alone
            // is the name. Without the comparison the unsigned subtraction could wrap around for a
            // shorter name.
            const std::string base(file.size() > sequence.size() ? file.substr(0, file.size() - sequence.size())
                                                                 : std::string_view());
            arrived = base + sequence;
            efc.SetAttribute("engdatfilename", arrived);
        }
        efc.SetAttribute("loc", loc);
        // The link carries the name the sender gave the file, not the name under which it arrived.
        std::string link = GetChildValue("originalfilename", efc);
        // Looking into the data needs the arrived name, so a description without a usable number
        // keeps its plain link, and so does one without a compression element.
        if (const XmlNode compression = efc.SelectNode(".//compression"); addTar && named && compression) {
            const Path data = folder / arrived;
            // A tar archive may lie in the folder still compressed or already unpacked. The
            // compressed form is tried first if the description names gzip; the plain form is
            // tried whenever that gave no result.
            bool tar = IsGzipMethod(compression.Text()) && TarInGZip(data);
            if (!tar && FileExists(data))
                try {
                    TFileStreamEx stream(data, FileMode::Read);
                    tar = IsTarArchive(stream);
                } catch (const std::exception&) {
                    // A file that cannot be read costs the link its ending but does not stop the
                    // page.
                    tar = false;
                }
            if (tar)
                link += ".tar";
        }
        // Encoded last, so that the ending is already part of the name.
        efc.SetAttribute("engdatlink", PercentEncode(link));
    }
}

// Tells whether the decompressed data starts with a tar header. Just the first 512 bytes are
// inflated, the size of a tar header block, so a large archive costs no more than a small one.
bool TarInGZip(const Path& fileName) {
    try {
        TFileStreamEx file(fileName, FileMode::Read);
        InflateSource inflated(file, CompressionFormat::Auto);
        Bytes header;
        char buffer[512];
        // One read may bring less than was asked for. Each further read asks for the rest, for
        // example 212 bytes after a first 300, so the header never grows beyond 512.
        while (header.size() < sizeof buffer) {
            const std::size_t got = inflated.ReadSome(std::span(buffer, sizeof buffer - header.size()));
            // The data ended early; the shorter header is still handed to the test.
            if (got == 0)
                break;
            header.append(buffer, got);
        }
        return IsTarHeader(header);
    } catch (const std::exception&) {
        // A missing, damaged or uncompressed file that makes the reader throw counts as not being
        // a tar archive.
        return false;
    }
}

// Registers the actions with the parameters they take. The form's fields are declared for
// "/engframe", which stores them; "/engform" just chooses the section to show and gets by with the
// control parameters.
TMOD_EngDat::TMOD_EngDat(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    AddAction({"/evalengdatxml"}, htXML, [this](TRequestResponse& rr) { return EvalEngdatXML(rr); })
        .AddParameter("file", pd_ALL, 50)
        .AddParameter("indir", pd_ALL, 50)
        .AddParameter("pid", pd_ALPHANUM, 12);
    AddAction({"/evalengdat"}, htTEMPLATE, [this](TRequestResponse& rr) { return EvalEngdat(rr); })
        .AddParameter("action", pd_ALPHANUM, 10)
        .AddParameter("file", pd_ALL, 50)
        .AddParameter("pid", pd_ALPHANUM, 12)
        .AddParameter("loc", pd_ALPHA, 10);
    AddAction({"/engdatjobdefxml"}, htXML, [this](TRequestResponse& rr) {
        return GetEngdatJobDefXML(rr);
    }).AddParameter("pid", pd_ALPHANUM, 12);
    // The control parameters that both form actions share: "section" and "block" name what is to
    // be shown, "savesection" and "saveblock" name what the submitted fields belong to.
    const auto controls = [](TActionDescriptor& action) -> TActionDescriptor& {
        return action.AddParameter("action", pd_ALPHANUM, 10)
            .AddParameter("section", pd_ALPHANUM, 10)
            .AddParameter("block", pd_ALPHANUM, 10)
            .AddParameter("savesection", pd_ALPHANUM, 100)
            .AddParameter("saveblock", pd_ALPHANUM, 100)
            .AddParameter("pid", pd_ALPHANUM, 12);
    };
    controls(AddAction({"/engform"}, htTEMPLATE, [this](TRequestResponse& rr) { return EngdatForm(rr); }));
    // The reference is kept because the loops below add the form's fields to the same action. Its
    // second handler takes the parameters that were refused, so that a typing error leads back to
    // the form.
    TActionDescriptor& frame = controls(AddAction(
        {"/engframe"}, htTEMPLATE, [this](TRequestResponse& rr) { return Engdat(rr); },
        [this](const std::vector<TActionParameter>& rejected, TRequestResponse& rr) {
            FormInputExceptionHandler(rejected, rr);
        }));
    // "ftx" is declared once, with the file fields, and serves the header too.
    for (const FormField& field : kDetailFields)
        if (field.name != "ftx")
            frame.AddParameter(std::string(field.name), field.kind, field.maxLength);
    // Apart from "ftx" no name occurs in two of the tables. A new field should keep it so, as the
    // tables share one list of parameters here.
    for (const FormField& field : kContactFields)
        frame.AddParameter(std::string(field.name), field.kind, field.maxLength);
    for (const FormField& field : kFileFields)
        frame.AddParameter(std::string(field.name), field.kind, field.maxLength);
}

// The folder depends on the session's ID, so the job, its file list and the package refer to the
// uploads of the same session.
Path TMOD_EngDat::UploadFolder() const {
    return SessionFolder(Context().tempRoot, Sessions().GetSessionID());
}

// The choice is held in the session area of the module "/odette". That area is locked just for
// this statement, and the value is copied out before the lock ends. `Engdat` calls this while it
// holds the module's own area.
std::string TMOD_EngDat::SelectedPartner() {
    return Sessions().getModuleSession("/odette")->lock()->getVar("pselect");
}

// Builds a new job for the partner and puts it into the session area in place of an earlier one.
// It starts from the partner's stored ENGDAT data and is completed with defaults for the partner
// and for the files uploaded so far.
TEngDatJobData& TMOD_EngDat::GetEngdatJobDefData(TModuleSession& area, const std::string& keyCode) {
    const auto operation = SysWatch().BeginOperation("getEngJOBDefData");
    // The user's partner limit holds here as everywhere.
    SessionWebUser(Sessions()).Partner(keyCode);
    TOFTPPartnerRead partner;
    // A partner that cannot be read and one that is disabled are refused alike.
    if (!partner.SetPartner(keyCode) || !partner.GetEnabled())
        throw EInvalidParameterValue("pid", keyCode);
    TEngdatManager* manager = EngDatManager();
    if (!manager)
        throw EODHTTPException(500, TrPage("The ENGDAT settings are not loaded."));
    // The version is the partner's own, also for a partner that has no stored settings yet.
    const TEngDatVersion version = getEngDatVersionType(partner.GetFlagField(PartnerFlag::EngDatVersion));
    auto job = std::make_shared<TEngDatJobData>(TEngDatJobData{keyCode, manager->GetXMLData(keyCode, false, version)});
    std::vector<std::string> files;
    for (const FileInfo& file : ListFolder(UploadFolder()))
        files.push_back(file.name);
    GenerateDefaultExtInfo(job->xml, partner);
    GenerateDefaultEFCs(job->xml, files, 2);
    // The area shares ownership of the job, which keeps the returned reference valid after the
    // local pointer is gone. It must not be used once the object has been replaced or deleted, so
    // callers hold the area locked while they work with it.
    area.setObj(kJobDataObj, job);
    return *job;
}

// Gives the job already begun, with the input saved so far, as long as it belongs to this partner.
// For another partner a new job takes its place, and what was typed for the former one is gone.
TEngDatJobData& TMOD_EngDat::JobDataFor(TModuleSession& area, const std::string& keyCode) {
    if (std::any* stored = area.getObj(kJobDataObj)) {
        // The pointer form of the cast gives null for another type instead of throwing; the job is
        // then built anew.
        auto* job = std::any_cast<std::shared_ptr<TEngDatJobData>>(stored);
        if (job && *job && (*job)->pid == keyCode)
            return **job;
    }
    return GetEngdatJobDefData(area, keyCode);
}

// Puts the job into the request's document, where the style sheets read it. It has to run after
// `UpdateJobData`, or the page would show the values from before the save.
void TMOD_EngDat::AppendJobDefXML(TRequestResponse& rr, const TEngDatJobData& job) {
    XmlNode engdatjob = GetModuleNode(rr).Child("engdatjob");
    if (!engdatjob)
        engdatjob = GetModuleNode(rr).AppendElement("engdatjob");
    engdatjob.AppendCopy(job.xml.Root());
}

// Answers with the job as plain XML, building it first if the session has none for the chosen
// partner.
ActionResult TMOD_EngDat::GetEngdatJobDefXML(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("ENGDATJobDefXML");
    const std::string keyCode = SelectedPartner();
    // The lock and the reference to the job both stay within this block. Errors that carry a
    // status of their own pass through; others become a status 500.
    try {
        auto area = Sessions().getModuleSession(ModuleID())->lock();
        AppendJobDefXML(rr, JobDataFor(*area, keyCode));
    } catch (const EODHTTPException&) {
        throw;
    } catch (const std::exception& error) {
        throw EODHTTPException(500, Format(TrPage("Error while retrieving engdat xml data: %s"), error.what()));
    }
    // The answer is the "engdatjob" element by itself, not the whole document of the request.
    return ActionResult::Text(GetModuleNode(rr).Child("engdatjob").ToXml());
}

// Runs for the parameters of "/engframe" that broke their declared kind or length. Each gets a
// "field" entry, and these entries are what `FormRefused` looks for: they keep the package from
// being created.
void TMOD_EngDat::FormInputExceptionHandler(const std::vector<TActionParameter>& rejected, TRequestResponse& rr) {
    XmlNode errors = FormErrors(rr);
    for (const TActionParameter& parameter : rejected) {
        XmlNode field = errors.AppendElement("field");
        field.SetAttribute("id", parameter.name);
        // The request still holds what was typed: the form shows it again, so that it can be corrected.
        field.SetAttribute("value", BytesToUtf8(UrlDecode(rr.Params().Get(parameter.name))));
        // A field may come without a text, for example one of kind `pd_ALL` that was too long.
        if (const std::string text = KindText(parameter.contentType); !text.empty())
            field.AppendTextElement("text", text);
    }
    // The page is made once, from the fields that passed: `EngdatForm` shows the saved section again.
}

// Handles a submit or a plain view of the form. The order matters: the input is checked, then
// saved, and only then is a package created from it or the page shown.
ActionResult TMOD_EngDat::Engdat(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("ENGDAT");
    // Without a chosen partner there is no job to show, so the request goes over to the page where
    // one is selected.
    if (Sessions().GetSessionParameter("pselect").empty()) {
        rr.requestedDocument = "/odette/pselect";
        rr.roleOver = true;
        return {};
    }
    // What becomes part of the package's file names may not lead anywhere else.
    for (const std::string_view name : kNamePartFields) {
        const std::string value = rr.Param(name);
        if (value.empty() || IsValidNamePart(value))
            continue;
        // Removing the parameter keeps the value out of the job, since `UpdateJobData` walks
        // through what is left. The error entry made next also stops "create" and brings the saved
        // section back.
        rr.Params().Remove(name);
        XmlNode field = FormErrors(rr).AppendElement("field");
        field.SetAttribute("id", name);
        field.SetAttribute("value", value);
        field.SetAttribute("reason", "namepart");
        field.AppendTextElement("text", TrPage("No path separators, quotes, braces or control characters"));
    }
    std::string action = rr.Param("action");
    // A plain view has neither an action nor a section to save and needs no token.
    const bool changes = !action.empty() || !rr.Param("savesection").empty();
    if (changes)
        RequireToken(rr);
    // What a page of another partner's form holds is kept neither in this partner's envelope nor sent to it.
    if (changes && !PageFitsChosenPartner(Sessions(), rr)) {
        // Without "savesection" no table applies in `UpdateJobData` and nothing is stored. The
        // action is dropped too, except "back", which merely leaves the form.
        rr.Params().Remove("savesection");
        if (action != "back")
            action.clear();
    }
    // Held until the end of the request's work here, so that saving, creating and showing see the
    // same job even if the session sends another request meanwhile.
    auto area = Sessions().getModuleSession(ModuleID())->lock();
    // Saving comes before creating, so the section submitted together with "create" is part of the
    // package.
    UpdateJobData(rr, *area);
    if (action == "create" && !FormRefused(rr)) {
        // An empty result means that the envelope has a gap; the code goes on and shows the form
        // again with the alert.
        if (std::optional<ActionResult> created = CreateEngDatJob(rr, *area))
            return std::move(*created);
    }
    // Tested after the save, so leaving the form keeps what was typed.
    if (action == "back")
        return ActionResult::Text("<%/odette/tempdir?action=%>");
    try {
        AppendJobDefXML(rr, JobDataFor(*area, SelectedPartner()));
    } catch (const EODHTTPException&) {
        throw;
    } catch (const std::exception& error) {
        throw EODHTTPException(500, Format(TrPage("Error while retrieving engdat xml data: %s"), error.what()));
    }
    return GetTemplateStream("engform.xsl");
}

// Chooses the style sheet of the section and writes section and block to the module's node for it.
ActionResult TMOD_EngDat::EngdatForm(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("ENGDATFORM");
    // After a refusal the request's wish for another section is overruled by the section that was
    // saved, where the wrong field is.
    if (FormRefused(rr)) {
        rr.Params().Set("section", rr.Param("savesection"));
        rr.Params().Set("block", rr.Param("saveblock"));
    }
    const std::string section = rr.Param("section");
    const std::string block = rr.Param("block");
    XmlNode module = GetModuleNode(rr);
    if (section == "sde" || section == "rde") {
        module.SetAttribute("section", section);
        SetAttribute(module, "block", block, "1");
        return GetTemplateStream("contact.xsl");
    }
    // Whatever is neither a contact section nor "efc", an empty name included, is shown as the
    // header details.
    if (section != "efc") {
        SetAttribute(module, "section", section, "details");
        return GetTemplateStream("engdetails.xsl");
    }
    module.SetAttribute("section", "efc");
    SetAttribute(module, "block", block);
    return GetTemplateStream("efc.xsl");
}

// Writes the submitted fields of one section into the job held by the session. Parameters that the
// section's table does not know, such as "action" or "pid", are passed over.
void TMOD_EngDat::UpdateJobData(TRequestResponse& rr, TModuleSession& area) {
    const auto operation = SysWatch().BeginOperation("UpdateJobData");
    std::any* stored = area.getObj(kJobDataObj);
    auto* held = stored ? std::any_cast<std::shared_ptr<TEngDatJobData>>(stored) : nullptr;
    // With no job in the session there is nothing to update; `JobDataFor` builds one later in the
    // request.
    if (!held || !*held)
        return;
    XmlDocument& document = (*held)->xml;
    const XmlNode root = document.Root();
    const std::string section = rr.Param("savesection");
    const std::string block = rr.Param("saveblock");
    std::optional<int> efc;
    // The number is checked before the first value is written, so a block such as "2x" is refused
    // without leaving the job half updated.
    if (section == "efc" && !block.empty()) {
        efc = AllDigits(block) ? TryStrToInt(block) : std::nullopt;
        if (!efc)
            throw EIllegalParameterContent("Type of parameter \"block\" does not comply with EFC.");
    }
    for (const auto& [name, value] : rr.Params().Lines()) {
        // An empty parameter leaves the stored value as it is.
        if (value.empty())
            continue;
        if (section == "details") {
            const FormField* field = FindField(kDetailFields, name);
            if (!field)
                continue;
            ForceXPathAndSetValue("engenhanced/" + std::string(field->element), root, value);
            // The switch in the header applies to the files as well: it sets or clears the
            // compression of their descriptions. With two descriptions the loop addresses the
            // numbers 2 and 3, so it relies on numbers that run from 2 without gaps.
            if (field->name == "usegzip") {
                const std::size_t count = document.SelectNodes("//efc").size();
                for (std::size_t j = 0; j < count; ++j)
                    ForceXPathAndSetValue("engdat/" + EfcStep(static_cast<int>(j) + 2) + "/compression", root,
                                          value == "true" ? "gzip" : "");
            }
        } else if ((section == "sde" || section == "rde") && !block.empty()) {
            if (const FormField* field = FindField(kContactFields, name))
                ForceXPathAndSetValue("engdat/" + section + "/" + block + "/" + std::string(field->element), root,
                                      value);
        } else if (efc) {
            // Block "3" with "drawingnumber" writes to "dsd/drawingnumber" below the description
            // numbered 3. Without a block `efc` is empty and the fields are dropped.
            if (const FormField* field = FindField(kFileFields, name))
                ForceXPathAndSetValue("engdat/" + EfcStep(*efc) + "/" + std::string(field->element), root, value);
        }
    }
}

// Checks the job against the upload and queues the package. An empty result means that nothing was
// queued and an alert waits in the request.
std::optional<ActionResult> TMOD_EngDat::CreateEngDatJob(TRequestResponse& rr, TModuleSession& area) {
    const auto operation = SysWatch().BeginOperation("CREATEENGDATJOB");
    const WebUser user = SessionWebUser(Sessions());
    TEngDatJobData& job = JobDataFor(area, SelectedPartner());
    const Path upload = UploadFolder();
    // One listing serves both comparisons, so they judge the same set of files.
    const std::vector<FileInfo> uploaded = ListFolder(upload);
    const XmlNode engdat = job.xml.SelectNode("/partner/engdat");
    const auto described = [&](const std::string& name) {
        return engdat && std::ranges::any_of(engdat.Elements("efc"), [&](const XmlNode& efc) {
                   return GetChildValue("originalfilename", efc) == name;
               });
    };
    // An uploaded file without a description stops the creation, as it would enter the package
    // unannounced. The opposite case, a description without a file, is repaired below.
    for (const FileInfo& file : uploaded)
        if (!described(file.name))
            throw EODHTTPException(500, "Error in EngDat-JobData. Maybe temp-directory altered. Use formbuttons to "
                                        "navigate during jobcreateprocess.");

    // A description whose file was removed from the upload would take another file's place in the package: it goes,
    // and the others are numbered again in their order.
    XmlDocument document = job.xml.Clone();
    // The changes are made to the clone. If the creation stops further down, the session's job
    // still has its descriptions and numbers. Of the numbers 2, 3 and 4, with the file of 3 gone,
    // 4 becomes 3.
    if (const XmlNode node = document.SelectNode("/partner/engdat")) {
        int number = 2;
        for (const XmlNode efc : node.Elements("efc")) {
            const std::string name = GetChildValue("originalfilename", efc);
            if (std::ranges::find(uploaded, name, &FileInfo::name) == uploaded.end())
                efc.Remove();
            else
                efc.SetAttribute("filesequencenumber", std::to_string(number++));
        }
    }
    // What the settings leave out of the envelope is said on the form, which stays as it was filled in.
    if (const std::optional<EnvelopeGap> gap = FindEnvelopeGap(document)) {
        const std::unique_ptr<TPartnerDB> partner = user.Partner(SelectedPartner());
        // The text is made twice: here in the session's language for the alert, and below without
        // a language for the log.
        const std::string text = EnvelopeGapText(*gap, partner->GetName(), Sessions().GetSessionParameter("lang"));
        SysWatch().Warning(EnvelopeGapText(*gap, partner->GetName()));
        rr.AddAlert(TAlertType::atError, text);
        return std::nullopt;
    }
    SysWatch().Status(Tr("Creating new ENGDAT job"), 1);

    QueueEngdatPackage(std::move(document), upload, "HTTP-" + Sessions().GetSessionUser());
    // Reached only when queueing did not throw; after a failure the job is still there for another
    // try. The reference `job` is invalid from here on.
    area.deleteObject(kJobDataObj);
    return GetTemplateStream("engjobcreated.xsl");
}

// Works in two passes. The first returns a template text that calls the partner module and then
// this action again with "show"; the second finds the partner's data in the request's document and
// uses it.
ActionResult TMOD_EngDat::EvalEngdat(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("EVALENGDAT");
    if (rr.Param("action") != "show")
        return ActionResult::Text("<%/partnerdb/partnerxml%><%" + ModuleID() + "/evalengdat?action=show%>");
    std::string loc = rr.Param("loc");
    if (loc.empty())
        loc = "in";
    // "outs" and "outb" both lie below the outgoing folder; any other value is treated as
    // incoming.
    const bool sent = loc == "outs" || loc == "outb";
    XmlNode module = GetModuleNode(rr);
    XmlNode directory = module.Child("directory");
    if (!directory)
        directory = module.AppendElement("directory");
    directory.SetAttribute("type", sent ? "sent" : "incoming");
    const XmlNode folderNode = rr.Root().SelectNode("partnerdb/partner[@pid=" + XPathLiteral(rr.Param("pid")) + "]/" +
                                                    (sent ? "outdir" : "indir"));
    // The node is missing when "show" is requested without the first pass or when the partner is
    // not in the data.
    if (!folderNode)
        throw EODHTTPException(500, "Missing data. Maybe partnerxml wasn't called.");
    Path folder = DirMan().Decode(folderNode.Text());
    if (loc == "outs")
        folder /= kSentFolder;
    else if (loc == "outb")
        folder /= kOutgoingBackupFolder;
    // The folder is handed on as a parameter, and `EvalEngdatXML` compares it with the partner's
    // folders again. Its result is not needed: the message lands in the module's node, and errors
    // come as exceptions.
    rr.Params().Set("indir", folder.native());
    EvalEngdatXML(rr);
    return GetTemplateStream("engShow.xsl");
}

// Loads one message file of a partner and appends its XML form to the module's node. Partner, file
// name and folder are checked before the file is opened.
ActionResult TMOD_EngDat::EvalEngdatXML(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("EVALENGDATXML");
    const std::string keyCode = rr.Param("pid");
    const std::string file = rr.Param("file");
    std::string loc = rr.Param("loc");
    if (loc.empty())
        loc = "in";
    // Called directly, the user's partner limit holds as on every other page.
    const std::unique_ptr<TPartnerDB> partner = SessionWebUser(Sessions()).Partner(keyCode);
    // A bare name cannot lead out of the folder that is checked next.
    if (!IsBareName(file))
        throw EInvalidParameterValue("file", file);
    const Path incoming = DirMan().Decode(partner->GetDirIncoming());
    const Path outgoing = DirMan().Decode(partner->GetDirOutgoing());
    const Path folder = rr.Param("indir");
    // The folder must be one of three: incoming, sent, or the backup of outgoing files. With
    // "/data/p1/in" as the incoming folder, "/data/p1/in/" is accepted, while
    // "/data/p1/in/../other" becomes "/data/p1/other" and is refused.
    const std::string asked = Normalized(folder);
    if (asked != Normalized(incoming) && asked != Normalized(outgoing / kSentFolder) &&
        asked != Normalized(outgoing / kOutgoingBackupFolder))
        throw EInvalidParameterValue("indir", folder.native());
    // A folder of that name is answered like a missing file.
    if (!FileExists(folder / file) || DirectoryExists(folder / file))
        throw EODHTTPException(404, Format(TrPage("File \"%s\" not found in partner directory."), file));
    try {
        TEngDatMsg message = LoadENGDATMessage(folder / file, keyCode);
        if (!message.DataMsg || message.version == TEngDatMsgVersion::unknown)
            throw Exception("Message import failed. Unknown or corrupted message format.");
        // The message's data model is written to memory as XML and parsed again, because the page
        // needs it as nodes of the request's document.
        MemoryStream internal;
        if (!message.DataMsg->DataModel().WriteData(internal))
            throw Exception("Message import failed. Unknown or corrupted message format.");
        XmlNode copy = GetModuleNode(rr).AppendCopy(XmlDocument::Parse(internal.Data()).Root());
        copy.SetAttribute("engdatfilename", file);
        // Works on the copy in the request's document, so the added attributes are seen by the
        // style sheet and the message file stays unchanged. The setting decides whether the data
        // files are opened to look for tar archives.
        AddDataFileNames(copy, file, loc, folder, Settings().Get(kHttpAddTar));
        copy.SetAttribute("pid", keyCode);
    } catch (const EODHTTPException&) {
        throw;
    } catch (const std::exception& error) {
        throw EODHTTPException(500, Format("Error importing message: %s", error.what()));
    }
    return {};
}

} // namespace qx5
