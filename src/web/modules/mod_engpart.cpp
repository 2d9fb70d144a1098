/*
 * Leads a session from two stored profiles to a queued ENGDAT package: one page for the sender and
 * receiver choices, one for the file descriptions, then the creation. Between requests a
 * TEngPartJob sits in the module's locked session area, beside the four choices. EngPartXML makes
 * or renews it for the partner chosen in "/odette", getJobDataXML fills in its header and file
 * list, and createEngDatJob queues a pruned copy and drops it. EngPartXML has to run first, since
 * EngPartFiles throws without a stored job.
 */
#include "web/modules/mod_engpart.h"

#include "common/folders/dir_manager.h"
#include "common/oplog/sys_watch.h"
#include "common/settings/own_station_info.h"
#include "engdat/engdat_processing.h"
#include "foundation/xml_helpers.h"
#include "partners/oftp_partner_read.h"
#include "platform/files.h"
#include "platform/folder_listing.h"
#include "platform/format.h"
#include "web/modules/engpart_xml.h"
#include "web/modules/mod_engdat.h"
#include "web/modules/web_user.h"
#include "web/session_folders.h"

#include <algorithm>

namespace qx5 {
namespace {

using enum THandlerType;
using enum TParameterContentType;
using TEngPartJob = TMOD_EngPart::TEngPartJob;

// Session key of the job. The stored value must be exactly a std::shared_ptr<TEngPartJob>, or the
// any_cast in JobOf yields null.
constexpr std::string_view kEngPartJobObj = "EngpartJobObj";
// These names serve both as page parameters and as session variables. getJobDataXML reads the
// variables by literal name, so a rename has to be made there too.
constexpr std::string_view kChoices[]{"nabsabt", "nabsee", "nempfabt", "nempfee"};

struct TypedField {
    std::string_view parameter;
    std::string_view target; ///< below the file description
};

// Each parameter is also declared in the constructor, with a twin whose name ends in "ex".
// EngPartFiles forms the twin's name by appending those two letters.
constexpr TypedField kTypedFields[]{
    {"filestatus_coded", "filestatuscoded"},
    {"filestatus", "filestatus"},
    {"itemengineeringdepartment", "itemengineeringdepartment"},
    {"drawing_company", "dsd/drawingcompanycoded"},
    {"drawing_type", "dsd/drawingtypecoded"},
    {"drawing_number", "dsd/drawingnumber"},
    {"drawing_size", "dsd/drawingsizecoded"},
    {"drawing_description", "dsd/drawingdescription"},
    {"design_revision_number", "dsd/drawingrevisionnumber"},
    {"engineering_change_number", "dsd/engineeringchangenumber"},
    {"date_coded", "dsd/datecoded"},
};

/// The first child element of that name whose attribute "nummer" is the text; none for an empty text.
XmlNode Numbered(XmlNode parent, std::string_view name, std::string_view number) {
    // A null parent gives a null node, so calls can be nested: when the outer level is not found,
    // the inner lookup finds nothing either.
    if (!parent || number.empty())
        return {};
    for (const XmlNode child : parent.Elements(name))
        if (GetAttribute("nummer", child) == number)
            return child;
    return {};
}

// A profile is named after the partner's key: key "ABC" gives "Engpart\ABC.dat" below the place
// that $DATA$ decodes to.
Path ProfileFile(std::string_view name) {
    return DirMan().Decode("$DATA$\\Engpart\\" + std::string(name) + ".dat");
}

/// The version of a profile's first company's first location, or empty.
std::string PlantVersion(const engpart::Absender& profile) {
    // Both lists are tested first because front() on an empty one is undefined.
    if (profile.firmen.empty() || profile.firmen.front().werke.empty())
        return {};
    return ToUtf8(profile.firmen.front().werke.front().VerEngDat);
}

// Hands out a shared pointer of its own, so a caller's job stays alive even after the area's entry
// is deleted. Null when nothing is stored.
std::shared_ptr<TEngPartJob> JobOf(TModuleSession& area) {
    std::any* stored = area.getObj(kEngPartJobObj);
    auto* job = stored ? std::any_cast<std::shared_ptr<TEngPartJob>>(stored) : nullptr;
    return job ? *job : nullptr;
}

/// The plant and company numbers that the last filled contact refers to.
struct References {
    // Both hold values of the "nummer" attribute: a plant is looked up by `firma` first and then
    // by `werk` within that company.
    std::string werk;
    std::string firma;
};

/// Fills a contact from the chosen end receiver, its plant and its department of one profile.
void FillContact(XmlNode contact, const XmlDocument& engPartData, std::string_view abt, std::string_view ee,
                 References& refs) {
    // What another contact's receiver left must not choose this one's plant.
    refs = {};
    const XmlNode root = engPartData.Root();
    // The way leads from the department to its receiver, and from the receiver's two references to
    // the plant. The receiver is searched only within the chosen department, so its number alone
    // does not identify it.
    const XmlNode department = Numbered(root.Child("abteilungen"), "abteilung", abt);
    // An element that the profile lacks leaves the contact's field as it is; one that is present
    // but empty is still written.
    const auto copy = [&](XmlNode from, std::string_view source, std::string_view target) {
        if (const XmlNode value = from.Child(source))
            ForceXPathAndSetValue(target, contact, value.Text());
    };
    if (const XmlNode receiver = Numbered(department, "empfaenger", ee)) {
        if (const XmlNode werk = receiver.Child("refwerk"))
            refs.werk = werk.Text();
        if (const XmlNode firma = receiver.Child("reffirma"))
            refs.firma = firma.Text();
        copy(receiver, "name", "department1");
        copy(receiver, "telefon", "telephone2");
        copy(receiver, "fax", "fax");
        copy(receiver, "email", "mail");
        copy(receiver, "adrcode", "adrcode");
        copy(receiver, "sms", "sms");
    }
    // Without a receiver both references are still empty, and Numbered finds nothing for an empty
    // number, so no plant fields are written then.
    if (const XmlNode plant = Numbered(Numbered(root.Child("anschriften"), "firma", refs.firma), "werk", refs.werk)) {
        copy(plant, "bez", "partynamecoded");
        // Here "firma" and "werk" are text elements inside the plant, not the numbered elements of
        // the same names that the lookup passed through.
        copy(plant, "firma", "partyname");
        copy(plant, "werk", "addressline1");
        copy(plant, "str", "addressline2");
        copy(plant, "ort", "addressline3");
        copy(plant, "plzort", "addressline4");
        copy(plant, "land", "countrycode");
    }
    // Needs only the department, so "department2" is filled even when no receiver matched.
    if (department)
        copy(department, "abtbez", "department2");
}

// Repeats the plant lookup of FillContact with the references it left. The profile must be the one
// those references came from, since the numbers mean nothing in the other.
XmlNode PlantOf(const XmlDocument& data, const References& refs) {
    return Numbered(Numbered(data.Root().Child("anschriften"), "firma", refs.firma), "werk", refs.werk);
}

// Gives an empty text when no such receiver is found, and getJobDataXML tests for that before it
// writes the code anywhere.
std::string AddressCodeOf(const XmlDocument& data, std::string_view abt, std::string_view ee) {
    const XmlNode receiver = Numbered(Numbered(data.Root().Child("abteilungen"), "abteilung", abt), "empfaenger", ee);
    return receiver ? GetChildValue("adrcode", receiver) : std::string();
}

} // namespace

TMOD_EngPart::TMOD_EngPart(WebContext& context) : TServerModule(context, std::string(kModuleId)) {
    SetDefaultLayout(true);
    // The two XML actions return an empty result; their answer is what they append to the
    // request's module node.
    AddAction({"/engpartxml"}, htXML, [this](TRequestResponse& rr) { return EngPartXML(rr); });
    AddAction({"/jobxml"}, htXML, [this](TRequestResponse& rr) { return GetJobDataXMLAction(rr); });
    TActionDescriptor& page = AddAction({"/engpart"}, htTEMPLATE, [this](TRequestResponse& rr) { return EngPart(rr); });
    page.AddParameter("action", pd_ALL, 10).AddParameter("pid", pd_ALPHANUM, 12);
    for (const std::string_view choice : kChoices)
        page.AddParameter(std::string(choice), pd_ALL, 10);
    TActionDescriptor& files =
        AddAction({"/files"}, htTEMPLATE, [this](TRequestResponse& rr) { return EngPartFiles(rr); });
    files.AddParameter("file", pd_NUM, 3)
        .AddParameter("show", pd_NUM, 3)
        .AddParameter("action", pd_ALL, 10)
        .AddParameter("dataformat", pd_NUM, 3)
        .AddParameter("cadsystem", pd_NUM, 3)
        .AddParameter("filestatus_coded", pd_ALL, 3)
        .AddParameter("filestatus", pd_ALL, 35)
        .AddParameter("itemengineeringdepartment", pd_ALL, 35)
        .AddParameter("drawing_company", pd_ALL, 2)
        .AddParameter("drawing_type", pd_ALL, 3)
        .AddParameter("drawing_number", pd_ALL, 35)
        .AddParameter("drawing_size", pd_ALL, 2)
        .AddParameter("drawing_description", pd_ALL, 70)
        .AddParameter("design_revision_number", pd_ALL, 35)
        .AddParameter("engineering_change_number", pd_ALL, 17)
        .AddParameter("date_coded", pd_NUM, 6)
        .AddParameter("pid", pd_ALPHANUM, 12);
    // One flag for each field of the form that can go to all files at once. EngPartFiles treats
    // only the value "true" as set.
    for (const std::string_view flag :
         {"dataformatex", "cadsystemex", "filestatus_codedex", "filestatusex", "itemengineeringdepartmentex",
          "drawing_companyex", "drawing_typeex", "drawing_numberex", "drawing_sizeex", "drawing_descriptionex",
          "design_revision_numberex", "engineering_change_numberex", "date_codedex"})
        files.AddParameter(std::string(flag), pd_ALPHA, 4);
}

// Built from the same root and session ID as the upload folder in "/odette", which is how the
// files uploaded there are found here.
Path TMOD_EngPart::UploadFolder() const {
    return SessionFolder(Context().tempRoot, Sessions().GetSessionID());
}

// The partner lives in the session area of "/odette", not in this module's own. The callers fetch
// it before they lock their own area.
std::string TMOD_EngPart::SelectedPartner() {
    return Sessions().getModuleSession("/odette")->lock()->getVar("pselect");
}

// Shows the page of choices, or takes its form "frmep1", stores the four choices and points the
// request at "/files". The XML has to be appended before the template is returned.
ActionResult TMOD_EngPart::EngPart(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("ENGPART");
    if (rr.Param("action") != "frmep1") {
        EngPartXML(rr);
        return GetTemplateStream("engpart.xsl");
    }
    RequireToken(rr);
    // A page of another partner chose among that partner's receivers.
    if (!PageFitsChosenPartner(Sessions(), rr)) {
        EngPartXML(rr);
        return GetTemplateStream("engpart.xsl");
    }
    // "/files" reads a parameter of the same name, and this value was meant for the first page
    // only.
    rr.Params().Remove("action");
    {
        // The block releases the area before the request goes on to "/files", whose handler locks
        // the same area.
        auto area = Sessions().getModuleSession(ModuleID())->lock();
        for (const std::string_view choice : kChoices)
            area->setVar(choice, rr.Param(choice));
    }
    rr.requestedDocument = ModuleID() + "/files";
    rr.roleOver = true;
    return {};
}

// Takes the lock and passes the area on. EngPartFiles already holds that lock and therefore calls
// the other overload.
ActionResult TMOD_EngPart::EngPartXML(TRequestResponse& rr) {
    const std::string keyCode = SelectedPartner();
    auto area = Sessions().getModuleSession(ModuleID())->lock();
    EngPartXML(rr, *area, keyCode);
    return {};
}

// Brings the stored job in line with the partner and appends both profiles to the module node. The
// profiles are read when the job is new or the partner has changed; other requests are answered
// from the session.
void TMOD_EngPart::EngPartXML(TRequestResponse& rr, TModuleSession& area, const std::string& keyCode) {
    const auto operation = SysWatch().BeginOperation("ENGPARTXML");
    XmlNode module = GetModuleNode(rr);
    if (keyCode.empty())
        throw EODHTTPException(400, "missing pid");
    SessionWebUser(Sessions()).Partner(keyCode);
    std::shared_ptr<TEngPartJob> job = JobOf(area);
    // Filled at most once in a request: a new job loads the profile, and the partner step below
    // then finds it here.
    std::optional<engpart::Absender> own;
    const Path ownFile = DirMan().Decode("$DATA$\\Engpart\\Engpart_own.dat");
    const auto loadOwn = [&] {
        own = LoadEPAbsender(ownFile);
        // Reset first, so that no former partner's version survives. The own plant's version
        // replaces the "1", and the partner's replaces both: own "2" and partner "3" give "3", own
        // "2" and no partner version give "2".
        job->engVersion = "1";
        if (const std::string version = PlantVersion(*own); !version.empty())
            job->engVersion = version;
        job->AbsData = AbsenderXMLSubset(*own);
        job->AbsData.Root().SetAttribute("fname", ownFile.filename().native()); // no server path for the browser
        job->AbsData.Root().SetAttribute("ssid", ToUtf8(TOwnStationInfo::GetOwnOdetteID()));
    };
    if (!job) {
        // Has to exist before loadOwn runs, which writes through this pointer.
        job = std::make_shared<TEngPartJob>();
        loadOwn();
        // Stored before the partner is read. If that step throws, the job stays with an empty
        // partner key, and the next request takes the partner step again.
        area.setObj(kEngPartJobObj, job);
    }
    // True for a new job as well, since its key is empty and `keyCode` is not.
    if (job->partnerKey != keyCode) {
        if (!own)
            loadOwn();
        TOFTPPartnerRead partner;
        if (!partner.SetPartner(keyCode))
            throw EInvalidParameterValue("pid", keyCode);
        const Path partnerFile = ProfileFile(keyCode);
        engpart::Empfaenger recipient = LoadEPEmpfaenger(partnerFile);
        recipient.MatchOwnSettings(*own);
        if (const std::string version = PlantVersion(recipient); !version.empty())
            job->engVersion = version;
        job->EmpfData = EmpfaengerXMLSubset(recipient, *own);
        const XmlNode root = job->EmpfData.Root();
        root.SetAttribute("fname", partnerFile.filename().native());
        root.SetAttribute("ssid", ToUtf8(partner.GetSSID()));
        root.SetAttribute("sfid", ToUtf8(partner.GetSFID()));
        // A change of partner starts an empty definition: the header and the descriptions typed
        // for the former partner go, and getJobDataXML describes the uploaded files afresh.
        job->JobData = XmlDocument();
        job->JobData.CreateRoot("partner").SetAttribute("key", keyCode);
        GenerateDefaultExtInfo(job->JobData, partner);
        // Set last: if a step above throws, the key still differs and the next request repeats the
        // whole step instead of using a half-filled job.
        job->partnerKey = keyCode;
    }
    module.AppendCopy(job->AbsData.Root());
    module.AppendCopy(job->EmpfData.Root());
}

ActionResult TMOD_EngPart::GetJobDataXMLAction(TRequestResponse& rr) {
    auto area = Sessions().getModuleSession(ModuleID())->lock();
    getJobDataXML(rr, *area);
    return {};
}

// Completes the stored definition from the choices, the profiles and the upload folder, then puts
// a copy into the module node. It can run again on the same job, because values are set at fixed
// paths and files already described are skipped. Without a job it does nothing.
void TMOD_EngPart::getJobDataXML(TRequestResponse& rr, TModuleSession& area) {
    const auto operation = SysWatch().BeginOperation("ENGPARTJOBXML");
    const std::shared_ptr<TEngPartJob> job = JobOf(area);
    if (!job)
        return;
    XmlNode root = job->JobData.Root();
    if (!root)
        root = job->JobData.CreateRoot("partner");
    root.SetAttribute("key", job->partnerKey);
    XmlNode engdat = root.Child("engdat");
    if (!engdat)
        engdat = root.AppendElement("engdat");
    engdat.SetAttribute("version", job->engVersion);
    const std::string absAbt = area.getVar("nabsabt");
    const std::string absEE = area.getVar("nabsee");
    const std::string empfAbt = area.getVar("nempfabt");
    const std::string empfEE = area.getVar("nempfee");

    // Shared by both contacts and overwritten by each FillContact, so the sender's plant has to be
    // looked up before the receiver's contact is filled.
    References refs;
    FillContact(ForceXPath("sde/contact1", engdat), job->AbsData, absAbt, absEE, refs);
    if (const XmlNode plant = PlantOf(job->AbsData, refs)) {
        const std::string forwarding = GetChildValue("forwardingtype", plant);
        if (const std::string code = AddressCodeOf(job->AbsData, absAbt, absEE);
            (forwarding == "2" || forwarding == "3") && !code.empty())
            ForceXPathAndSetValue("engenhanced/unhreplyto", root, code);
    }
    FillContact(ForceXPath("rde/contact1", engdat), job->EmpfData, empfAbt, empfEE, refs);
    const XmlNode enhanced = ForceXPath("engenhanced", root);
    ForceXPathAndSetValue("unhreceivertype", enhanced, "ssid");
    ForceXPathAndSetValue("unhsendertype", enhanced, "ssid");
    if (const XmlNode plant = PlantOf(job->EmpfData, refs)) {
        if (const XmlNode font = plant.Child("zeichensatzengdat"))
            ForceXPathAndSetValue("font", enhanced, font.Text());
        // What counts is that there is a text, not which one: a non-empty "compression" switches
        // "usegzip" on.
        if (!GetChildValue("compression", plant).empty())
            ForceXPathAndSetValue("usegzip", enhanced, "true");
        // Types "2" and "3" put the address code into "unhforward", types "1" and "3" into
        // "userfilepart"; other types take "userfilepart" from the plant's "dateikennungengdat".
        // With code "K7", type "3" sets both to "K7", while type "2" sets "unhforward" to "K7" and
        // "userfilepart" to the plant's name. Type "1" without a code sets neither.
        const std::string forwarding = GetChildValue("forwardingtype", plant);
        const std::string code = AddressCodeOf(job->EmpfData, empfAbt, empfEE);
        if ((forwarding == "2" || forwarding == "3") && !code.empty())
            ForceXPathAndSetValue("unhforward", enhanced, code);
        if (forwarding == "1" || forwarding == "3") {
            if (!code.empty())
                ForceXPathAndSetValue("userfilepart", enhanced, code);
        } else if (const std::string name = GetChildValue("dateikennungengdat", plant); !name.empty()) {
            ForceXPathAndSetValue("userfilepart", enhanced, name);
        }
    }

    // Each uploaded file keeps its own description, found by its name, so that removing a file moves no data
    // onto another; a new file gets the next free number.
    int next = 2;
    // Goes one past the highest number in use: with 2 and 5 present, a new file gets 6. The gap
    // stays until createEngDatJob numbers the copy.
    for (const XmlNode efc : engdat.Elements("efc"))
        next = std::max(next, GetAttributeInteger(efc, "filesequencenumber") + 1);
    for (const FileInfo& file : ListFolder(UploadFolder())) {
        const auto efcs = engdat.Elements("efc");
        if (std::ranges::any_of(
                efcs, [&](const XmlNode& efc) { return GetChildValue("originalfilename", efc) == file.name; }))
            continue;
        XmlNode efc = engdat.AppendElement("efc");
        efc.SetAttribute("filesequencenumber", std::to_string(next++));
        ForceXPathAndSetValue("originalfilename", efc, file.name);
    }

    XmlNode jobdata = GetModuleNode(rr).Child("jobdata");
    if (!jobdata)
        jobdata = GetModuleNode(rr).AppendElement("jobdata");
    for (XmlNode child : jobdata.Children())
        child.Remove();
    jobdata.AppendCopy(root);
}

// Applies the posted form to the stored job, then creates the package or shows the page again.
// "create" applies the fields just as "apply" does, so the last edits on the page go into the
// package.
ActionResult TMOD_EngPart::EngPartFiles(TRequestResponse& rr) {
    const auto operation = SysWatch().BeginOperation("ENGPARTFILES");
    // The number that getJobDataXML gives to the first file. It stays when no form is applied;
    // otherwise "show" replaces it.
    std::string shown = "2";
    const std::string keyCode = SelectedPartner();
    auto area = Sessions().getModuleSession(ModuleID())->lock();
    const std::shared_ptr<TEngPartJob> job = JobOf(*area);
    if (!job)
        throw EODHTTPException(500, "no jobobject found");
    std::string action = rr.Param("action");
    if (action == "apply" || action == "create") {
        RequireToken(rr);
        // What a page of another partner describes is applied to no file of this one, nor sent.
        if (!PageFitsChosenPartner(Sessions(), rr))
            action.clear();
    }
    if (action == "apply" || action == "create") {
        // "file" is the sequence number of the description the form was filled in for, "show" that
        // of the one to display next.
        const std::string file = rr.Param("file");
        shown = rr.Param("show");
        const std::vector<XmlNode> all = job->JobData.SelectNodes("/partner/engdat/efc");
        const auto found = std::ranges::find_if(
            all, [&](const XmlNode& efc) { return GetAttribute("filesequencenumber", efc) == file; });
        // Thrown before a field is written, so an unknown number leaves the job unchanged.
        if (found == all.end())
            throw EInvalidParameterValue("file", file);
        const XmlNode chosen = *found;
        // An empty value reaches only the chosen file, even with the flag set. "A4" with the flag
        // goes to all descriptions, but clearing the field for one file does not clear it for the
        // others.
        const auto apply = [&](std::string_view target, const std::string& value, bool toAll) {
            if (!value.empty() && toAll)
                for (const XmlNode efc : all)
                    ForceXPathAndSetValue(target, efc, value);
            else
                ForceXPathAndSetValue(target, chosen, value);
        };
        // Takes over an entry of one of the partner's lists: its number is kept as an attribute of
        // the description, and its texts are copied to the paired elements. An empty or unknown
        // number changes nothing.
        const auto fromList = [&](std::string_view list, std::string_view name, std::string_view attribute,
                                  std::initializer_list<std::pair<std::string_view, std::string_view>> pairs) {
            const XmlNode entry = Numbered(job->EmpfData.Root().Child(list), name, rr.Param(attribute));
            if (!entry)
                return;
            const bool toAll = rr.Param(std::string(attribute) + "ex") == "true";
            if (toAll)
                SetAttribute(all, attribute, rr.Param(attribute));
            else
                SetAttribute(chosen, attribute, rr.Param(attribute));
            for (const auto& [source, target] : pairs)
                apply(target, GetChildValue(source, entry), toAll);
        };
        fromList("dataformats", "dataformat", "dataformat",
                 {{"exchform", "fileformat"},
                  {"exchformcode", "fileformatcoded"},
                  {"exchversion", "fileformatversion"},
                  {"fontcode", "datacodecoded"},
                  {"font", "datacode"}});
        fromList("cadsystems", "cadsystem", "cadsystem",
                 {{"cadsys", "generatingsystem"}, {"cadversion", "generatingsystemversion"}});
        // Typed fields are written even when empty, which is how the user clears one.
        for (const TypedField& field : kTypedFields)
            apply(field.target, rr.Param(field.parameter), rr.Param(std::string(field.parameter) + "ex") == "true");
    }
    // Returns before getJobDataXML could describe files added in the meantime; createEngDatJob
    // refuses those.
    if (action == "create")
        return createEngDatJob(*area, keyCode);
    getJobDataXML(rr, *area);
    EngPartXML(rr, *area, keyCode);
    area->setVar("engpartfile", shown);
    return GetTemplateStream("engpartfiles.xsl");
}

// Checks that job, partner and upload folder still agree, then queues the package. The stored job
// is dropped last, so after an exception it is still there for another try.
ActionResult TMOD_EngPart::createEngDatJob(TModuleSession& area, const std::string& keyCode) {
    const auto operation = SysWatch().BeginOperation("CREATEENGPARTJOB");
    const std::shared_ptr<TEngPartJob> job = JobOf(area);
    if (!job || job->partnerKey != keyCode)
        throw EODHTTPException(500, "Error in EngDat-JobData. Wrong partner-id. Use formbuttons to navigate during "
                                    "jobcreateprocess.");
    const Path upload = UploadFolder();
    const std::vector<FileInfo> uploaded = ListFolder(upload);
    const std::vector<XmlNode> efcs = job->JobData.SelectNodes("/partner/engdat/efc");
    // An uploaded file without a description stops the creation. The reverse, a description
    // without a file, is no error and is dropped below.
    for (const FileInfo& file : uploaded)
        if (std::ranges::none_of(
                efcs, [&](const XmlNode& efc) { return GetChildValue("originalfilename", efc) == file.name; }))
            throw EODHTTPException(500, "Error in EngDat-JobData. Maybe temp-directory altered. Use formbuttons to "
                                        "navigate during jobcreateprocess.");
    // A description whose file was removed goes, and the others are numbered again in their order.
    XmlDocument document = job->JobData.Clone();
    // Starts at 2 as in getJobDataXML: of descriptions 2, 3 and 4, when the file of 3 is gone, 4
    // becomes 3. Only the copy is renumbered, so the session's job keeps its numbers if queueing
    // fails.
    int number = 2;
    // The loop runs over a separate list of nodes, so removing one from the document does not
    // upset it.
    for (const XmlNode efc : document.SelectNodes("/partner/engdat/efc")) {
        if (std::ranges::find(uploaded, GetChildValue("originalfilename", efc), &FileInfo::name) == uploaded.end())
            efc.Remove();
        else
            efc.SetAttribute("filesequencenumber", std::to_string(number++));
    }
    SysWatch().Status(Tr("Creating new ENGPART job."), 1);
    QueueEngdatPackage(std::move(document), upload, "HTTP-" + Sessions().GetSessionUser());
    // From here "/files" throws until "/engpart" has made a new job. The four choices stay in the
    // area.
    area.deleteObject(kEngPartJobObj);
    return GetTemplateStream("jobcreated.xsl");
}

} // namespace qx5
