/*
 * Holds an operator's choices for one send job over a pair of loaded profiles and turns them into
 * the job document. Start fills the profiles and the file list that the other methods work on.
 * Parties are kept as positions in the profiles' department and receiver lists, while the files
 * hold formats and CAD systems as record numbers in text form. A change of own department or
 * receiver runs on into the file descriptions. Parties resolves the positions to companies and
 * locations, BuildDocument swaps the numbers for codes and names, and Finish passes the result on
 * for packaging.
 */
#include "engdat/engpart_selection.h"

#include "common/folders/dir_manager.h"
#include "common/settings/own_station_info.h"
#include "foundation/numbers.h"
#include "partners/oftp_partner_read.h"
#include "platform/ansi_string.h"
#include "platform/error.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5 {
namespace {

using namespace engpart;
using enum EngFileInfo;

// Profile text is AnsiString, while choice lists and file descriptions hold UTF-8. Converting here
// lets ChangeAbsFach compare department names in one encoding.
std::string U(const AnsiString& text) {
    return ToUtf8(text);
}

/// The record of that number, or the first; null only for an empty list.
template <typename Record>
std::pair<const Record*, std::size_t> ByNumber(const std::vector<Record>& records, int number) {
    // The position is returned with the record because Parties uses it to find the matching entry
    // in a parallel list. With numbers 1 and 4, asking for 4 gives position 1, and asking for 6
    // falls back to record 1 at position 0.
    for (std::size_t i = 0; i < records.size(); ++i)
        if (records[i].nummer == number)
            return {&records[i], i};
    return {records.empty() ? nullptr : &records.front(), 0};
}

template <typename Record>
const Record* FindNummer(const std::vector<Record>& records, int number) {
    // Unlike ByNumber there is no fallback: an unknown number gives null, so a stale reference is
    // not mistaken for another record. The pointer leads into the vector and is good only while
    // that vector stays unchanged.
    const auto found = std::ranges::find_if(records, [&](const Record& r) { return r.Nummer == number; });
    return found == records.end() ? nullptr : &*found;
}

// The result is empty when the text does not convert, so callers can treat such an entry as naming
// no record.
std::optional<int> AsNumber(const std::string& text) {
    return TryStrToInt(text);
}

// The internal ID is not set here because the two sides take it from different places; Parties
// fills it in afterwards.
TEngFrameSide SideOf(const Anschrift3& plant, const ZielAbteilung& department, const EndEmpf3& receiver) {
    return {.plant = FramePlantOf(plant),
            .contact = {.department1 = U(department.AbtBez),
                        .department2 = U(receiver.Name),
                        .telephone2 = U(receiver.Telefon),
                        .fax = U(receiver.Fax),
                        .mail = U(receiver.EMail)},
            .addressCode = U(receiver.adrCode)};
}

/// The location that an end receiver names; an unknown company means the first, an unknown location the company's
/// first. Null only for a profile without companies or locations, which loading never leaves.
const Anschrift3* LocationOf(const Absender& profile, const EndEmpf3& receiver) {
    // Both steps fall back separately: a known company with an unknown location number still gives
    // that company's first location, not the first company's.
    const Firma3* company = ByNumber(profile.firmen, receiver.refFirma).first;
    return company ? ByNumber(company->werke, receiver.refWerk).first : nullptr;
}

} // namespace

// Can be called again for a new job: the earlier choices, files and lists are dropped before
// loading, so positions into the old profiles cannot outlive them.
void TEngpartSelection::Start(const Path& absFile, const Path& empfFile, const std::vector<Path>& files) {
    ab = Absender::Create();
    em = Empfaenger::Create();
    files_.clear();
    ownDepartment_.reset();
    ownReceiver_.reset();
    partnerDepartment_.reset();
    partnerReceiver_.reset();
    formats_.clear();
    lastFachAbt.clear();
    cadSystems_.clear();
    // A profile that cannot be used leaves the defaults, which offer nothing to choose.
    try {
        ab.LoadFromFile(absFile);
        em.LoadFromFile(empfFile);
    } catch (...) {
        // Both profiles are reset even when only the second failed to load, so the object never
        // keeps an own profile without its partner. The error still reaches the caller.
        ab = Absender::Create();
        em = Empfaenger::Create();
        throw;
    }
    // Needs the loaded own profile. Parties later reads the partner's settings by the positions of
    // the own company and location, so this has to come before that.
    em.MatchOwnSettings(ab);
    for (const CADSystem3& system : ab.cadSystems)
        cadSystems_.push_back({U(system.CADSys), system.Nummer});
    for (const Path& file : files) {
        // Only a package's own files are left out: other names that start with "ENG" are data like any other.
        if (MakeEngDATFrame::IsPackageName(file.filename().native()))
            continue;
        // The reference is used only within this pass, since the next emplace_back may move the
        // elements.
        EngpartSendFile& added = files_.emplace_back();
        added.file = file;
        added.description.Set(FName1, file.filename().native());
        // Holds the record's number as text, not the system's name; BuildDocument looks the number
        // up when the document is built.
        added.description.Set(NameSystem, cadSystems_.empty() ? "" : std::to_string(cadSystems_.front().number));
        added.description.Set(DFCod, "0");
        added.description.Set(DFKlar, "none");
    }
    // The first choices are made only now because they write the department and default format
    // into the files added above. The own side goes first, as ChangeEmpfEE does nothing without an
    // own receiver.
    if (!ab.departments.empty())
        ChangeAbsFach(0);
    if (!PartnerDepartments().empty())
        ChangeEmpFach(0);
}

// Departments without receivers are listed too, so a position in this list is directly the index
// that ChangeAbsFach takes.
std::vector<std::string> TEngpartSelection::OwnDepartments() const {
    std::vector<std::string> names;
    for (const ZielAbteilung& department : ab.departments)
        names.push_back(U(department.AbtBez));
    return names;
}

// Departments without receivers are skipped, so positions here can differ from those in the
// profile. PartnerDepartment counts in the same way, and the two conditions must stay alike.
std::vector<std::string> TEngpartSelection::PartnerDepartments() const {
    std::vector<std::string> names;
    for (const ZielAbteilung& department : em.departments)
        if (!department.names.empty())
            names.push_back(U(department.AbtBez));
    return names;
}

std::vector<std::string> TEngpartSelection::OwnReceivers() const {
    std::vector<std::string> names;
    if (ownDepartment_)
        for (const EndEmpf3& receiver : ab.departments[*ownDepartment_].names)
            names.push_back(U(receiver.Name));
    return names;
}

std::vector<std::string> TEngpartSelection::PartnerReceivers() const {
    std::vector<std::string> names;
    if (partnerDepartment_)
        for (const EndEmpf3& receiver : em.departments[*partnerDepartment_].names)
            names.push_back(U(receiver.Name));
    return names;
}

void TEngpartSelection::ChangeAbsFach(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= ab.departments.size()) {
        // An index outside the list, such as -1 for no selection, drops the receiver but keeps the
        // department. IsAbsEmpfOkay then returns false and no document can be built.
        ownReceiver_.reset();
        return;
    }
    ownDepartment_ = static_cast<std::size_t>(index);
    const ZielAbteilung& department = ab.departments[*ownDepartment_];
    // Cleared first, because the old position belongs to the previous department's list and could
    // lie beyond the end of the new one.
    ownReceiver_.reset();
    if (!department.names.empty())
        ClickEEAbs(0);
    // Files that still carry the department chosen before follow the new one; typed entries stay.
    const std::string name = U(department.AbtBez);
    // If the last department was "Design", files marked "Design", blank and "Tooling" become
    // "Body", "Body" and "Tooling" on a change to "Body".
    for (EngpartSendFile& file : files_)
        if (file.description.Get(Abt).empty() || file.description.Get(Abt) == lastFachAbt)
            file.description.Set(Abt, name);
    // Stored only after the loop, which still needs the previous name for its comparison.
    lastFachAbt = name;
}

// Rebuilds the format list for the chosen receiver and then adjusts the files to it. An index out
// of range leaves the receiver, formats and files as they were.
void TEngpartSelection::ClickEEAbs(int index) {
    if (!ownDepartment_)
        return;
    const auto& receivers = ab.departments[*ownDepartment_].names;
    if (index < 0 || static_cast<std::size_t>(index) >= receivers.size())
        return;
    ownReceiver_ = static_cast<std::size_t>(index);
    const EndEmpf3& receiver = receivers[*ownReceiver_];
    formats_.clear();
    // The count comes from the profile, so it is limited before it serves as an array bound: -1
    // gives no formats, and a count above kMaxReferences gives kMaxReferences.
    const int count = std::clamp(receiver.countFormat, 0, kMaxReferences);
    // References 4, 9 and 2 with no format 9 leave the choices 4 and 2. Each choice keeps its
    // number, so the gap does not matter later.
    for (int i = 0; i < count; ++i)
        if (const Datenformat3* format = FindNummer(ab.formats, receiver.refFormat[static_cast<std::size_t>(i)]))
            formats_.push_back({U(format->ExchForm), format->Nummer});
    SetDefaultFormat(formats_);
}

// With formats 4 and 2 on offer, a file set to 2 keeps it and one set to 7 gets 4. With none on
// offer, files return to the "0" and "none" that Start gives them.
void TEngpartSelection::SetDefaultFormat(const std::vector<EngpartChoice>& formats) {
    for (EngpartSendFile& file : files_) {
        if (formats.empty()) {
            file.description.Set(DFCod, "0");
            file.description.Set(DFKlar, "none");
            continue;
        }
        // A file keeps a format that this receiver takes too; any other gets the receiver's first.
        const auto number = AsNumber(file.description.Get(DFCod));
        if (number && std::ranges::any_of(formats, [&](const EngpartChoice& c) { return c.number == *number; }))
            continue;
        file.description.Set(DFCod, std::to_string(formats.front().number));
        file.description.Set(DFKlar, formats.front().name);
    }
}

// The counter rises only for departments with receivers, because the emptiness test comes first.
// If the first of three departments is empty, index 1 gives the third. A negative or too large
// index gives null.
const ZielAbteilung* TEngpartSelection::PartnerDepartment(int index) const {
    int seen = 0;
    for (const ZielAbteilung& department : em.departments)
        if (!department.names.empty() && seen++ == index)
            return &department;
    return nullptr;
}

void TEngpartSelection::ChangeEmpFach(int index) {
    const ZielAbteilung* department = PartnerDepartment(index);
    if (!department)
        return;
    // Turns the listed department back into its position in the full list, which the other methods
    // index with. This works because the pointer leads into that same vector.
    partnerDepartment_ = static_cast<std::size_t>(department - em.departments.data());
    // Position 0 exists, since PartnerDepartment returns only departments with receivers. It is
    // set even while no own receiver is chosen.
    partnerReceiver_ = 0;
    if (IsAbsEmpfOkay())
        ChangeEmpfEE(0);
}

// Works only once both sides have a receiver, so the own side has to be chosen first.
void TEngpartSelection::ChangeEmpfEE(int index) {
    if (!IsAbsEmpfOkay())
        return;
    const auto& receivers = em.departments[*partnerDepartment_].names;
    if (index < 0 || static_cast<std::size_t>(index) >= receivers.size())
        return;
    partnerReceiver_ = static_cast<std::size_t>(index);
}

std::string TEngpartSelection::PartnerCompression() const {
    if (!partnerDepartment_ || !partnerReceiver_)
        return {};
    const Anschrift3* location = LocationOf(em, em.departments[*partnerDepartment_].names[*partnerReceiver_]);
    return location ? U(location->KompPartner.Compression) : std::string();
}

bool TEngpartSelection::FileCodeEnabled() const {
    if (!partnerDepartment_ || !partnerReceiver_)
        return false;
    const Anschrift3* location = LocationOf(em, em.departments[*partnerDepartment_].names[*partnerReceiver_]);
    return location && (location->Forwarding == 0 || location->Forwarding == 2);
}

std::string TEngpartSelection::FileCode() const {
    if (!partnerDepartment_ || !partnerReceiver_)
        return {};
    const Anschrift3* location = LocationOf(em, em.departments[*partnerDepartment_].names[*partnerReceiver_]);
    return location ? U(location->EngDatName) : std::string();
}

void TEngpartSelection::UseAsDefaultForAll(std::size_t from) {
    if (from >= files_.size())
        return;
    // A copy, because the loop also writes to the file it reads from.
    const TEngFileDescription source = files_[from].description;
    // Walks the enumerators from DFCod to DDate by value, so their order decides what is copied. A
    // new enumerator placed between them is copied as well.
    for (EngpartSendFile& file : files_)
        for (int member = static_cast<int>(DFCod); member <= static_cast<int>(DDate); ++member)
            file.description.Set(static_cast<EngFileInfo>(member), source.Get(static_cast<EngFileInfo>(member)));
}

// Looks up all four numbers before changing anything, so a miss leaves the earlier choice intact.
bool TEngpartSelection::ChooseByNumbers(int ownDepartment, int ownReceiver, int partnerDepartment,
                                        int partnerReceiver) {
    const auto position = [](const auto& records, int number) -> std::optional<int> {
        const auto found = std::ranges::find(records, number, [](const auto& record) { return record.Nummer; });
        return found == records.end() ? std::nullopt : std::optional(static_cast<int>(found - records.begin()));
    };
    const std::optional<int> own = position(ab.departments, ownDepartment);
    const std::optional<int> ownEE = own ? position(ab.departments[*own].names, ownReceiver) : std::nullopt;
    // The partner's departments count as the screen lists them: only those with end receivers.
    std::optional<int> partner;
    std::optional<int> partnerEE;
    int listed = 0;
    for (const ZielAbteilung& department : em.departments) {
        if (department.names.empty())
            continue;
        // The receiver must be in the same department. If two departments share a number, the
        // search goes on past one that lacks the receiver.
        if (department.Nummer == partnerDepartment && (partnerEE = position(department.names, partnerReceiver))) {
            partner = listed;
            break;
        }
        // Counts listed departments only, as ChangeEmpFach expects. With departments 5 (empty), 7
        // and 9, a match in 9 gives 1.
        ++listed;
    }
    if (!ownEE || !partnerEE)
        return false;
    // Order matters: choosing a department resets its receiver to the first, so the receiver
    // follows, and the partner's receiver is accepted only after the own one is set.
    ChangeAbsFach(*own);
    ClickEEAbs(*ownEE);
    ChangeEmpFach(*partner);
    ChangeEmpfEE(*partnerEE);
    return IsAbsEmpfOkay();
}

TEngFrameParties TEngpartSelection::Parties(const TOFTPPartnerRead& partner, const std::string& fileCode) const {
    // Has to come before the dereferences below, which rely on both receivers, and with them both
    // departments, being set.
    if (!IsAbsEmpfOkay())
        throw Exception(Tr("Please choose the final recipients of both companies first."));
    const ZielAbteilung& ownDepartment = ab.departments[*ownDepartment_];
    const EndEmpf3& ownReceiver = ownDepartment.names[*ownReceiver_];
    const ZielAbteilung& partnerDepartment = em.departments[*partnerDepartment_];
    const EndEmpf3& partnerReceiver = partnerDepartment.names[*partnerReceiver_];

    // The own company and location walk beside the own settings kept towards this partner.
    const auto [ownCompany, companyIndex] = ByNumber(ab.firmen, ownReceiver.refFirma);
    const auto [ownPlant, plantIndex] = ByNumber(ownCompany->werke, ownReceiver.refWerk);
    std::string ownSettingsId;
    // The partner's settings may have fewer entries than the own profile has companies or
    // locations; the ID then stays empty.
    if (companyIndex < em.plants.size() && plantIndex < em.plants[companyIndex].locs.size())
        ownSettingsId = U(em.plants[companyIndex].locs[plantIndex].partnerID);
    const Anschrift3* partnerPlant = LocationOf(em, partnerReceiver);

    TEngFrameParties parties{.keyCode = partner.GetKeyCode(),
                             .ownOdetteId = EnvelopeOwnOdetteID(),
                             .partnerSSID = ToUtf8(partner.GetSSID()),
                             .partnerSFID = ToUtf8(partner.GetSFID()),
                             .own = SideOf(*ownPlant, ownDepartment, ownReceiver),
                             .partner = SideOf(*partnerPlant, partnerDepartment, partnerReceiver)};
    parties.own.internalId = ownSettingsId;
    parties.partner.internalId = U(partnerPlant->PartnerNr);
    // The free characters count for this job only; the profile keeps its own.
    parties.partner.plant.engDatName = fileCode.substr(0, 5);
    return parties;
}

std::optional<XmlDocument> TEngpartSelection::BuildDocumentAsDescribed(const TOFTPPartnerRead& partner,
                                                                       const std::string& fileCode) const {
    const TEngFrameParties parties = Parties(partner, fileCode);
    std::vector<TEngFrameFile> files;
    for (const EngpartSendFile& chosen : files_)
        files.push_back({chosen.file.filename().native(), chosen.description});
    return MakeEngDATFrame::DoFilesFrame(parties, files);
}

std::optional<XmlDocument> TEngpartSelection::BuildDocument(const TOFTPPartnerRead& partner,
                                                            const std::string& fileCode) const {
    const TEngFrameParties parties = Parties(partner, fileCode);
    std::vector<TEngFrameFile> files;
    for (const EngpartSendFile& chosen : files_) {
        // Works on a copy, so the stored description keeps its record numbers and the document can
        // be built again after further choices.
        TEngFileDescription d = chosen.description;
        // The number is read before DFCod is overwritten with the format's code. If no own format
        // has that number, all five fields below become empty, so the "none" shown to the operator
        // does not reach the document.
        const auto formatNumber = AsNumber(d.Get(DFCod));
        const Datenformat3* format = formatNumber ? FindNummer(ab.formats, *formatNumber) : nullptr;
        d.Set(DFCod, format ? U(format->ExchFormCode) : "");
        d.Set(DFKlar, format ? U(format->ExchForm) : "");
        d.Set(DFVer, format ? U(format->ExchVersion) : "");
        d.Set(DCCod, format ? U(format->FontCode) : "");
        d.Set(DCKlar, format ? U(format->Font) : "");
        // Without a CAD system the package names none, rather than a number.
        const auto cadNumber = AsNumber(d.Get(NameSystem));
        const CADSystem3* system = cadNumber ? FindNummer(ab.cadSystems, *cadNumber) : nullptr;
        d.Set(NameSystem, system ? U(system->CADSys) : "");
        d.Set(VersionSystem, system ? U(system->CADVersion) : "");
        files.push_back({chosen.file.filename().native(), std::move(d)});
    }
    return MakeEngDATFrame::DoFilesFrame(parties, files);
}

bool TEngpartSelection::Finish(const TOFTPPartnerRead& partner, const std::string& fileCode,
                               EngdatJobOptions options) const {
    std::optional<XmlDocument> document = BuildDocument(partner, fileCode);
    if (!document)
        return false;
    // The partner's outgoing folder setting is decoded to a real path first. The document is
    // moved, as it is not needed afterwards.
    return CreateEngdat(std::move(*document), DirMan().Decode(partner.GetDirOutgoing()), std::move(options));
}

} // namespace qx5
