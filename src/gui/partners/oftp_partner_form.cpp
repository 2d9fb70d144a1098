#include "gui/partners/oftp_partner_form.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/settings.h"
#include "edi/convert/prefilter.h"
#include "foundation/text.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/main/window_settings.h"
#include "gui/partner_edit/edit_page_registry.h"
#include "gui/partners/engdat_partner_page.h"
#include "gui/partners/odette_codes.h"
#include "gui/partners/oftp_form_parts.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "partners/mandant_manager.h"
#include "platform/format.h"
#include "platform/services.h"
#include "security/certdb/cert_db.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

QLineEdit* LimitedEdit(int maxLength) {
    auto* edit = new QLineEdit;
    edit->setMaxLength(maxLength);
    return edit;
}

/// Passwords take at most 8 of the characters that OFTP allows, in upper case; pasted text is cut and filtered.
QLineEdit* PasswordEdit() {
    auto* edit = LimitedEdit(64);
    edit->setEchoMode(QLineEdit::Password);
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& text) {
        QString kept;
        for (const QChar c : text.toUpper())
            if (kept.size() < 8 && c.unicode() < 128 && (c.isLetterOrNumber() || QStringView(u" /-.&()_").contains(c)))
                kept += c;
        if (kept != text) {
            const int cursor = std::min(edit->cursorPosition(), static_cast<int>(kept.size()));
            edit->setText(kept);
            edit->setCursorPosition(cursor);
        }
    });
    return edit;
}

QWidget* WithBrowse(QLineEdit* edit, QPushButton* button) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

std::function<std::unique_ptr<EngdatPartnerPage>()>& EngdatPartnerPages() {
    static std::function<std::unique_ptr<EngdatPartnerPage>()> make;
    return make;
}

void TfmAdressEdit::LoadEngdat(const TOFTPPartnerEdit& record) {
    if (engdat_)
        engdat_->Load(record.GetKeyCode(), record.GetFlagField(PartnerFlag::EngDatVersion));
}

void TfmAdressEdit::SaveEngdat(TOFTPPartnerEdit& record) {
    if (engdat_)
        record.SetFlagsField(PartnerFlag::EngDatVersion, engdat_->Save(record.GetKeyCode()));
}

bool InManualMode() {
    const TPartnerEditPages* pages = FindService<TPartnerEditPages>();
    return pages && pages->manualMode;
}

TfmAdressEdit::TfmAdressEdit(QWidget* parent)
    : QDialog(parent), tvOptions_(new QTreeWidget), cpnlPageCaption_(new QLabel), pctOptions_(new QStackedWidget) {
    setWindowTitle(Q(Tr("Edit partner")));
    Settings().DefSetting(kPartnerWidth);
    Settings().DefSetting(kPartnerHeight);
    tvOptions_->setHeaderHidden(true);
    tvOptions_->setRootIsDecorated(false);
    tvOptions_->setFixedWidth(200);
    QFont bold = cpnlPageCaption_->font();
    bold.setBold(true);
    cpnlPageCaption_->setFont(bold);
    cpnlPageCaption_->setStyleSheet("QLabel { color: #1f3b5a; }");
    cpnlPageImage_ = new QLabel;

    AddPage("general", Ico::partner, TrNoop("General"), TrNoop("General"), BuildGeneral());
    AddPage("notes", Ico::generalMessages, TrNoop("Notes"), TrNoop("Notes"), BuildNotes());
    AddPage("file", Ico::folders, TrNoop("File settings"), TrNoop("File settings"), BuildFileSettings());
    AddPage("special", Ico::settings, TrNoop("Special functions"), TrNoop("Special functions"), BuildSpecial());
    AddPage("security", Ico::certificate, TrNoop("Security"), TrNoop("Security"), BuildSecurity());
    AddPage("edi", Ico::edi, TrNoop("EDI"), TrNoop("EDI"), BuildEdi());
    if (const auto& makeEngdat = EngdatPartnerPages()) {
        engdat_ = makeEngdat().release(); // owned by the page stack from here
        AddPage("engdat", Ico::folderOpen, TrNoop("ENGDAT"), TrNoop("ENGDAT"), engdat_);
    }
    AddPage("fixnames", Ico::outgoing, TrNoop("Fix file names"), TrNoop("Fix file names (sending)"), BuildFixNames());
    AddPage("mandant", Ico::partners, TrNoop("Mandant"), TrNoop("Mandant"), BuildMandant());

    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    auto* captionPanel = new QWidget;
    captionPanel->setObjectName("captionPanel");
    captionPanel->setAttribute(Qt::WA_StyledBackground);
    captionPanel->setStyleSheet("#captionPanel { background: #d8e6f5; }");
    auto* captionLayout = new QHBoxLayout(captionPanel);
    captionLayout->setContentsMargins(4, 4, 4, 4);
    captionLayout->addWidget(cpnlPageImage_);
    captionLayout->addWidget(cpnlPageCaption_, 1);
    rightLayout->addWidget(captionPanel);
    rightLayout->addWidget(pctOptions_, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(tvOptions_);
    body->addWidget(right, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    closeButtons_ = {buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel)};
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { RunOkSequence(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);

    connect(tvOptions_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            SelectPage(item->data(0, Qt::UserRole).toString().toStdString());
    });
    SwitchToTCPMode(false);
    SelectPage("general");
}

TfmAdressEdit::~TfmAdressEdit() {
    // The size is shared with the partner edit dialog, which keeps it, too, out of a manual-mode session.
    if (InManualMode())
        return;
    Settings().Write(
        {TSettingsManager::Change(kPartnerWidth, width()), TSettingsManager::Change(kPartnerHeight, height())});
}

void TfmAdressEdit::AddPage(const std::string& id, Ico image, const char* node, const char* caption, QWidget* page) {
    auto* item = new QTreeWidgetItem(tvOptions_, {Q(Tr(node))});
    item->setIcon(0, Icon(image));
    item->setData(0, Qt::UserRole, Q(id));
    pctOptions_->addWidget(page);
    pages_[id] = {page, Tr(caption), image};
}

void TfmAdressEdit::SelectPage(const std::string& page) {
    const auto found = pages_.find(page);
    const std::string id = found == pages_.end() ? "general" : page;
    if (CurrentPage() == "notes" && id != "notes")
        ShowFirstLineChanged(); // the first line may have changed in the notes
    const PageEntry& entry = pages_.at(id);
    pctOptions_->setCurrentWidget(entry.widget);
    cpnlPageCaption_->setText(Q(entry.caption));
    cpnlPageImage_->setPixmap(Icon(entry.image).pixmap(16, 16));
    for (int i = 0; i < tvOptions_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tvOptions_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString().toStdString() == id && tvOptions_->currentItem() != item) {
            const QSignalBlocker block(tvOptions_);
            tvOptions_->setCurrentItem(item);
        }
    }
    if (id == "special")
        UpdateProtocolState();
    if (id == "security")
        HandTLSAddress();
    if (id == "file")
        FormatClicked();
}

void TfmAdressEdit::CheckOnLeaving(QLineEdit& box, std::string page,
                                   std::function<std::optional<std::string>()> check) {
    connect(&box, &QLineEdit::editingFinished, this, [this, &box, page = std::move(page), check = std::move(check)] {
        // Enter goes on to OK, which runs every check; OK and Cancel themselves are exempt, so that Cancel always
        // works; and a box is only judged when the focus moves on within the form.
        QWidget* next = QApplication::focusWidget();
        if (bInitializing || confirming_ || box.hasFocus() || !next || next->window() != this ||
            std::ranges::find(closeButtons_, next) != closeButtons_.end())
            return;
        confirming_ = true;
        const std::optional<std::string> fault = check();
        if (fault && !fault->empty()) // empty: the operator has just declined a question
            MyWin().ShowError(*fault);
        confirming_ = false;
        if (!fault)
            return;
        // After the click that moved the focus away has done its work, the operator is back at the box.
        QTimer::singleShot(0, this, [this, &box, page] {
            SelectPage(page);
            box.setFocus();
            box.selectAll();
        });
    });
}

std::string TfmAdressEdit::CurrentPage() const {
    for (const auto& [id, entry] : pages_)
        if (entry.widget == pctOptions_->currentWidget())
            return id;
    return "general";
}

void TfmAdressEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!bInitializing)
        return;
    if (InManualMode())
        resize(800, 650);
    else
        resize(Settings().Get(kPartnerWidth), Settings().Get(kPartnerHeight));
    edtFixedNameReceive_->setToolTip(
        Q(Tr("Available placeholders:\r\n# - File counter\r\n$ - Global file counter\r\n* - Received file "
             "name\r\n%d - Current time and date\r\n%o - SFID destination\r\n%p - SFID originator")));
    setWindowTitle(Q(Format(Tr("Edit \"%s\""), S(*edtBeschreib_))));
    if (FindCertDB()) {
        // For a copy these are the certificates of the partner copied from; they are stored under the copy's key.
        frSimpleCertList1_->InitFrame(mode_ == OftpMode::tls ? TSimpleCertListMode::sclmOFTPPartnerTLS
                                                             : TSimpleCertListMode::sclmOFTPPartner,
                                      partnerKeyCode);
        certListReady_ = true;
    }
    SelectPage("general");
    ProtNegotiateOnOpen = chbProtNegot_->isChecked();
    bInitializing = false;
}

QWidget* TfmAdressEdit::BuildGeneral() {
    auto* page = new QWidget;
    chbPartnerEnabled_ = new QCheckBox(Q(Tr("Partner enabled")));
    nameGroup_ = new QGroupBox(Q(Tr("Partner name")));
    edtBeschreib_ = LimitedEdit(70);
    firstLineCaption_ = new QLabel(Q(Tr("First notes line:")));
    edtFirstNotesLine_ = new QLineEdit;
    auto* nameLayout = new QGridLayout(nameGroup_);
    nameLayout->addWidget(edtBeschreib_, 0, 0, 1, 2);
    nameLayout->addWidget(firstLineCaption_, 1, 0);
    nameLayout->addWidget(edtFirstNotesLine_, 1, 1);
    nameLayout->setColumnMinimumWidth(0, 120); // the boxes line up with those of the groups below
    firstLineCaption_->hide();
    edtFirstNotesLine_->hide();
    connect(edtFirstNotesLine_, &QLineEdit::editingFinished, this, [this] {
        std::vector<std::string> lines = {S(*edtFirstNotesLine_)};
        lines.insert(lines.end(), notesTail_.begin(), notesTail_.end());
        memoNotes_->setPlainText(Q(JoinStrings(lines, std::string_view("\n"))));
    });

    auto* oftp = new QGroupBox(Q(Tr("OFTP settings")));
    auto* grid = new QGridLayout(oftp);
    numberCaption_ = new QLabel;
    aedNum1_ = LimitedEdit(40);
    portCaption_ = new QLabel(Q(Tr("Port:")));
    aedPort_ = LimitedEdit(5);
    aedPort_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), aedPort_));
    incomingCaption_ = new QLabel;
    edtISDNNrInGoing_ = LimitedEdit(255);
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
    grid->setColumnMinimumWidth(0, 120);
    frOdetteCodes1_->SetFirstColWidth(120);

    CheckOnLeaving(*edtBeschreib_, "general", [this] {
        return CheckPartnerName(S(*edtBeschreib_), bIsCopy ? std::string_view() : std::string_view(partnerKeyCode));
    });
    for (QLineEdit* password : {edtPwSend_, edtPwReceive_})
        CheckOnLeaving(*password, "general", [password] { return CheckPassword(A(*password)); });

    auto* folders = new QGroupBox(Q(Tr("Directories")));
    auto* folderGrid = new QGridLayout(folders);
    edtIncomingDir_ = LimitedEdit(80);
    // Existing folders are offered while the operator types.
    auto* folderNames = new QFileSystemModel(edtIncomingDir_);
    folderNames->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    edtIncomingDir_->setCompleter(new QCompleter(folderNames, edtIncomingDir_));
    edtOutgoingDir_ = LimitedEdit(80);
    const auto browse = [this](QLineEdit* box, const char* title) {
        auto* button = new QPushButton("...");
        button->setFixedWidth(32);
        connect(button, &QPushButton::clicked, this, [this, box, title] {
            const QString chosen =
                QFileDialog::getExistingDirectory(this, Q(Tr(title)), Q(DirMan().Decode(S(*box)).string()));
            if (!chosen.isEmpty())
                box->setText(chosen);
        });
        return button;
    };
    folderGrid->addWidget(new QLabel(Q(Tr("Incoming:"))), 0, 0);
    folderGrid->addWidget(WithBrowse(edtIncomingDir_, browse(edtIncomingDir_, TrNoop("Select incoming directory"))), 0,
                          1);
    folderGrid->addWidget(new QLabel(Q(Tr("Outgoing:"))), 1, 0);
    folderGrid->addWidget(WithBrowse(edtOutgoingDir_, browse(edtOutgoingDir_, TrNoop("Select outgoing directory"))), 1,
                          1);
    folderGrid->setColumnMinimumWidth(0, 120);
    CheckOnLeaving(*edtOutgoingDir_, "general", [this] { return OutgoingFault(false); });
    CheckOnLeaving(*edtIncomingDir_, "general", [this] { return IncomingFault(false); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(chbPartnerEnabled_);
    layout->addWidget(nameGroup_);
    layout->addWidget(oftp);
    layout->addWidget(folders);
    layout->addStretch();
    return page;
}

QWidget* TfmAdressEdit::BuildNotes() {
    auto* page = new QWidget;
    memoNotes_ = new QPlainTextEdit;
    chbShowFirstLineInList_ = new QCheckBox(Q(Tr("Show first line of notes in partner list")));
    connect(chbShowFirstLineInList_, &QCheckBox::toggled, this, [this] { ShowFirstLineChanged(); });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(memoNotes_, 1);
    layout->addWidget(chbShowFirstLineInList_);
    return page;
}

void TfmAdressEdit::ShowFirstLineChanged() {
    const bool show = chbShowFirstLineInList_->isChecked();
    firstLineCaption_->setVisible(show);
    edtFirstNotesLine_->setVisible(show);
    std::vector<std::string> lines = SplitLines(memoNotes_->toPlainText().toStdString());
    const QSignalBlocker block(edtFirstNotesLine_);
    edtFirstNotesLine_->setText(lines.empty() ? QString() : Q(lines.front()));
    notesTail_.assign(lines.empty() ? lines.end() : lines.begin() + 1, lines.end());
}

QWidget* TfmAdressEdit::BuildEdi() {
    auto* page = new QWidget;
    auto* group = new QGroupBox(Q(Tr("EDI received files filter")));
    chbEvaluateIncoming_ = new QCheckBox(Q(Tr("Enable EDI processing")));
    edtFileMask_ = new QLineEdit;
    auto* maskCaption = new QLabel(Q(Tr("File mask")));
    auto* maskHint = new QLabel(Q(Tr("(Use empty file mask to ignore all incoming files)")));
    auto* charsetGroup = new QGroupBox(Q(Tr("Character set")));
    ediCharset_ = new QButtonGroup(this);
    auto* charsetLayout = new QVBoxLayout(charsetGroup);
    int id = 0;
    for (const char* caption : {TrNoop("ASCII"), TrNoop("EBCDIC"), TrNoop("ASCII + VDA EBCDIC")}) {
        auto* button = new QRadioButton(Q(Tr(caption)));
        ediCharset_->addButton(button, id++);
        charsetLayout->addWidget(button);
    }
    auto* filterCaption = new QLabel(Q(Tr("Filter:")));
    cbxEDIPrefilter_ = new QComboBox;
    cbxEDIPrefilter_->addItem(Q(TFilterCollection::NoFilterCaption()));
    const TFilterCollection filters;
    for (const std::string& name : filters.FilterList())
        cbxEDIPrefilter_->addItem(Q(name));
    ediControls_ = {edtFileMask_, maskCaption, maskHint, charsetGroup, filterCaption, cbxEDIPrefilter_};
    auto* grid = new QGridLayout(group);
    grid->addWidget(chbEvaluateIncoming_, 0, 0, 1, 2);
    grid->addWidget(maskCaption, 1, 0);
    grid->addWidget(edtFileMask_, 1, 1);
    grid->addWidget(maskHint, 2, 1);
    grid->addWidget(charsetGroup, 3, 0, 1, 2);
    grid->addWidget(filterCaption, 4, 0);
    grid->addWidget(cbxEDIPrefilter_, 4, 1);
    connect(chbEvaluateIncoming_, &QCheckBox::clicked, this, [this] {
        EdiStateChanged();
        CharsetConflictCheck();
    });
    connect(ediCharset_, &QButtonGroup::idClicked, this, [this] { CharsetConflictCheck(); });
    CheckOnLeaving(*edtFileMask_, "edi", [this]() -> std::optional<std::string> {
        if (HasInvalidFileNameChars(S(*edtFileMask_)))
            return Tr("Invalid file name");
        return std::nullopt;
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

void TfmAdressEdit::EdiStateChanged() {
    for (QWidget* control : ediControls_)
        control->setEnabled(chbEvaluateIncoming_->isChecked());
}

QWidget* TfmAdressEdit::BuildMandant() {
    auto* page = new QWidget;
    auto* group = new QGroupBox(Q(Tr("Own Odette IDs")));
    cbOwnSSID_ = new QComboBox;
    cbOwnSFID_ = new QComboBox;
    for (const OwnIDEntry& id : OwnIDEntries()) {
        cbOwnSSID_->addItem(Q(id.text), id.index);
        cbOwnSFID_->addItem(Q(id.text), id.index);
    }
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(Q(Tr("SSID"))), 0, 0);
    grid->addWidget(cbOwnSSID_, 0, 1);
    grid->addWidget(new QLabel(Q(Tr("SFID"))), 1, 0);
    grid->addWidget(cbOwnSFID_, 1, 1);
    grid->setColumnStretch(1, 1);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(group);
    layout->addStretch();
    return page;
}

void TfmAdressEdit::SwitchToTCPMode(bool isOftp2) {
    mode_ = isOftp2 ? OftpMode::tls : OftpMode::tcp;
    aedNum1_->setValidator(nullptr);
    numberCaption_->setText(Q(Tr("Host / IP address:")));
    tlsGroup_->setVisible(isOftp2);
    chxIsVIP_->setChecked(false);
    chxIsVIP_->hide();
    incomingCaption_->setText(Q(Tr("IP white list:")));
    portCaption_->show();
    aedPort_->show();
    x25Group_->hide();
    isdnGroup_->hide();
}

void TfmAdressEdit::SwitchToISDNMode() {
    mode_ = OftpMode::isdn;
    aedNum1_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), aedNum1_));
    numberCaption_->setText(Q(Tr("ISDN number:")));
    incomingCaption_->setText(Q(Tr("ISDN incoming:")));
    tlsGroup_->hide();
    chxIsVIP_->show();
    portCaption_->hide();
    aedPort_->hide();
    x25Group_->show();
    isdnGroup_->show();
}

void TfmAdressEdit::ChangeCopyMode(OftpMode mode) {
    const OftpMode from = mode_;
    if (mode == OftpMode::isdn) {
        aedNum1_->clear();
        edtISDNNrInGoing_->clear();
        SwitchToISDNMode();
        return;
    }
    if (from == OftpMode::isdn) {
        aedNum1_->clear();
        edtISDNNrInGoing_->clear();
    }
    aedPort_->setText(QString::number(DefaultPort(mode)));
    SwitchToTCPMode(mode == OftpMode::tls);
}

void TfmAdressEdit::SetName(const std::string& name) {
    edtBeschreib_->setText(Q(name));
}

} // namespace qx5
