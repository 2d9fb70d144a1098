// Filling the OFTP partner form from a partner's values, and reading them back.
#include "common/partners/partners.h"
#include "gui/partners/odette_codes.h"
#include "gui/partners/oftp_form_parts.h"
#include "gui/partners/oftp_partner_form.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTreeWidget>

namespace qx5 {

// Copies an OftpPartnerValues into the widgets of the form and gathers a new one from them. Load
// and Values mirror each other, so a field handled in only one of them would not survive opening
// and saving a partner. Qt does not emit clicked for setChecked, so Load calls state methods such
// as SetFileOptionsState and SetSpecialFuncsState itself, after setting the boxes they read. The
// two line-feed choices travel through FSetCRLF and FRemoveCRLF instead of their check boxes,
// which may show a forced tick. Both methods use the widgets directly, so the pages must have been
// built before either runs.
void TfmAdressEdit::Load(const OftpPartnerValues& v) {
    if (v.mode == OftpMode::isdn)
        SwitchToISDNMode();
    else
        SwitchToTCPMode(v.mode == OftpMode::tls);
    chbPartnerEnabled_->setChecked(v.enabled);
    SetKeepingLimit(*edtBeschreib_, Q(v.name), 70);
    SetKeepingLimit(*aedNum1_, Q(v.host), 40);
    aedPort_->setText(Q(v.port));
    SetKeepingLimit(*edtISDNNrInGoing_, Q(v.incomingNumbers), 255);
    chxIsVIP_->setChecked(v.reserveChannel);
    edtPwSend_->setText(QA(v.ownPassword));
    edtPwReceive_->setText(QA(v.partnerPassword));
    frOdetteCodes1_->SetSSID_ICD(v.ssidICD);
    frOdetteCodes1_->SetSSID_Code(v.ssidCode);
    frOdetteCodes1_->SetSSID_CSA(v.ssidCSA);
    frOdetteCodes1_->SetOdetChar(v.odetChar);
    frOdetteCodes1_->SetSFID_ICD(v.sfidICD);
    frOdetteCodes1_->SetSFID_Code(v.sfidCode);
    frOdetteCodes1_->SetSFID_CSA(v.sfidCSA);
    cbxGroup_->clear();
    cbxGroup_->addItem(Q(Tr("<none>")));
    for (const std::string& name : Partners().GetGroupNames())
        cbxGroup_->addItem(Q(name));
    const int group = v.group.empty() ? 0 : cbxGroup_->findText(Q(v.group));
    cbxGroup_->setCurrentIndex(std::max(group, 0));
    SetKeepingLimit(*edtIncomingDir_, Q(v.inDir), 80);
    SetKeepingLimit(*edtOutgoingDir_, Q(v.outDir), 80);

    memoNotes_->setPlainText(Q(JoinStrings(v.notes, std::string_view("\n"))));
    chbShowFirstLineInList_->setChecked(v.showFirstLine);
    ShowFirstLineChanged();

    chbFileOptionsState_->setChecked(v.extendedFileSettings);
    // at() throws for a format that has no radio button, so each TOdetFileFormat a partner can
    // hold needs an entry in BuildFileSettings.
    formats_.at(v.fileFormat)->setChecked(true);
    spedtFixSize_->setValue(v.fixSize);
    spedtVarSize_->setValue(v.varSize);
    edtFixedNameReceive_->setText(Q(v.receiveTemplate));
    chbUseFullWinCharset_->setChecked(v.fullCharset);
    chbE2AReceive_->setChecked(v.ebcdicReceive);
    chbA2ESend_->setChecked(v.ebcdicSend);
    FSetCRLF = v.setCRLF;
    FRemoveCRLF = v.removeCRLF;
    chbTimeStamp_->setChecked(v.timeStamp);
    chbTimeStampGroup_->setChecked(v.timeStampGroup);
    chbTimeStampFile_->setChecked(v.timeStampFile);
    // Has to come after the format, the time stamp tick and the FSetCRLF and FRemoveCRLF values,
    // because it derives the enabled states and the line-feed ticks from them.
    SetFileOptionsState(v.extendedFileSettings);
    FormatClicked();
    lsvFixNames_->clear();
    // The position in the stored list becomes the place of the row, which keeps the order of the
    // rules through the sorting below.
    if (v.fixedNames)
        for (std::size_t i = 0; i < v.fixedNames->Lines().size(); ++i)
            AddFixNameRow(v.fixedNames->Lines()[i], static_cast<int>(i));
    SortFixNames();

    chbSpecialFuncsState_->setChecked(v.specialFunctions);
    edtX25Address_->setText(Q(v.x25Address));
    edtUserDataL1_->setText(Q(v.userDataL1));
    edtUserDataL2_->setText(Q(v.userDataL2));
    sedtOFTPCredits_->setValue(v.credits);
    sedtOFTPBufferSize_->setValue(v.bufferSize);
    cbBlindEERP_->setChecked(v.blindEERP);
    chbV42bis_->setChecked(v.disableV42bis);
    // The button ids 0, 1 and 2 stand for 'B', 'S' and 'R'. Any other letter selects button 0 and
    // is therefore read back as 'B'.
    ragrAccountType_->button(v.accountType == 'S' ? 1 : v.accountType == 'R' ? 2 : 0)->setChecked(true);
    cbPassiveConn_->setChecked(v.passive);
    for (int i = 0; i < cbxProtocol_->count(); ++i)
        if (cbxProtocol_->itemData(i).toChar() == QChar(v.protocol))
            cbxProtocol_->setCurrentIndex(i);
    chbProtNegot_->setChecked(v.negotiable);
    sedtClientServerGroups_->setText(Q(v.userGroups));
    SetSpecialFuncsState(v.specialFunctions);

    chbAutoCert_->setChecked(v.autoCert);
    for (int i = 0; i < cbxMaxTLSOutbound_->count(); ++i)
        if (cbxMaxTLSOutbound_->itemData(i).toInt() == static_cast<int>(v.maxTLS))
            cbxMaxTLSOutbound_->setCurrentIndex(i);
    chbNoDomain_->setChecked(v.noDomainCheck);
    chbDisablePFS_->setChecked(v.noPFS);
    // The order must match features_ as BuildSecurity fills it: authentication, four outbound
    // boxes, four inbound ones. The loop runs to features_.size(), so a further box needs a
    // further entry here and in Values.
    const bool features[] = {v.secureAuth, v.outCrypt, v.outSign, v.outGZip,   v.outSignEERP,
                             v.inCrypt,    v.inSign,   v.inGZip,  v.inSignEERP};
    for (std::size_t i = 0; i < features_.size(); ++i)
        features_[i]->setChecked(features[i]);
    // Suites count from 1 and combo box entries from 0: suite 3 selects index 2, and Values adds
    // the 1 again.
    cbxCipherSuite_->setCurrentIndex(v.cipherSuite - 1);

    chbEvaluateIncoming_->setChecked(v.ediActive);
    edtFileMask_->setText(Q(v.ediFileMask));
    ediCharset_->button(v.ediCharset)->setChecked(true);
    const int filter = v.ediFilter.empty() ? 0 : cbxEDIPrefilter_->findText(Q(v.ediFilter));
    cbxEDIPrefilter_->setCurrentIndex(std::max(filter, 0));
    EdiStateChanged();

    // An index without an entry gives -1 from findData and falls back to the first entry.
    cbOwnSSID_->setCurrentIndex(std::max(cbOwnSSID_->findData(v.ownSSIDIdx), 0));
    cbOwnSFID_->setCurrentIndex(std::max(cbOwnSFID_->findData(v.ownSFIDIdx), 0));
}

// Reads the widgets without checking them or changing the form. Fields that depend on the mode are
// blanked here, so an ISDN partner gets no port and a TCP or TLS partner no reserved channel,
// whatever their widgets still hold.
OftpPartnerValues TfmAdressEdit::Values() const {
    OftpPartnerValues v;
    v.mode = mode_;
    v.enabled = chbPartnerEnabled_->isChecked();
    v.name = S(*edtBeschreib_);
    v.host = S(*aedNum1_);
    v.port = mode_ == OftpMode::isdn ? std::string() : S(*aedPort_);
    v.incomingNumbers = S(*edtISDNNrInGoing_);
    v.reserveChannel = mode_ == OftpMode::isdn && chxIsVIP_->isChecked();
    v.ownPassword = A(*edtPwSend_);
    v.partnerPassword = A(*edtPwReceive_);
    v.ssidICD = frOdetteCodes1_->GetSSID_ICD();
    v.ssidCode = frOdetteCodes1_->GetSSID_Code();
    v.ssidCSA = frOdetteCodes1_->GetSSID_CSA();
    v.odetChar = frOdetteCodes1_->GetSFID_OdetChar();
    v.sfidICD = frOdetteCodes1_->GetSFID_ICD();
    v.sfidCode = frOdetteCodes1_->GetSFID_Code();
    v.sfidCSA = frOdetteCodes1_->GetSFID_CSA();
    v.group = cbxGroup_->currentIndex() <= 0 ? std::string() : cbxGroup_->currentText().trimmed().toStdString();
    v.inDir = S(*edtIncomingDir_);
    v.outDir = S(*edtOutgoingDir_);

    v.notes = SplitLines(memoNotes_->toPlainText().toStdString());
    v.showFirstLine = chbShowFirstLineInList_->isChecked();

    v.extendedFileSettings = chbFileOptionsState_->isChecked();
    // The radio buttons exclude one another, so at most one matches; with none checked, the
    // default of OftpPartnerValues stays.
    for (const auto& [format, button] : formats_)
        if (button->isChecked())
            v.fileFormat = format;
    v.fixSize = spedtFixSize_->value();
    v.varSize = spedtVarSize_->value();
    v.receiveTemplate = S(*edtFixedNameReceive_);
    v.fullCharset = chbUseFullWinCharset_->isChecked();
    v.ebcdicReceive = chbE2AReceive_->isChecked();
    v.ebcdicSend = chbA2ESend_->isChecked();
    // The boxes are ticked by force for variable records, so reading them here would overwrite the
    // partner's own choice.
    v.setCRLF = FSetCRLF;
    v.removeCRLF = FRemoveCRLF;
    v.timeStamp = chbTimeStamp_->isChecked();
    v.timeStampGroup = chbTimeStampGroup_->isChecked();
    v.timeStampFile = chbTimeStampFile_->isChecked();
    v.fixedNames = FixNamesToCommaText();

    v.specialFunctions = chbSpecialFuncsState_->isChecked();
    v.x25Address = S(*edtX25Address_);
    v.userDataL1 = S(*edtUserDataL1_);
    v.userDataL2 = S(*edtUserDataL2_);
    v.credits = sedtOFTPCredits_->value();
    v.bufferSize = sedtOFTPBufferSize_->value();
    v.blindEERP = cbBlindEERP_->isChecked();
    v.disableV42bis = chbV42bis_->isChecked();
    // checkedId is -1 when no button is checked; max makes that 0, which picks 'B' and keeps the
    // index inside the string.
    v.accountType = "BSR"[std::max(ragrAccountType_->checkedId(), 0)];
    v.passive = cbPassiveConn_->isChecked();
    v.protocol = cbxProtocol_->currentData().toChar().toLatin1();
    v.negotiable = chbProtNegot_->isChecked();
    v.userGroups = S(*sedtClientServerGroups_);

    v.autoCert = chbAutoCert_->isChecked();
    v.maxTLS = static_cast<TTLSVersion>(cbxMaxTLSOutbound_->currentData().toInt());
    v.noDomainCheck = chbNoDomain_->isChecked();
    v.noPFS = chbDisablePFS_->isChecked();
    // Pointers in the same order as the array in Load, so that box i writes the field it was
    // loaded from.
    bool* features[] = {&v.secureAuth, &v.outCrypt, &v.outSign, &v.outGZip,   &v.outSignEERP,
                        &v.inCrypt,    &v.inSign,   &v.inGZip,  &v.inSignEERP};
    for (std::size_t i = 0; i < features_.size(); ++i)
        *features[i] = features_[i]->isChecked();
    v.cipherSuite = cbxCipherSuite_->currentIndex() + 1;

    v.ediActive = chbEvaluateIncoming_->isChecked();
    v.ediFileMask = S(*edtFileMask_);
    v.ediCharset = std::max(ediCharset_->checkedId(), 0);
    v.ediFilter = cbxEDIPrefilter_->currentIndex() <= 0 ? std::string() : cbxEDIPrefilter_->currentText().toStdString();

    v.ownSSIDIdx = cbOwnSSID_->currentData().toInt();
    v.ownSFIDIdx = cbOwnSFID_->currentData().toInt();
    return v;
}

} // namespace qx5
