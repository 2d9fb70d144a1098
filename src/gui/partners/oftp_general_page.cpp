/*
 * Builds the general page and moves its values between the boxes and `OftpGeneralValues`. The
 * constructor creates the boxes through the three Build methods, so the other methods can rely on
 * them. Two captions depend on the mode and stay empty until ShowMode has run. Load fills the
 * boxes, and Values reads them back, leaving out what the given mode does not use. The checks
 * registered with the shared context run later, when the operator leaves a box, and take the
 * partner from the context at that moment.
 */
#include "gui/partners/oftp_general_page.h"

#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "gui/partner_widgets/odette_codes.h"
#include "gui/partners/oftp_form_context.h"
#include "gui/partners/oftp_form_parts.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// The caption column of the page's groups, so that their boxes line up.
constexpr int kCaptionWidth = 120;

/// Passwords take at most 8 of the characters that OFTP allows, in upper case; pasted text is cut and filtered.
QLineEdit* PasswordEdit() {
    // Wider than the 8 characters kept, so that pasted text reaches the filter whole: a limit of 8
    // would cut AB##CD123456 to AB##CD12 and leave ABCD12, while the filter makes ABCD1234 of it.
    auto* edit = LimitedEdit(64);
    edit->setEchoMode(QLineEdit::Password);
    // textEdited reports the operator's edits only, so the setText below does not call this
    // handler again.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString kept;
        // Characters that are not allowed are skipped without counting towards the 8: ab_cd#12345
        // becomes AB_CD123.
        for (const QChar c : text.toUpper())
            if (kept.size() < 8 && c.unicode() < 128 && (c.isLetterOrNumber() || QStringView(u" /-.&()_").contains(c)))
                kept += c;
        if (kept != text) {
            // setText moves the cursor to the end, so its position is taken first and capped at
            // the length of the shorter text.
            const int cursor = std::min(edit->cursorPosition(), static_cast<int>(kept.size()));
            edit->setText(kept);
            edit->setCursorPosition(cursor);
        }
    });
    return edit;
}

/// The box with a button that chooses a folder for it.
QWidget* WithBrowse(QWidget& owner, QLineEdit* box, const char* title) {
    auto* button = new QPushButton("...");
    button->setFixedWidth(32);
    QObject::connect(button, &QPushButton::clicked, &owner, [&owner, box, title] {
        // The dialog starts at the folder that the box's text decodes to; a choice replaces the
        // text with the path as the dialog returns it.
        const QString chosen =
            QFileDialog::getExistingDirectory(&owner, Q(Tr(title)), Q(DirMan().Decode(S(*box)).string()));
        // An empty result means that the operator cancelled, and the box keeps its text.
        if (!chosen.isEmpty())
            box->setText(chosen);
    });
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(box, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

OftpGeneralPage::OftpGeneralPage(OftpFormContext& context) : context_(context) {
    chbPartnerEnabled_ = new QCheckBox(Q(Tr("Partner enabled")));
    // The groups are created without a parent; adding them to this layout makes the page their
    // owner, which deletes them with itself.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(chbPartnerEnabled_);
    layout->addWidget(BuildName());
    layout->addWidget(BuildOftp());
    layout->addWidget(BuildFolders());
    layout->addStretch();
}

QWidget* OftpGeneralPage::BuildName() {
    auto* group = new QGroupBox(Q(Tr("Partner name")));
    edtBeschreib_ = LimitedEdit(70);
    firstLineCaption_ = new QLabel(Q(Tr("First notes line:")));
    edtFirstNotesLine_ = new QLineEdit;
    auto* grid = new QGridLayout(group);
    grid->addWidget(edtBeschreib_, 0, 0, 1, 2);
    grid->addWidget(firstLineCaption_, 1, 0);
    grid->addWidget(edtFirstNotesLine_, 1, 1);
    grid->setColumnMinimumWidth(0, kCaptionWidth);
    // Hidden widgets take no room in the grid, so the group shows the name alone until
    // ShowFirstLine brings this row in.
    firstLineCaption_->hide();
    edtFirstNotesLine_->hide();
    // Values does not return the first notes line, so its text is handed on through the callback,
    // if one is set.
    connect(edtFirstNotesLine_, &QLineEdit::editingFinished, this, [this] {
        if (firstLineEdited_)
            firstLineEdited_(S(*edtFirstNotesLine_));
    });
    // The name and `Self()` are read when the check runs, not here, because the partner may be set
    // after the page is built.
    context_.CheckOnLeaving(*edtBeschreib_, "general",
                            [this] { return CheckPartnerName(S(*edtBeschreib_), context_.Partner().Self()); });
    return group;
}

QWidget* OftpGeneralPage::BuildOftp() {
    auto* group = new QGroupBox(Q(Tr("OFTP settings")));
    auto* grid = new QGridLayout(group);
    numberCaption_ = new QLabel;
    aedNum1_ = LimitedEdit(40);
    portCaption_ = new QLabel(Q(Tr("Port:")));
    aedPort_ = LimitedEdit(5);
    // The pattern also matches empty text, so the port can be left out.
    aedPort_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), aedPort_));
    incomingCaption_ = new QLabel;
    edtISDNNrInGoing_ = LimitedEdit(255);
    // The filter runs when editing ends and not at each keystroke, so a half-typed entry is left
    // alone until then.
    connect(edtISDNNrInGoing_, &QLineEdit::editingFinished, this,
            [this] { edtISDNNrInGoing_->setText(Q(FilterIncomingNumbers(S(*edtISDNNrInGoing_)))); });
    chxIsVIP_ = new QCheckBox(Q(Tr("Reserve a channel for this partner")));
    edtPwSend_ = PasswordEdit();
    edtPwReceive_ = PasswordEdit();
    frOdetteCodes1_ = new TfrOdetteCodes;
    frOdetteCodes1_->Init(false);
    cbxGroup_ = new QComboBox;
    cbxGroup_->setToolTip(Q(Tr("Partners using the same SSID should be grouped into a SSID group to ensure correct "
                               "assigment of received files and EERPs /NERPs.")));
    // The last widget of each line advances the row: a caption takes `row` and its box `row++`,
    // which puts the number in row 0 and the port in row 1. An inserted line has to keep this
    // pairing, or later widgets land on top of each other.
    int row = 0;
    grid->addWidget(numberCaption_, row, 0);
    grid->addWidget(aedNum1_, row++, 1);
    grid->addWidget(portCaption_, row, 0);
    grid->addWidget(aedPort_, row++, 1, Qt::AlignLeft);
    grid->addWidget(incomingCaption_, row, 0);
    grid->addWidget(edtISDNNrInGoing_, row++, 1);
    grid->addWidget(chxIsVIP_, row++, 1);
    grid->addWidget(new QLabel(Q(Tr("Own password:"))), row, 0);
    grid->addWidget(edtPwSend_, row++, 1, Qt::AlignLeft);
    grid->addWidget(new QLabel(Q(Tr("Partner password:"))), row, 0);
    grid->addWidget(edtPwReceive_, row++, 1, Qt::AlignLeft);
    grid->addWidget(frOdetteCodes1_, row++, 0, 1, 2);
    grid->addWidget(new QLabel(Q(Tr("SSID group:"))), row, 0);
    grid->addWidget(cbxGroup_, row++, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnMinimumWidth(0, kCaptionWidth);
    // The code fields span both columns, so this grid cannot align their captions; they are told
    // the width instead.
    frOdetteCodes1_->SetFirstColWidth(kCaptionWidth);
    // The pointer is captured by value, because the loop variable is gone by the time the check
    // runs.
    for (QLineEdit* password : {edtPwSend_, edtPwReceive_})
        context_.CheckOnLeaving(*password, "general", [password] { return CheckPassword(A(*password)); });
    return group;
}

QWidget* OftpGeneralPage::BuildFolders() {
    auto* group = new QGroupBox(Q(Tr("Directories")));
    auto* grid = new QGridLayout(group);
    edtIncomingDir_ = LimitedEdit(80);
    // Existing folders are offered while the operator types.
    auto* folderNames = new QFileSystemModel(edtIncomingDir_);
    folderNames->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    edtIncomingDir_->setCompleter(new QCompleter(folderNames, edtIncomingDir_));
    edtOutgoingDir_ = LimitedEdit(80);
    grid->addWidget(new QLabel(Q(Tr("Incoming:"))), 0, 0);
    grid->addWidget(WithBrowse(*this, edtIncomingDir_, TrNoop("Select incoming directory")), 0, 1);
    grid->addWidget(new QLabel(Q(Tr("Outgoing:"))), 1, 0);
    grid->addWidget(WithBrowse(*this, edtOutgoingDir_, TrNoop("Select outgoing directory")), 1, 1);
    grid->setColumnMinimumWidth(0, kCaptionWidth);
    // Built anew for each check, so that a partner set after the page was created is the one used.
    const auto checks = [this] { return OftpOkChecks(context_.Partner(), {}); };
    // The folder being checked comes first and the opposite one second. Both have the same type,
    // so swapping them would still compile.
    context_.CheckOnLeaving(*edtOutgoingDir_, "general", [this, checks] {
        return checks().OutgoingFault(S(*edtOutgoingDir_), S(*edtIncomingDir_), false);
    });
    context_.CheckOnLeaving(*edtIncomingDir_, "general", [this, checks] {
        return checks().IncomingFault(S(*edtIncomingDir_), S(*edtOutgoingDir_), false);
    });
    return group;
}

void OftpGeneralPage::Load(const OftpGeneralValues& v) {
    chbPartnerEnabled_->setChecked(v.enabled);
    // A stored name of 75 characters raises the limit from 70 to 75. A plain setText would cut it
    // to 70, and Values would then return the short form.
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
    // Emptied first, since a second Load would otherwise list the groups twice.
    cbxGroup_->clear();
    cbxGroup_->addItem(Q(Tr("<none>")));
    for (const std::string& name : Partners().GetGroupNames())
        cbxGroup_->addItem(Q(name));
    const int group = v.group.empty() ? 0 : cbxGroup_->findText(Q(v.group));
    cbxGroup_->setCurrentIndex(std::max(group, 0));
    SetKeepingLimit(*edtIncomingDir_, Q(v.inDir), 80);
    SetKeepingLimit(*edtOutgoingDir_, Q(v.outDir), 80);
}

OftpGeneralValues OftpGeneralPage::Values(OftpMode mode) const {
    OftpGeneralValues v;
    v.enabled = chbPartnerEnabled_->isChecked();
    v.name = S(*edtBeschreib_);
    v.host = S(*aedNum1_);
    // For ISDN the port box is hidden but keeps its text, so the mode decides here that no port is
    // returned.
    v.port = mode == OftpMode::isdn ? std::string() : S(*aedPort_);
    v.incomingNumbers = S(*edtISDNNrInGoing_);
    v.reserveChannel = mode == OftpMode::isdn && chxIsVIP_->isChecked();
    v.ownPassword = A(*edtPwSend_);
    v.partnerPassword = A(*edtPwReceive_);
    v.ssidICD = frOdetteCodes1_->SSIDParts().ICD();
    v.ssidCode = frOdetteCodes1_->SSIDParts().Code();
    v.ssidCSA = frOdetteCodes1_->SSIDParts().CSA();
    v.odetChar = frOdetteCodes1_->GetSFID_OdetChar();
    v.sfidICD = frOdetteCodes1_->SFIDParts().ICD();
    v.sfidCode = frOdetteCodes1_->SFIDParts().Code();
    v.sfidCSA = frOdetteCodes1_->SFIDParts().CSA();
    v.group = cbxGroup_->currentIndex() <= 0 ? std::string() : cbxGroup_->currentText().trimmed().toStdString();
    v.inDir = S(*edtIncomingDir_);
    v.outDir = S(*edtOutgoingDir_);
    return v;
}

void OftpGeneralPage::ShowMode(OftpMode mode) {
    const bool isdn = mode == OftpMode::isdn;
    // Only ISDN numbers are limited to digits. The other modes take the validator off again, as
    // host names need letters and dots.
    if (isdn)
        aedNum1_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), aedNum1_));
    else
        aedNum1_->setValidator(nullptr);
    numberCaption_->setText(Q(isdn ? Tr("ISDN number:") : Tr("Host / IP address:")));
    incomingCaption_->setText(Q(isdn ? Tr("ISDN incoming:") : Tr("IP white list:")));
    // Cleared as well as hidden, so after a change to another mode and back to ISDN the box has to
    // be ticked anew.
    if (!isdn)
        chxIsVIP_->setChecked(false);
    chxIsVIP_->setVisible(isdn);
    portCaption_->setVisible(!isdn);
    aedPort_->setVisible(!isdn);
}

// Both boxes change their meaning with the mode, numbers for ISDN and addresses otherwise; the
// port is left as it is.
void OftpGeneralPage::ClearAddress() {
    aedNum1_->clear();
    edtISDNNrInGoing_->clear();
}

void OftpGeneralPage::SetPort(int port) {
    aedPort_->setText(QString::number(port));
}

void OftpGeneralPage::SetName(const std::string& name) {
    edtBeschreib_->setText(Q(name));
}

AnsiString OftpGeneralPage::SSID() const {
    return frOdetteCodes1_->GetSSID();
}

void OftpGeneralPage::SelectGroup(const std::string& name) {
    const QString text = Q(name);
    // A group that is not offered yet is added first, so the lookup below finds it and does not
    // pass -1, which would leave nothing selected.
    if (cbxGroup_->findText(text) < 0)
        cbxGroup_->addItem(text);
    cbxGroup_->setCurrentIndex(cbxGroup_->findText(text));
}

void OftpGeneralPage::ShowFirstLine(bool show, const std::string& first) {
    firstLineCaption_->setVisible(show);
    edtFirstNotesLine_->setVisible(show);
    // setText emits textChanged; the blocker holds the box's signals back until the method ends,
    // so text written here is not announced as a change.
    const QSignalBlocker block(edtFirstNotesLine_);
    edtFirstNotesLine_->setText(Q(first));
}

QWidget* OftpGeneralPage::Box(std::string_view id) const {
    // The ids are compared exactly, letter case included. The code fields and the incoming numbers
    // have no entry, so asking for them gives null like an unknown id, and callers have to allow
    // for that.
    const std::pair<std::string_view, QWidget*> boxes[] = {{"name", edtBeschreib_},
                                                           {"host", aedNum1_},
                                                           {"port", aedPort_},
                                                           {"group", cbxGroup_},
                                                           {"outgoing", edtOutgoingDir_},
                                                           {"incoming", edtIncomingDir_},
                                                           {"ownPassword", edtPwSend_},
                                                           {"partnerPassword", edtPwReceive_}};
    for (const auto& [name, box] : boxes)
        if (name == id)
            return box;
    return nullptr;
}

} // namespace qx5
