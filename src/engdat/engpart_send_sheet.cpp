/*
 * Writes the own company's ENGPART sheet into a partner's outgoing folder and has it packaged for
 * sending. SendOwnEngpartSheet drives the work: it writes the sheet, builds the frame from the
 * first location of both profiles and the chosen contacts, and starts the packaging. If a step
 * after the writing fails, the sheet is removed again.
 */
#include "engdat/engpart_send_sheet.h"

#include "common/folders/dir_manager.h"
#include "common/settings/own_station_info.h"
#include "engdat/engdat_processing.h"
#include "partners/oftp_partner_read.h"
#include "platform/files.h"
#include "platform/format.h"

#include <filesystem>

namespace qx5::engpart {
namespace {

constexpr std::size_t kStationFieldSize = 26;

// Only shortens and never pads: 30 characters become 26, and 10 stay 10.
AnsiString Cut(AnsiString text) {
    text.resize(std::min(text.size(), kStationFieldSize));
    return text;
}

// The reference leads into the profile, which must outlive it. An empty list raises an error here,
// before front() would be undefined.
const Anschrift3& FirstLocation(const Absender& profile) {
    if (profile.firmen.empty() || profile.firmen.front().werke.empty())
        throw EEngpartSheetError(Tr("The ENGPART data hold no company with a location."));
    return profile.firmen.front().werke.front();
}

const Ansprech3& ContactAt(const std::vector<Ansprech3>& contacts, std::size_t index) {
    if (index >= contacts.size())
        throw EEngpartSheetError(Tr("The chosen contact person is not in the ENGPART data."));
    return contacts[index];
}

TEngFrameContact ContactOf(const Ansprech3& contact) {
    return {.department1 = ToUtf8(contact.Abt),
            .department2 = ToUtf8(contact.Anspr),
            .telephone2 = ToUtf8(contact.TelNr),
            .fax = ToUtf8(contact.FaxNr),
            .mail = ToUtf8(contact.EMail)};
}

} // namespace

// One Odette ID serves as both SSID and SFID, cut to the field size like the phone number.
EngpartStation OwnEngpartStation() {
    const AnsiString odetteId = Cut(TOwnStationInfo::GetOwnOdetteID());
    return {.rufNummer = Cut(ToAnsi(TOwnStationInfo::GetNumberClear())), .ssid = odetteId, .sfid = odetteId};
}

TEngFrameParties EngpartSheetParties(const Absender& ab, const Empfaenger& em, const TOFTPPartnerRead& partner,
                                     EngpartContacts contacts) {
    const Anschrift3& ownPlant = FirstLocation(ab);
    const Anschrift3& partnerPlant = FirstLocation(em);
    const Ansprech3& own = ContactAt(ab.contacts, contacts.own);
    const Ansprech3& other = ContactAt(em.contacts, contacts.partner);
    TEngFrameParties parties{.keyCode = partner.GetKeyCode(),
                             .ownOdetteId = EnvelopeOwnOdetteID(),
                             .partnerSSID = ToUtf8(partner.GetSSID()),
                             .partnerSFID = ToUtf8(partner.GetSFID())};
    parties.own = {.plant = FramePlantOf(ownPlant), .contact = ContactOf(own), .addressCode = ToUtf8(own.AdrCode)};
    // Entry 0 matches the own plant used above, which is also the first of its list. Without such
    // an entry the internal ID stays empty.
    if (!em.plants.empty() && !em.plants.front().locs.empty())
        parties.own.internalId = ToUtf8(em.plants.front().locs.front().partnerID);
    parties.partner = {.plant = FramePlantOf(partnerPlant),
                       .contact = ContactOf(other),
                       .internalId = ToUtf8(partnerPlant.PartnerNr),
                       .addressCode = ToUtf8(other.AdrCode)};
    return parties;
}

// Changes the partner profile passed in, because the writer may adjust its settings; saving it is
// left to the caller.
void SendOwnEngpartSheet(const Absender& ab, Empfaenger& em, const TOFTPPartnerRead& partner,
                         EngpartContacts contacts) {
    const Path outgoing = DirMan().Decode(partner.GetDirOutgoing());
    const Path sheet = outgoing / kSheetName;
    // The writer fits the partner's own settings to the own companies, which the package's sender part names.
    EngpartWriter(OwnEngpartStation()).WriteEngpartFile(ab, em, contacts.partner, sheet);
    // The writing stays outside this block: when it fails, an existing sheet is left untouched,
    // and the cleanup below would delete it.
    try {
        XmlDocument frame = MakeEngDATFrame::DoEngpartFrame(EngpartSheetParties(ab, em, partner, contacts));
        // A refusal becomes an exception so that it takes the same cleanup path as other errors.
        if (!CreateEngdat(std::move(frame), outgoing))
            throw Exception(Tr("The ENGPART file cannot be sent: the processing of files does not run."));
    } catch (...) {
        std::error_code ignored;
        // The error code overload keeps a failed removal from replacing the exception that is
        // passed on.
        std::filesystem::remove(sheet, ignored);
        throw;
    }
}

} // namespace qx5::engpart
