// The checks that the OFTP partner form runs when the operator presses OK.

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/partners/odette_codes.h"
#include "gui/partners/oftp_partner_form.h"
#include "gui/widgets/ask_yes_no.h"
#include "partners/ssid_groups.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/format.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/cert_usage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

namespace qx5 {
namespace {

/// A key code that no partner has, so that for a copy the partner copied from counts as another one.
constexpr std::string_view kCopyKey = "xyz123";

// Only marked for translation here, because a constexpr value is fixed at compile time; each
// question passes it through Tr when it is asked.
constexpr auto kGroupTitle = TrNoop("Group partners using same SSID");

} // namespace

// Returns false in every case, so a check can report its fault and stop the OK sequence in a
// single return statement. The box may be null, and then only the page is selected.
bool TfmAdressEdit::Fail(const std::string& message, const std::string& page, QWidget* box) {
    // Without a message the operator has just said No to a question: no empty error box follows it.
    if (!message.empty())
        MyWin().ShowError(message);
    // The page is brought to the front before the box gets the focus, since a box on a hidden page
    // of the stack could not show the cursor.
    SelectPage(page);
    if (box)
        box->setFocus();
    return false;
}

// Runs the checks in a fixed order and stops at the first one that fails, leaving the form open at
// the box to correct. The values are read once at the start. The steps that ask the operator
// something may change boxes afterwards, so the later helpers read the boxes themselves, or call
// Values again, instead of relying on this copy.
bool TfmAdressEdit::RunOkSequence() {
    const OftpPartnerValues v = Values();
    // A copy must not share the name of the partner it was copied from, or look-ups by name find the wrong one.
    if (auto fault = CheckPartnerName(v.name, bIsCopy ? std::string_view() : std::string_view(partnerKeyCode)))
        return Fail(*fault, "general", edtBeschreib_);
    // An address that does not fit its column would be cut on saving, for a disabled partner too.
    if (auto fault = CheckAddress({v.host, v.port}, mode_)) {
        // Finds out which half of the address is at fault by checking the host again with the
        // default port. If that passes, the typed port was the cause and its box gets the focus.
        // If it fails again, the host is wrong, whether or not the port is wrong too, and the host
        // box gets it. For ISDN the test ends before DefaultPort is called, so the number box is
        // chosen.
        const bool portToBlame =
            mode_ != OftpMode::isdn && !CheckAddress({v.host, std::to_string(DefaultPort(mode_))}, mode_);
        return Fail(*fault, "general", portToBlame ? aedPort_ : aedNum1_);
    }
    // A disabled partner is accepted with a valid name and address alone. No folder is created for
    // it, and no question about SSID groups, hosts or certificates is asked, so an unfinished
    // partner can be stored.
    if (!v.enabled) {
        accept();
        return true;
    }
    // Must come before CheckGroupConflict: it may select a group in the combo box, and the
    // conflict check then tests that selection.
    CheckSSIDGroup();
    if (!CheckGroupConflict())
        return Fail({}, "general", cbxGroup_);
    if (!CheckOutgoing())
        return false;
    if (!CheckIncoming())
        return false;
    if (auto fault = CheckPassword(v.ownPassword))
        return Fail(*fault, "general", edtPwSend_);
    if (auto fault = CheckPassword(v.partnerPassword))
        return Fail(*fault, "general", edtPwReceive_);
    // The template is tested only while the extended settings are on, so an invalid name left in
    // an unused box does not block OK. The EDI file mask below follows the same rule.
    if (v.extendedFileSettings && HasInvalidFileNameChars(v.receiveTemplate))
        return Fail(Tr("Invalid file name"), "file", edtFixedNameReceive_);
    if (v.ediActive && HasInvalidFileNameChars(v.ediFileMask))
        return Fail(Tr("Invalid file name"), "edi", edtFileMask_);
    // Has no result to test: whatever the operator answers, the sequence goes on, at most with
    // changed boxes.
    CharsetConflictCheck();
    if (!CheckTLSHost())
        return false;
    if (!CheckOFTPNeededCerts())
        return false;
    accept();
    return true;
}

// The result has three meanings. No value means that the folder can be used, a text is the error
// to show, and an empty text means that the operator refused to share the folder and needs no
// further message. Callers must therefore test whether there is a value, not whether the text is
// empty. With create false the folder is checked but not made.
std::optional<std::string> TfmAdressEdit::OutgoingFault(bool create) {
    const std::string outDir = Trim(edtOutgoingDir_->text().toStdString());
    // As in the name check, a copy hands over no key of its own, so that the partner it was copied
    // from counts as another user of the folder.
    const std::string_view self = bIsCopy ? std::string_view() : std::string_view(partnerKeyCode);
    // The question is asked only when the folder is in use. Anything but Yes counts as a refusal,
    // and so does closing the box without an answer.
    if (Partners().DirectoryInUse(outDir, TPartnerDirType::pdtOutgoing, self) &&
        MyWin().MessageDialog({.text = Tr("This directory for outgoing files is already used by another partner, "
                                          "which can cause problems! \r\nDo you want use this directory anyway?"),
                               .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                               .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
        return std::string();
    // Sharing a folder does not make an empty or a root folder valid.
    if (auto fault = CheckFolderValid(outDir))
        return fault;
    if (SameFolders(edtIncomingDir_->text().toStdString(), outDir, true))
        return Tr("Incoming and outgoing directories must be different!");
    if (!create)
        return std::nullopt;
    // A failure to create the folder is turned into a message, because an exception must not
    // escape into the Qt event loop that called the OK handler. The message names the folder as
    // typed, not the decoded path.
    try {
        ForceDirectories(DirMan().Decode(outDir));
    } catch (const std::exception& error) {
        return Format(Tr("Error creating outgoing directory \"%s\": %s"), outDir, error.what());
    }
    return std::nullopt;
}

// The counterpart of OutgoingFault for the incoming folder, but without the question whether
// another partner already uses it. Both methods compare the two folders, so either one finds a
// clash when it is called alone.
std::optional<std::string> TfmAdressEdit::IncomingFault(bool create) {
    const std::string inDir = Trim(edtIncomingDir_->text().toStdString());
    if (auto fault = CheckFolderValid(inDir))
        return fault;
    if (SameFolders(inDir, edtOutgoingDir_->text().toStdString(), false))
        return Tr("Incoming and outgoing directories must be different!");
    if (!create)
        return std::nullopt;
    try {
        ForceDirectories(DirMan().Decode(inDir));
    } catch (const std::exception& error) {
        return Format(Tr("Error creating incoming directory \"%s\": %s"), inDir, error.what());
    }
    return std::nullopt;
}

// Passing true creates the folder as part of OK. A refusal by the operator arrives as an empty
// text, which still counts as a fault: no error box appears, but the outgoing folder gets the
// focus and OK stops.
bool TfmAdressEdit::CheckOutgoing() {
    if (const std::optional<std::string> fault = OutgoingFault(true))
        return Fail(*fault, "general", edtOutgoingDir_);
    return true;
}

// Runs after CheckOutgoing, so the outgoing folder has already been created when a fault in the
// incoming one stops OK.
bool TfmAdressEdit::CheckIncoming() {
    if (const std::optional<std::string> fault = IncomingFault(true))
        return Fail(*fault, "general", edtIncomingDir_);
    return true;
}

// Suggests an SSID group when other partners use the same SSID. It never blocks OK: a No leaves
// the combo box as it is, and the sequence continues. The first entry of the box stands for no
// group, so an index above 0 means that the operator has already chosen one and is not asked.
void TfmAdressEdit::CheckSSIDGroup() {
    if (cbxGroup_->currentIndex() > 0)
        return;
    // Built from what the form shows, not from the stored partner, so an SSID changed in this
    // session is compared before it is saved.
    const SSIDMember self{frOdetteCodes1_->GetSSID(), bIsCopy ? std::string(kCopyKey) : partnerKeyCode,
                          PartnerTypeOf(mode_)};
    const SameSSIDTest test = TestSameSSID(self);
    // Selects a group by its name. A group that has just been created is not in the list yet;
    // findText then gives -1, and the name has to be added first, or setCurrentIndex would clear
    // the selection.
    const auto select = [this](const std::string& groupKey) {
        const QString name = QString::fromStdString(Partners().KeyCodeToName(groupKey));
        if (cbxGroup_->findText(name) < 0)
            cbxGroup_->addItem(name);
        cbxGroup_->setCurrentIndex(cbxGroup_->findText(name));
    };
    // The group in the saved record, which can differ from the box. It decides only the wording of
    // a question below, and stays empty for a copy or a partner not yet stored.
    std::string storedGroup;
    if (!bIsCopy)
        if (const std::optional<TPartnerInfo> stored = Partners().FindPartner(partnerKeyCode))
            storedGroup = stored->group;
    switch (test.result) {
    case TSameSSIDResult::ssrNoDuplicate: return;
    // Others share the SSID, but none of the groups can be offered. Without a group key
    // AddPartnerToGroup returns the key of the group to select. Other partners are affected too,
    // hence the refresh of the list.
    case TSameSSIDResult::ssrNoGroup:
        if (AskYesNo(
                Tr(kGroupTitle),
                Format(
                    Tr("It is recommended to add all partners using the same SSID into one SSID group. %d other partners are using the same SSID as this partner. Do you want to create "
                       "a new SSID group and add all partners using this SSID?"),
                    test.count))) {
            select(AddPartnerToGroup(self));
            FRefreshList = true;
        }
        return;
    // The wording depends on the stored group. If the record says G1, the box was set to no group
    // and the test finds G1, the operator is asked whether the partner should remain there. If the
    // record names no group, the question is whether to add it. Yes only changes the combo box,
    // since the other partners keep their groups, so no refresh is requested.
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
    // With several groups there is no single one to suggest, so the operator is only warned and
    // the selection stays unchanged.
    case TSameSSIDResult::ssrMultipleGroups:
        MyWin().ShowWarning(Tr("Other partners using the same SSID as this partner are assigned to multiple SSID "
                               "groups. It is recommended to regroup all partners using the same SSID into a single "
                               "SSID group."));
        return;
    // Yes keeps this partner's group and brings the others into it. The existing key is handed to
    // AddPartnerToGroup for that, unlike in the case without a group, and the list must be
    // refreshed because other partners change.
    case TSameSSIDResult::ssrLastInGroup:
        if (AskYesNo(
                Tr(kGroupTitle),
                Format(
                    Tr("It is recommended to add all partners using the same SSID into one SSID group. %d other partners are using the same SSID as this partner. Do you want this "
                       "partner to remain in this SSID group %s and add all partners using the same "
                       "SSID?"),
                    test.count, Partners().KeyCodeToName(test.groupKey)))) {
            select(test.groupKey);
            FRefreshList = true;
            AddPartnerToGroup(self, test.groupKey);
        }
        return;
    }
}

// True means that OK may go on: no group is selected, the partner fits its group, or the operator
// accepts the mismatch. On false the caller moves to the group box without an error message, as
// the question has already explained the problem.
bool TfmAdressEdit::CheckGroupConflict() {
    if (cbxGroup_->currentIndex() <= 0)
        return true;
    // The combo box holds names while the group functions work with key codes, so the selected
    // name is translated back.
    const std::string groupKey = Partners().NameToKeyCode(cbxGroup_->currentText().trimmed().toStdString());
    const SSIDMember self{frOdetteCodes1_->GetSSID(), bIsCopy ? std::string(kCopyKey) : partnerKeyCode,
                          PartnerTypeOf(mode_)};
    const TFitsInGroupSet faults = FitsGroup(groupKey, self);
    if (faults.empty())
        return true;
    // Two flags choose among three texts. Both set gives the combined text, a wrong SSID alone the
    // second, and any other fault falls through to the text about the connection type.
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

// Asks only when three things come together: TLS is used, the host is an IP address, and the
// domain check is still on. Otherwise it passes without a question.
bool TfmAdressEdit::CheckTLSHost() {
    if (mode_ != OftpMode::tls || !IsValidIPAddress(Trim(aedNum1_->text().toStdString())) || chbNoDomain_->isChecked())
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
        {{Tr("Cancel and edit host name"), {}, 0},
         {Tr("Disable domain check and save"), {}, 1},
         {Tr("Save changes anyway"), {}, 2}});
    // Closing the question without choosing gives no value and is treated like the first answer,
    // so nothing is saved by accident.
    if (!choice || *choice == 0) {
        SelectPage("general");
        aedNum1_->setFocus();
        return false;
    }
    // Ticking the box is enough: the setting is stored when the form's values are read after OK.
    if (*choice == 1)
        chbNoDomain_->setChecked(true);
    return true;
}

// Treats the two sides differently. A missing partner certificate is an error that stops OK and
// opens the security page, while a missing own certificate only causes a warning. The values are
// read again because earlier steps may have changed boxes.
bool TfmAdressEdit::CheckOFTPNeededCerts() {
    const OftpPartnerValues v = Values();
    const TCertDB* certificates = FindCertDB();
    if (!certificates)
        return true;
    // One point in time serves all database look-ups, so that a certificate cannot expire between
    // two of them.
    const DateTime now = Now();
    // The text arrives marked but untranslated; it is translated first and then gets the
    // description of the usage for its placeholder. Returning false lets each check end with one
    // statement.
    const auto missing = [&](const char* text, TCertUsage usage) {
        MyWin().ShowError(Format(Tr(text), CertUsageToDescription(usage)));
        SelectPage("security");
        return false;
    };
    using enum TCertUsage;
    if (v.outCrypt && !ListHasCertFor(cuOFTP2_FileEncrytion))
        return missing(TrNoop("Sending encrypted files is enabled, but no partner certificate is specified for usage "
                              "\"%s\". Update the partners certificate settings or diable sending of encrypted files "
                              "for this partner."),
                       cuOFTP2_FileEncrytion);
    if (v.inSignEERP && !ListHasCertFor(cuOFTP2_EERPSigning))
        return missing(TrNoop("Receiving of singed EERPs is enabled, but no partner certificate is specified for "
                              "usage \"%s\". Update the partners certificate settings or disable receiving of signed "
                              "EERPs for this partner."),
                       cuOFTP2_EERPSigning);
    if (v.inSign && !ListHasCertFor(cuOFTP2_FileSigning))
        return missing(TrNoop("Receiving signed files is enabled, but no partner certificate is specified for usage "
                              "\"%s\". Update the partners certificate settings or disable receiving of signed files "
                              "for this partner."),
                       cuOFTP2_FileSigning);
    if (v.secureAuth && !ListHasCertFor(cuOFTP2_Authentication)) {
        // Partners of one SSID share the authentication certificate.
        const AnsiString ssid = TSxID('O', v.ssidICD, v.ssidCode, v.ssidCSA).SxID();
        const std::vector<std::string> others = FindSameSSID(ssid, PartnerTypeOf(mode_));
        // The partner's own key is skipped, since its list has just been found to lack the
        // certificate. With P1 being edited and P1 and P2 sharing the SSID, only a certificate of
        // P2 counts. For a copy of P1, P1 is a different partner and counts as well. If nobody
        // shares the SSID, none_of is true for the empty list and the error appears.
        const auto shares = [&](const std::string& key) {
            return (bIsCopy || key != partnerKeyCode) &&
                   certificates->GetPartnerCert(key, cuOFTP2_Authentication, cert_item::kOftp2, now).has_value();
        };
        if (std::ranges::none_of(others, shares))
            return missing(TrNoop("Secure authentication is enbaled, but no partner certificate is specified for "
                                  "usage \"%s\". Update the partners certificate settings or disable secure "
                                  "authentication for this partner."),
                           cuOFTP2_Authentication);
    }
    // The index selects the own identity. The file and EERP checks below pass the SFID index,
    // authentication passes the SSID index, and mixing them up would test the certificate of the
    // wrong identity.
    const auto ownHas = [&](int index, TCertUsage usage) {
        return certificates->GetOwnCert(index, usage, cert_item::kOftp2, now).has_value();
    };
    // Does not end the method, so several warnings can follow each other: with signed sending and
    // encrypted receiving both on and no own certificate, the operator sees two, and OK still
    // continues.
    const auto warn = [](const char* text, TCertUsage usage) {
        MyWin().ShowWarning(Format(Tr(text), CertUsageToDescription(usage)));
    };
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
    return true;
}

} // namespace qx5
