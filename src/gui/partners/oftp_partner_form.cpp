/*
 * Builds the partner dialog as a tree beside a stack of pages and passes data between them. Values
 * go in through Load, which hands the same record to the pages, and come out through Values, which
 * joins the part each page returns. SelectPage is the one way to change pages; it keeps tree,
 * caption and stack in step and refreshes what a page shows of another's state. The connection
 * type in mode_ is shared by several pages and set through ShowMode. The partner must be set
 * before Load, and the first show event completes the opening. OK runs the checks and closes the
 * dialog only when they pass.
 */
#include "gui/partners/oftp_partner_form.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "gui/partner_edit/edit_page_registry.h"
#include "gui/partner_widgets/engdat_partner_page.h"
#include "gui/partners/oftp_charset_conflict.h"
#include "gui/partners/oftp_edi_page.h"
#include "gui/partners/oftp_file_page.h"
#include "gui/partners/oftp_fix_names_page.h"
#include "gui/partners/oftp_form_parts.h"
#include "gui/partners/oftp_general_page.h"
#include "gui/partners/oftp_notes_page.h"
#include "gui/partners/oftp_own_ids_page.h"
#include "gui/partners/oftp_security_page.h"
#include "gui/partners/oftp_special_page.h"
#include "gui/widgets/window_settings.h"
#include "partners/oftp_partner_edit.h"
#include "platform/format.h"
#include "platform/services.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {

// Holds the function that makes the ENGDAT page, and is returned by reference so that other code
// can set it. While it is empty the form has no such page. It is read as the form is built, so a
// later change affects only forms created afterwards.
std::function<std::unique_ptr<EngdatPartnerPage>()>& EngdatPartnerPages() {
    static std::function<std::unique_ptr<EngdatPartnerPage>()> make;
    return make;
}

// Without the page service the answer is false, and the form then uses the stored window size.
bool InManualMode() {
    const TPartnerEditPages* pages = FindService<TPartnerEditPages>();
    return pages && pages->manualMode;
}

// The order of the steps matters: the pages must exist before their signals are connected, and
// they must be registered before one can be selected. TCP is only the starting layout, which Load
// replaces with the partner's mode.
TfmAdressEdit::TfmAdressEdit(QWidget* parent)
    : QDialog(parent), context_(*this, [this](const std::string& page) { SelectPage(page); }),
      tvOptions_(new QTreeWidget), cpnlPageCaption_(new QLabel), cpnlPageImage_(new QLabel),
      pctOptions_(new QStackedWidget) {
    setWindowTitle(Q(Tr("Edit partner")));
    Settings().DefSetting(kPartnerWidth);
    Settings().DefSetting(kPartnerHeight);
    BuildPages();
    BuildLayout();
    ConnectPages();
    ShowMode(OftpMode::tcp);
    SelectPage("general");
}

TfmAdressEdit::~TfmAdressEdit() {
    // The size is shared with the partner edit dialog, which keeps it, too, out of a manual-mode session.
    if (InManualMode())
        return;
    // Because this happens on destruction, the size is kept after Cancel as well as after OK.
    Settings().Write(
        {TSettingsManager::Change(kPartnerWidth, width()), TSettingsManager::Change(kPartnerHeight, height())});
}

// The order of the AddPage calls is the order in the tree. The pages are created without a parent,
// and the stack takes ownership when they are added. The ids are also the names by which faults
// and SelectPage refer to a page.
void TfmAdressEdit::BuildPages() {
    general_ = new OftpGeneralPage(context_);
    notes_ = new OftpNotesPage;
    file_ = new OftpFilePage(context_);
    special_ = new OftpSpecialPage(context_);
    security_ = new OftpSecurityPage(context_);
    edi_ = new OftpEdiPage(context_);
    fixNames_ = new OftpFixNamesPage;
    ownIds_ = new OftpOwnIdsPage;
    AddPage("general", Ico::partner, TrNoop("General"), TrNoop("General"), general_);
    AddPage("notes", Ico::generalMessages, TrNoop("Notes"), TrNoop("Notes"), notes_);
    AddPage("file", Ico::folders, TrNoop("File settings"), TrNoop("File settings"), file_);
    AddPage("special", Ico::settings, TrNoop("Special functions"), TrNoop("Special functions"), special_);
    AddPage("security", Ico::certificate, TrNoop("Security"), TrNoop("Security"), security_);
    AddPage("edi", Ico::edi, TrNoop("EDI"), TrNoop("EDI"), edi_);
    // Without a maker engdat_ stays null, which is why LoadEngdat and SaveEngdat test it first.
    if (const auto& makeEngdat = EngdatPartnerPages()) {
        engdat_ = makeEngdat().release(); // owned by the page stack from here
        AddPage("engdat", Ico::folderOpen, TrNoop("ENGDAT"), TrNoop("ENGDAT"), engdat_);
    }
    AddPage("fixnames", Ico::outgoing, TrNoop("Fix file names"), TrNoop("Fix file names (sending)"), fixNames_);
    AddPage("mandant", Ico::partners, TrNoop("Mandant"), TrNoop("Mandant"), ownIds_);
}

void TfmAdressEdit::BuildLayout() {
    tvOptions_->setHeaderHidden(true);
    tvOptions_->setRootIsDecorated(false);
    tvOptions_->setFixedWidth(200);
    QFont bold = cpnlPageCaption_->font();
    bold.setBold(true);
    cpnlPageCaption_->setFont(bold);
    cpnlPageCaption_->setStyleSheet("QLabel { color: #1f3b5a; }");
    auto* captionPanel = new QWidget;
    // The style sheet below selects by this name, so the background applies to the panel itself
    // and not to the labels inside it.
    captionPanel->setObjectName("captionPanel");
    captionPanel->setAttribute(Qt::WA_StyledBackground);
    captionPanel->setStyleSheet("#captionPanel { background: #d8e6f5; }");
    auto* captionLayout = new QHBoxLayout(captionPanel);
    captionLayout->setContentsMargins(4, 4, 4, 4);
    captionLayout->addWidget(cpnlPageImage_);
    captionLayout->addWidget(cpnlPageCaption_, 1);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->addWidget(captionPanel);
    rightLayout->addWidget(pctOptions_, 1);
    auto* body = new QHBoxLayout;
    body->addWidget(tvOptions_);
    body->addWidget(right, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setText(Q(Tr("OK")));
    buttons->button(QDialogButtonBox::Cancel)->setText(Q(Tr("Cancel")));
    // The order is fixed: CancelButton takes the second entry.
    closeButtons_ = {buttons->button(QDialogButtonBox::Ok), buttons->button(QDialogButtonBox::Cancel)};
    context_.SetCloseButtons(closeButtons_);
    // OK is not connected to accept directly, so the dialog stays open when a check fails.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { RunOkSequence(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body, 1);
    layout->addWidget(buttons);
}

void TfmAdressEdit::ConnectPages() {
    // The tree reports a null item when it loses its current one, and then the page stays as it
    // is.
    connect(tvOptions_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            SelectPage(item->data(0, Qt::UserRole).toString().toStdString());
    });
    // The first line of the notes is shown on two pages. An edit on the General page goes to the
    // notes here, and the way back runs through ShowFirstLineChanged.
    general_->OnFirstLineEdited([this](const std::string& first) { notes_->SetFirstLine(first); });
    notes_->OnShowFirstLineChanged([this] { ShowFirstLineChanged(); });
    security_->OnFeatureClicked([this] { FeatureClicked(); });
    // The conflict lies between the file and the EDI page, so a click on either side starts the
    // same check.
    file_->OnConversionClicked([this] { CharsetConflictCheck(); });
    edi_->OnCharsetClicked([this] { CharsetConflictCheck(); });
}

// Stores the id in the tree item, from which a click finds its way back to the page, and registers
// the page under the same id. Ids must be unique, since a second page with the same one would
// replace the first entry in the map.
void TfmAdressEdit::AddPage(const std::string& id, Ico image, const char* node, const char* caption, QWidget* page) {
    auto* item = new QTreeWidgetItem(tvOptions_, {Q(Tr(node))});
    item->setIcon(0, Icon(image));
    item->setData(0, Qt::UserRole, Q(id));
    pctOptions_->addWidget(page);
    pages_[id] = {page, Tr(caption), image};
}

void TfmAdressEdit::SetPartner(std::string keyCode, bool isCopy) {
    context_.SetPartner({std::move(keyCode), isCopy});
}

// Shows a page and brings it up to date with the others. An unknown id leads to the General page,
// which must therefore always be registered.
void TfmAdressEdit::SelectPage(const std::string& page) {
    const std::string id = pages_.contains(page) ? page : "general";
    // Has to run before the stack is switched, as CurrentPage reads the page from the stack.
    if (CurrentPage() == "notes" && id != "notes")
        ShowFirstLineChanged(); // the first line may have changed in the notes
    const PageEntry& entry = pages_.at(id);
    pctOptions_->setCurrentWidget(entry.widget);
    cpnlPageCaption_->setText(Q(entry.caption));
    cpnlPageImage_->setPixmap(Icon(entry.image).pixmap(16, 16));
    for (int i = 0; i < tvOptions_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = tvOptions_->topLevelItem(i);
        if (item->data(0, Qt::UserRole).toString().toStdString() == id && tvOptions_->currentItem() != item) {
            // Setting the current item would send currentItemChanged and call this method again.
            // After a click in the tree the item is already current and this step is skipped.
            const QSignalBlocker block(tvOptions_);
            tvOptions_->setCurrentItem(item);
        }
    }
    // These pages depend on boxes elsewhere, so they are refreshed each time they are selected:
    // the protocol lock on the OFTP 2 features, the TLS address on the General page's boxes.
    if (id == "special")
        special_->ShowProtocolLock(security_->AnyFeature());
    if (id == "security")
        security_->HandTLSAddress(mode_, S(general_->HostBox()), S(general_->PortBox()));
    if (id == "file")
        file_->FormatClicked();
}

std::string TfmAdressEdit::CurrentPage() const {
    for (const auto& [id, entry] : pages_)
        if (entry.widget == pctOptions_->currentWidget())
            return id;
    return "general";
}

// Qt sends this event each time the form is shown, but the setup must run only once. Opening
// guards it, and Opened comes last, so the steps in between still count as part of the opening.
void TfmAdressEdit::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!context_.Opening())
        return;
    if (InManualMode())
        resize(800, 650);
    else
        resize(Settings().Get(kPartnerWidth), Settings().Get(kPartnerHeight));
    setWindowTitle(Q(Format(Tr("Edit \"%s\""), S(general_->NameBox()))));
    security_->ListCertificates(mode_);
    SelectPage("general");
    protocolRules_.Opened(special_->Negotiable());
    context_.Opened();
}

// The mode comes first, so that the pages are laid out for it before they receive values. The
// first line is passed on only after both the General page and the notes are loaded.
void TfmAdressEdit::Load(const OftpPartnerValues& v) {
    ShowMode(v.mode);
    general_->Load(v);
    notes_->Load(v);
    ShowFirstLineChanged();
    file_->Load(v);
    fixNames_->Load(v);
    special_->Load(v);
    security_->Load(v);
    edi_->Load(v);
    ownIds_->Load(v);
}

// The record inherits from one struct per page. Each cast assigns just that base part, so no page
// can overwrite the values of another.
OftpPartnerValues TfmAdressEdit::Values() const {
    OftpPartnerValues v;
    v.mode = mode_;
    static_cast<OftpGeneralValues&>(v) = general_->Values(mode_);
    static_cast<OftpNotesValues&>(v) = notes_->Values();
    static_cast<OftpFileValues&>(v) = file_->Values();
    static_cast<OftpFixNameValues&>(v) = fixNames_->Values();
    static_cast<OftpSpecialValues&>(v) = special_->Values();
    static_cast<OftpSecurityValues&>(v) = security_->Values();
    static_cast<OftpEdiValues&>(v) = edi_->Values();
    static_cast<OftpOwnIdValues&>(v) = ownIds_->Values();
    return v;
}

void TfmAdressEdit::ShowMode(OftpMode mode) {
    mode_ = mode;
    general_->ShowMode(mode);
    special_->ShowMode(mode);
    security_->ShowMode(mode);
}

// Compares with the old mode, so ShowMode must come last. From TCP to TLS the host stays and only
// the port becomes the new default. From ISDN to TCP the address is cleared and the port set, and
// from TCP to ISDN it is cleared and no port is set.
void TfmAdressEdit::ChangeCopyMode(OftpMode mode) {
    if (mode == OftpMode::isdn || mode_ == OftpMode::isdn)
        general_->ClearAddress();
    if (mode != OftpMode::isdn)
        general_->SetPort(DefaultPort(mode));
    ShowMode(mode);
}

void TfmAdressEdit::SetName(const std::string& name) {
    general_->SetName(name);
}

void TfmAdressEdit::ShowFirstLineChanged() {
    general_->ShowFirstLine(notes_->ShowsFirstLine(), notes_->FirstLine());
}

// Boxes that change while the form is not visible, as when it is being filled, must not alter the
// partner's protocol or bring up a message.
void TfmAdressEdit::FeatureClicked() {
    if (!isVisible())
        return;
    const OftpProtocolRules::Choice choice =
        protocolRules_.FeaturesChanged(security_->AnyFeature(), special_->Protocol());
    special_->SetProtocol(choice.protocol, choice.negotiable);
    if (choice.adjusted)
        MyWin().ShowMessage(OftpProtocolRules::AdjustedMessage());
}

void TfmAdressEdit::CharsetConflictCheck() {
    const OftpEdiValues edi = edi_->Values();
    if (!CharsetConflicts(edi.ediActive, file_->ConvertsReceivedFiles(), edi.ediCharset))
        return;
    switch (AskCharsetRemedy()) {
    case CharsetRemedy::dropConversion: file_->DropConversion(); break;
    case CharsetRemedy::asciiCharset: edi_->ChooseAscii(); break;
    // Leaves the conflict in place, so the question comes again at the next check, at the latest
    // on OK.
    case CharsetRemedy::keepBoth: break;
    }
}

// Checks the entries of every partner, but setup and connection only for an enabled one. The
// checks work on a copy of the values and may change it; such changes are carried back to the
// pages here, because the partner is later saved from the pages and not from this copy.
bool TfmAdressEdit::RunOkSequence() {
    OftpPartnerValues values = Values();
    OftpOkChecks checks(context_.Partner(), [this](TCertUsage usage) { return security_->ListHasCertFor(usage); });
    std::optional<FormFault> fault = checks.CheckEntries(values);
    if (!fault && values.enabled) {
        const std::string group = values.group;
        fault = checks.CheckSetup(values, general_->SSID());
        // Done before the fault is looked at, so a group chosen during the checks is visible even
        // when OK then stops.
        if (values.group != group)
            general_->SelectGroup(values.group);
        if (!fault) {
            CharsetConflictCheck();
            const bool noDomainCheck = values.noDomainCheck;
            fault = checks.CheckConnection(values);
            if (values.noDomainCheck != noDomainCheck)
                security_->SetNoDomainCheck(values.noDomainCheck);
        }
    }
    // Collected before a fault can end the method, and never reset. If the first OK creates a
    // group but fails on a later check, and the second OK passes without touching a group, the
    // list is still refreshed.
    refreshList_ = refreshList_ || checks.RefreshList();
    if (fault)
        return Fail(*fault);
    accept();
    return true;
}

bool TfmAdressEdit::Fail(const FormFault& fault) {
    // Without a message the operator has just said No to a question: no empty error box follows it.
    if (!fault.message.empty())
        MyWin().ShowError(fault.message);
    SelectPage(fault.page);
    // The fault names its box without saying which object owns it, so three pages are asked and a
    // null answer is skipped. If none of them knows the box, only the page is selected.
    for (QWidget* box : {general_->Box(fault.box), file_->Box(fault.box), edi_->Box(fault.box)})
        if (box)
            box->setFocus();
    return false;
}

void TfmAdressEdit::LoadEngdat(const TOFTPPartnerEdit& record) {
    if (engdat_)
        engdat_->Load(record.GetKeyCode(), record.GetFlagField(PartnerFlag::EngDatVersion));
}

// Without an ENGDAT page the version in the record is left untouched.
void TfmAdressEdit::SaveEngdat(TOFTPPartnerEdit& record) {
    if (engdat_)
        record.SetFlagsField(PartnerFlag::EngDatVersion, engdat_->Save(record.GetKeyCode()));
}

void TfmAdressEdit::SaveCertificates(const std::string& keyCode) {
    security_->SaveCertificates(keyCode);
}

} // namespace qx5
