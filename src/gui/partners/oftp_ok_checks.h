#pragma once

#include "gui/partners/oftp_partner_values.h"
#include "partners/ssid_groups.h"
#include "security/certdb/cert_usage.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qx5 {

class TCertDB;

/// The partner that the OFTP partner form edits.
struct OftpEditedPartner {
    std::string keyCode; ///< the partner's, or for a copy that of the partner copied from
    bool isCopy = false; ///< a copy that is not saved yet

    /// The partner whose own name and folders do not count as taken: none for a copy, which must not share the
    /// name of the partner it was copied from, or look-ups by name find the wrong one.
    std::string_view Self() const { return isCopy ? std::string_view() : std::string_view(keyCode); }
};

/// The checks that the OFTP partner form runs when the operator presses OK, in three steps with the EDI character
/// set between the second and the third. They ask the operator where a rule asks, and change in the values what
/// the operator agreed to change: the SSID group, and the domain check of a TLS partner. A fault says what keeps
/// the form open and where the operator is put; one without a message follows a question that the operator
/// declined.
class OftpOkChecks {
public:
    /// `hasCertFor` tells whether the partner's certificate list, as edited, holds a certificate for the purpose.
    OftpOkChecks(OftpEditedPartner partner, std::function<bool(TCertUsage)> hasCertFor);

    /// The name and the address, for a disabled partner too: an address that does not fit its column would be cut
    /// on saving.
    std::optional<FormFault> CheckEntries(const OftpPartnerValues& values) const;
    /// For an enabled partner: the SSID group, the folders (made where they are missing), the passwords and the
    /// file name patterns. `ssid` is the SSID as the form's Odette codes read it.
    std::optional<FormFault> CheckSetup(OftpPartnerValues& values, AnsiView ssid);
    /// The host of a TLS partner, and the certificates that the chosen features need.
    std::optional<FormFault> CheckConnection(OftpPartnerValues& values) const;

    /// The SSID group checks made or joined a group: the whole partner list is to be read again.
    bool RefreshList() const { return refreshList_; }

    /// What is wrong with the folder, if anything; an empty message when the operator declined a shared folder.
    /// With `create`, the folder is made when it is right.
    std::optional<std::string> OutgoingFault(std::string_view outDir, std::string_view inDir, bool create) const;
    std::optional<std::string> IncomingFault(std::string_view inDir, std::string_view outDir, bool create) const;

private:
    /// Offers the group that the partners of the same SSID are in, or a new one, while the partner has none.
    void SuggestSSIDGroup(OftpPartnerValues& values, const SSIDMember& self);
    bool GroupConflictAccepted(const OftpPartnerValues& values, const SSIDMember& self) const;
    bool TLSHostAccepted(OftpPartnerValues& values) const;
    std::optional<FormFault> MissingCertificate(const OftpPartnerValues& values) const;
    void WarnOfMissingOwnCertificates(const OftpPartnerValues& values, const TCertDB& certificates) const;

    OftpEditedPartner partner_;
    std::function<bool(TCertUsage)> hasCertFor_;
    bool refreshList_ = false;
};

} // namespace qx5
