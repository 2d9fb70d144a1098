#include "gui/partners/oftp_ok_checks.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/widgets/ask_yes_no.h"
#include "partners/sx_id.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"

namespace qx5 {
namespace {

/// A key code that no partner has, so that for a copy the partner copied from counts as another one.
constexpr std::string_view kCopyKey = "xyz123";

constexpr auto kGroupTitle = TrNoop("Group partners using same SSID");

/// The answers to an IP address as a TLS host name.
enum class TlsHostAnswer { editHost, noDomainCheck, keep };

FormFault Fault(std::string message, std::string page, std::string box = {}) {
    return {std::move(message), std::move(page), std::move(box)};
}

std::optional<std::string> MadeFolder(const std::string& folder, const char* failure) {
    try {
        ForceDirectories(DirMan().Decode(folder));
    } catch (const std::exception& error) {
        return Format(Tr(failure), folder, error.what());
    }
    return std::nullopt;
}

} // namespace

OftpOkChecks::OftpOkChecks(OftpEditedPartner partner, std::function<bool(TCertUsage)> hasCertFor)
    : partner_(std::move(partner)), hasCertFor_(std::move(hasCertFor)) {}

std::optional<FormFault> OftpOkChecks::CheckEntries(const OftpPartnerValues& v) const {
    if (auto fault = CheckPartnerName(v.name, partner_.Self()))
        return Fault(*fault, "general", "name");
    if (auto fault = CheckAddress({v.host, v.port}, v.mode)) {
        const bool portToBlame =
            v.mode != OftpMode::isdn && !CheckAddress({v.host, std::to_string(DefaultPort(v.mode))}, v.mode);
        return Fault(*fault, "general", portToBlame ? "port" : "host");
    }
    return std::nullopt;
}

std::optional<FormFault> OftpOkChecks::CheckSetup(OftpPartnerValues& v, AnsiView ssid) {
    const SSIDMember self{AnsiString(ssid), partner_.isCopy ? std::string(kCopyKey) : partner_.keyCode,
                          PartnerTypeOf(v.mode)};
    SuggestSSIDGroup(v, self);
    if (!GroupConflictAccepted(v, self))
        return Fault({}, "general", "group");
    if (auto fault = OutgoingFault(v.outDir, v.inDir, true))
        return Fault(*fault, "general", "outgoing");
    if (auto fault = IncomingFault(v.inDir, v.outDir, true))
        return Fault(*fault, "general", "incoming");
    if (auto fault = CheckPassword(v.ownPassword))
        return Fault(*fault, "general", "ownPassword");
    if (auto fault = CheckPassword(v.partnerPassword))
        return Fault(*fault, "general", "partnerPassword");
    if (v.extendedFileSettings && HasInvalidFileNameChars(v.receiveTemplate))
        return Fault(Tr("Invalid file name"), "file", "receiveTemplate");
    if (v.ediActive && HasInvalidFileNameChars(v.ediFileMask))
        return Fault(Tr("Invalid file name"), "edi", "ediFileMask");
    return std::nullopt;
}

std::optional<FormFault> OftpOkChecks::CheckConnection(OftpPartnerValues& v) const {
    if (!TLSHostAccepted(v))
        return Fault({}, "general", "host");
    return MissingCertificate(v);
}

std::optional<std::string> OftpOkChecks::OutgoingFault(std::string_view box, std::string_view inDir,
                                                       bool create) const {
    const std::string outDir = Trim(box);
    if (Partners().DirectoryInUse(outDir, TPartnerDirType::pdtOutgoing, partner_.Self()) &&
        MyWin().MessageDialog({.text = Tr("This directory for outgoing files is already used by another partner, "
                                          "which can cause problems! \r\nDo you want use this directory anyway?"),
                               .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                               .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
        return std::string();
    // Sharing a folder does not make an empty or a root folder valid.
    if (auto fault = CheckFolderValid(outDir))
        return fault;
    if (SameFolders(inDir, outDir, true))
        return Tr("Incoming and outgoing directories must be different!");
    if (!create)
        return std::nullopt;
    return MadeFolder(outDir, TrNoop("Error creating outgoing directory \"%s\": %s"));
}

std::optional<std::string> OftpOkChecks::IncomingFault(std::string_view box, std::string_view outDir,
                                                       bool create) const {
    const std::string inDir = Trim(box);
    if (auto fault = CheckFolderValid(inDir))
        return fault;
    if (SameFolders(inDir, outDir, false))
        return Tr("Incoming and outgoing directories must be different!");
    if (!create)
        return std::nullopt;
    return MadeFolder(inDir, TrNoop("Error creating incoming directory \"%s\": %s"));
}

void OftpOkChecks::SuggestSSIDGroup(OftpPartnerValues& v, const SSIDMember& self) {
    if (!v.group.empty())
        return;
    const SameSSIDTest test = TestSameSSID(self);
    const auto select = [&v](const std::string& groupKey) { v.group = Partners().KeyCodeToName(groupKey); };
    std::string storedGroup;
    if (!partner_.isCopy)
        if (const std::optional<TPartnerInfo> stored = Partners().FindPartner(partner_.keyCode))
            storedGroup = stored->group;
    switch (test.result) {
    case TSameSSIDResult::ssrNoDuplicate: return;
    case TSameSSIDResult::ssrNoGroup:
        if (AskYesNo(
                Tr(kGroupTitle),
                Format(
                    Tr("It is recommended to add all partners using the same SSID into one SSID group. %d other partners are using the same SSID as this partner. Do you want to create "
                       "a new SSID group and add all partners using this SSID?"),
                    test.count))) {
            select(AddPartnerToGroup(self));
            refreshList_ = true;
        }
        return;
    case TSameSSIDResult::ssrOneGroup: {
        const std::string name = Partners().KeyCodeToName(test.groupKey);
        const std::string text =
            storedGroup == test.groupKey
                ? Format(
                      Tr("It is recommended to add all partners using the same SSID into one SSID group. At least one other partner using the same SSID as this partner but is assigned to the "
                         "SSID group \"%s\". Should this partner remain in that SSID group?"),
                      name)
                : Format(
                      Tr("It is recommended to add all partners using the same SSID into one SSID group. At least one other partner using the same SSID as this partner is assigned to the SSID "
                         "group \"%s\". Do you want to add this partner to that SSID group?"),
                      name);
        if (AskYesNo(Tr(kGroupTitle), text))
            select(test.groupKey);
        return;
    }
    case TSameSSIDResult::ssrMultipleGroups:
        MyWin().ShowWarning(Tr("Other partners using the same SSID as this partner are assigned to multiple SSID "
                               "groups. It is recommended to regroup all partners using the same SSID into a single "
                               "SSID group."));
        return;
    case TSameSSIDResult::ssrLastInGroup:
        if (AskYesNo(
                Tr(kGroupTitle),
                Format(
                    Tr("It is recommended to add all partners using the same SSID into one SSID group. %d other partners are using the same SSID as this partner. Do you want this "
                       "partner to remain in this SSID group %s and add all partners using the same "
                       "SSID?"),
                    test.count, Partners().KeyCodeToName(test.groupKey)))) {
            select(test.groupKey);
            refreshList_ = true;
            AddPartnerToGroup(self, test.groupKey);
        }
        return;
    }
}

bool OftpOkChecks::GroupConflictAccepted(const OftpPartnerValues& v, const SSIDMember& self) const {
    if (v.group.empty())
        return true;
    const TFitsInGroupSet faults = FitsGroup(Partners().NameToKeyCode(v.group), self);
    if (faults.empty())
        return true;
    const bool ssid = faults.contains(TFitsInGroup::figWrongSSID);
    const bool type = faults.contains(TFitsInGroup::figWrongConnectionType);
    const std::string text =
        ssid && type ? Tr("The SSID group this partner is assigned to contains at least one partner that is using a "
                          "different SSID and different connection type. It is recommended to only group partners "
                          "using the same SSID and connection type. Save changes anyway?")
        : ssid       ? Tr("The SSID group this partner is assigned to contains at least one partner that is using a "
                                "different SSID. It is recommended to only group partners using the same SSID. Save changes "
                                "anyway?")
                     : Tr("The SSID group this partner is assigned to contains at least one partner that is using a "
                                "different connection type. It is recommended to only group partners using the same connection "
                                "type. Save changes anyway?");
    return MyWin().MessageDialog({.title = Tr("SSID group conflict"),
                                  .text = text,
                                  .buttons = {TModalResult::mrYes, TModalResult::mrCancel},
                                  .type = TMsgDlgType::mtWarning}) == TModalResult::mrYes;
}

bool OftpOkChecks::TLSHostAccepted(OftpPartnerValues& v) const {
    if (v.mode != OftpMode::tls || !IsValidIPAddress(Trim(v.host)) || v.noDomainCheck)
        return true;
    const std::optional<int> choice = MyWin().QueryOptions(
        {.title = Tr("Possible problem detected"),
         .text = Tr("The host name seems to be an IP address, but the TLS domain check is not disabled."),
         .extendedText = Tr("While connecting to an OFTP2 partner !QX5 checks, if the host name in the received TLS "
                            "certificate matches the expected host name. TLS certififcates usually don't contain IP "
                            "addresses, so using an IP address without deactivating the TLS domain check will most "
                            "likely result in an TLS error when connecting to this partner."),
         .buttons = {},
         .type = TMsgDlgType::mtWarning},
        {{Tr("Cancel and edit host name"), {}, static_cast<int>(TlsHostAnswer::editHost)},
         {Tr("Disable domain check and save"), {}, static_cast<int>(TlsHostAnswer::noDomainCheck)},
         {Tr("Save changes anyway"), {}, static_cast<int>(TlsHostAnswer::keep)}});
    if (!choice || static_cast<TlsHostAnswer>(*choice) == TlsHostAnswer::editHost)
        return false;
    if (static_cast<TlsHostAnswer>(*choice) == TlsHostAnswer::noDomainCheck)
        v.noDomainCheck = true;
    return true;
}

std::optional<FormFault> OftpOkChecks::MissingCertificate(const OftpPartnerValues& v) const {
    const TCertDB* certificates = FindCertDB();
    if (!certificates)
        return std::nullopt;
    const auto missing = [](const char* text, TCertUsage usage) {
        return Fault(Format(Tr(text), CertUsageToDescription(usage)), "security");
    };
    using enum TCertUsage;
    if (v.outCrypt && !hasCertFor_(cuOFTP2_FileEncrytion))
        return missing(TrNoop("Sending encrypted files is enabled, but no partner certificate is specified for usage "
                              "\"%s\". Update the partners certificate settings or diable sending of encrypted files "
                              "for this partner."),
                       cuOFTP2_FileEncrytion);
    if (v.inSignEERP && !hasCertFor_(cuOFTP2_EERPSigning))
        return missing(TrNoop("Receiving of singed EERPs is enabled, but no partner certificate is specified for "
                              "usage \"%s\". Update the partners certificate settings or disable receiving of signed "
                              "EERPs for this partner."),
                       cuOFTP2_EERPSigning);
    if (v.inSign && !hasCertFor_(cuOFTP2_FileSigning))
        return missing(TrNoop("Receiving signed files is enabled, but no partner certificate is specified for usage "
                              "\"%s\". Update the partners certificate settings or disable receiving of signed files "
                              "for this partner."),
                       cuOFTP2_FileSigning);
    if (v.secureAuth && !hasCertFor_(cuOFTP2_Authentication)) {
        // Partners of one SSID share the authentication certificate.
        const AnsiString ssid = TSxID('O', v.ssidICD, v.ssidCode, v.ssidCSA).SxID();
        const std::vector<std::string> others = FindSameSSID(ssid, PartnerTypeOf(v.mode));
        const DateTime now = Now();
        const auto shares = [&](const std::string& key) {
            return (partner_.isCopy || key != partner_.keyCode) &&
                   certificates->GetPartnerCert(key, cuOFTP2_Authentication, cert_item::kOftp2, now).has_value();
        };
        if (std::ranges::none_of(others, shares))
            return missing(TrNoop("Secure authentication is enbaled, but no partner certificate is specified for "
                                  "usage \"%s\". Update the partners certificate settings or disable secure "
                                  "authentication for this partner."),
                           cuOFTP2_Authentication);
    }
    WarnOfMissingOwnCertificates(v, *certificates);
    return std::nullopt;
}

void OftpOkChecks::WarnOfMissingOwnCertificates(const OftpPartnerValues& v, const TCertDB& certificates) const {
    const DateTime now = Now();
    const auto ownHas = [&](int index, TCertUsage usage) {
        return certificates.GetOwnCert(index, usage, cert_item::kOftp2, now).has_value();
    };
    const auto warn = [](const char* text, TCertUsage usage) {
        MyWin().ShowWarning(Format(Tr(text), CertUsageToDescription(usage)));
    };
    using enum TCertUsage;
    if (v.outSign && !ownHas(v.ownSFIDIdx, cuOFTP2_FileSigning))
        warn(TrNoop("Sending singed files is enabled, but no own certificate is specified for usage \"%s\". Update "
                    "your own certificate settings or disable sending signed filtes for this partner."),
             cuOFTP2_FileSigning);
    if (v.inCrypt && !ownHas(v.ownSFIDIdx, cuOFTP2_FileEncrytion))
        warn(TrNoop("Receiving encrypted files is enabled, but no own certificate is specified for usage \"%s\". "
                    "Update your own certificate settings or disbale receiving encrypted for this partner."),
             cuOFTP2_FileEncrytion);
    if (v.outSignEERP && !ownHas(v.ownSFIDIdx, cuOFTP2_EERPSigning))
        warn(TrNoop("Sending signed EERPs is enabled, but no own certificate is specified for usage \"%s\". Update "
                    "your own certificate settings or disable sending signed EERPs this partner."),
             cuOFTP2_EERPSigning);
    if (v.secureAuth && !ownHas(v.ownSSIDIdx, cuOFTP2_Authentication))
        warn(TrNoop("Secure authentication is enabled, but no own certificate is specified for usage \"%s\". Update "
                    "your own certificate settings or disable secure authentication for this partner."),
             cuOFTP2_Authentication);
}

} // namespace qx5
