#include "gui/partner_wizard/partner_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/certificates/cert_preview.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_edit/partner_edit_dialog.h"
#include "gui/partner_widgets/odette_codes.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/wizard_buttons.h"
#include "gui/widgets/wizard_caption.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

using Page = TfmNewAddressWizard::Page;

constexpr int kStationRole = Qt::UserRole + 1;

const char* const kMethodCaptions[] = {
    TrNoop("Import OFTP partner from PDX file"),
    TrNoop("Create new OFTP2 partner"),
    TrNoop("Create new OFTP/TCP partner"),
    TrNoop("Create new OFTP/ISDN partner"),
    TrNoop("Create new EPS partner"),
    TrNoop("Create new SFTP partner"),
    TrNoop("Create new AS2 partner"),
    TrNoop("Create new FTP/S partner"),
};
const TPartnerType kMethodTypes[] = {TPartnerType::ptOFTP2,     TPartnerType::ptOFTP2, TPartnerType::ptOFTP_TCP,
                                     TPartnerType::ptOFTP_ISDN, TPartnerType::ptEPS,   TPartnerType::ptSFTP,
                                     TPartnerType::ptAS2,       TPartnerType::ptFTP};

/// Example addresses for an empty host box.
constexpr auto kExampleTLSHost = "oftp2.example.com";
constexpr auto kExampleTCPHost = "oftp.example.com";
/// A password on a summary, whatever its length.
constexpr auto kMasked = "********";

/// A remark of the validator in lines of about this many characters, broken between words, so that the station
/// list seldom needs scrolling sideways.
constexpr int kRemarkWidth = 72;

QStringList WrapWords(const QString& text) {
    QStringList lines;
    QString line;
    for (const QString& word : text.split(' ', Qt::SkipEmptyParts)) {
        if (!line.isEmpty() && line.size() + 1 + word.size() > kRemarkWidth) {
            lines << line;
            line.clear();
        }
        line += (line.isEmpty() ? QString() : QString(' ')) + word;
    }
    if (!line.isEmpty())
        lines << line;
    return lines;
}

QString HtmlRow(const std::string& caption, const std::string& value) {
    return QString("<tr><td><b>%1</b></td><td>&nbsp;%2</td></tr>")
        .arg(Q(caption).toHtmlEscaped(), Q(value).toHtmlEscaped());
}

} // namespace

std::vector<std::string> AddPartnerWithWizard(QWidget* owner) {
    TfmNewAddressWizard wizard(owner);
    if (!wizard.Execute())
        return {};
    const NewPartnerResult result = wizard.Result();
    try {
        switch (result.type) {
        case TPartnerType::ptSFTP:
        case TPartnerType::ptAS2:
        case TPartnerType::ptFTP: {
            const std::unique_ptr<TfmPartnerEditDlg> dialog = TfmPartnerEditDlg::ExecuteNew(result.type);
            if (!dialog)
                return {};
            std::unique_ptr<TPartnerDB> record = Partners().GetNewPartner(result.type);
            if (!record)
                return {};
            dialog->SaveToDB(*record);
            record->SaveCurrentSet();
            return {record->GetKeyCode()};
        }
        default: return CreateWizardPartners(result);
        }
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
        return {};
    }
}

TfmNewAddressWizard::TfmNewAddressWizard(QWidget* owner)
    : QDialog(owner), caption_(new WizardCaption(Ico::add)), pages_(new QStackedWidget),
      back_(new QPushButton(Q(Tr("Back")))), next_(new QPushButton(Q(Tr("Next")))),
      cancel_(new QPushButton(Q(Tr("Cancel")))) {
    setWindowTitle(Q(Tr("Create new partner")));
    resize(640, 520);
    choosePDXFile = [](QWidget& parent) -> std::optional<Path> {
        // Not the program's working folder, which for the service is the root folder.
        const QString file =
            QFileDialog::getOpenFileName(&parent, Q(Tr("Select PDX file")), QDir::homePath(),
                                         Q(Format("%s;;%s", Tr("XML files (*.xml)"), Tr("All files (*)"))));
        if (file.isEmpty())
            return std::nullopt;
        return Path(file.toStdString());
    };

    pages_->addWidget(BuildMethodPage());
    pages_->addWidget(BuildStationPage());
    pages_->addWidget(BuildCertificatePage());
    pages_->addWidget(BuildNamePage());
    pages_->addWidget(BuildNumberPage());
    pages_->addWidget(BuildHostPage());
    pages_->addWidget(BuildOdettePage());
    pages_->addWidget(BuildPasswordPage());
    pages_->addWidget(BuildDirectoryPage());

    connect(back_, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(next_, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);

    LayOutWizard(*this, *caption_, *pages_, *back_, *next_, *cancel_);
    Show(Page::method);
}

TfmNewAddressWizard::~TfmNewAddressWizard() = default;

bool TfmNewAddressWizard::Execute() {
    return runModal(*this) == QDialog::Accepted;
}

QWidget* TfmNewAddressWizard::BuildMethodPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (std::size_t i = 0; i < std::size(kMethodCaptions); ++i) {
        auto* button = new QPushButton(Q(Tr(kMethodCaptions[i])));
        button->setMinimumHeight(30);
        connect(button, &QPushButton::clicked, this, [this, i] { ChooseMethod(static_cast<int>(i)); });
        methodButtons_.push_back(button);
        layout->addWidget(button);
    }
    // Only while the partner scripts run is there a table that takes EPS partners.
    methodButtons_[4]->setVisible(Partners().GetNewPartner(TPartnerType::ptEPS) != nullptr);
    layout->addStretch();
    return page;
}

QLabel& TfmNewAddressWizard::Title() {
    return caption_->Title();
}

QLabel& TfmNewAddressWizard::Summary(Page page) {
    return *summaries_.at(page);
}

void TfmNewAddressWizard::Describe(const std::string& title, const std::string& description) {
    caption_->Describe(title, description);
}

bool TfmNewAddressWizard::TcpType() const {
    return type_ == TPartnerType::ptOFTP2 || type_ == TPartnerType::ptOFTP_TCP;
}

void TfmNewAddressWizard::FillSummary(Page page) {
    const auto found = summaries_.find(page);
    if (found == summaries_.end())
        return;
    QString rows;
    rows += HtmlRow(Several() ? Tr("Group name:") : Tr("Name:"), Trim(edtBeschreib_->text().toStdString()));
    const bool eps = type_ == TPartnerType::ptEPS;
    if (!eps && page != Page::isdn && page != Page::tcp) {
        const bool passive = TcpType() && chbPassivePartner_->isChecked();
        if (passive)
            rows += HtmlRow(Tr("No active connections allowed"), "");
        else
            rows += HtmlRow(TcpType() ? Tr("Host / IP address:") : Tr("ISDN number:"), numberOrHost_);
        if (page == Page::passwords || page == Page::directories) {
            rows += HtmlRow(Tr("SSID:"), ToUtf8(frOdetteCodes1_->GetSSID()));
            if (!Several())
                rows += HtmlRow(Tr("SFID:"), ToUtf8(frOdetteCodes1_->GetSFID()));
        }
        if (page == Page::directories) {
            rows += HtmlRow(Tr("Own password:"), kMasked);
            rows += HtmlRow(Tr("Partner password:"), kMasked);
        }
    }
    found->second->setText("<table>" + rows + "</table>");
}

void TfmNewAddressWizard::Show(Page page) {
    page_ = page;
    pages_->setCurrentIndex(static_cast<int>(page));
    next_->setText(Q(Tr("Next")));
    next_->setEnabled(true);
    back_->setEnabled(true);
    switch (page) {
    case Page::method: ShowMethodPage(); break;
    case Page::station: ShowStationPage(); break;
    case Page::certificates: ShowCertificatePage(); break;
    case Page::name: ShowNamePage(); break;
    case Page::isdn: ShowNumberPage(); break;
    case Page::tcp: ShowHostPage(); break;
    case Page::odetteCodes: ShowOdettePage(); break;
    case Page::passwords: ShowPasswordPage(); break;
    case Page::directories: ShowDirectoryPage(); break;
    }
    FillSummary(page);
}

void TfmNewAddressWizard::ShowMethodPage() {
    setWindowTitle(Q(Tr("Create new partner")));
    Describe(Tr("Create new partner"), Tr("Select the kind of partner you want to create."));
    setup_.reset();
    stations_.clear();
    next_->setEnabled(false);
    back_->setEnabled(false);
}

void TfmNewAddressWizard::ShowStationPage() {
    Describe(Tr("Select station"), Tr("Select the station you want to import as partner from the PDX file."));
    chbImportFullPDX_->setChecked(Settings().Get(kPDXImportAllSubstations));
    FillStations();
}

void TfmNewAddressWizard::ShowCertificatePage() {
    Describe(Tr("Certificates"),
             Tr("Please carefully check all certificates which are marked with an exclamation mark. All marked "
                "certificates, even root or CA certificates, will be imported in !QX5s certificate store when "
                "you continue."));
    CertificateList all;
    for (const TPDXCertificateItem& item : setup_->certificates) {
        all.insert(all.end(), item.caCerts.begin(), item.caCerts.end());
        all.push_back(item.cert);
    }
    certPreview_->AddCerList(all);
}

void TfmNewAddressWizard::ShowNamePage() {
    if (Several()) {
        Describe(Tr("Partner group description"),
                 Tr("The description has to be an unique identifier for this partner group."));
        nameCaption_->setText(Q(Tr("Group name:")));
        if (Trim(edtBeschreib_->text().toStdString()).empty())
            edtBeschreib_->setText(Q(Partners().GenerateUnusedPartnerName(Tr("New partner group"))));
    } else {
        Describe(Tr("Partner description"),
                 Tr("The description has to be an unique identifier for a partner. Choose a descriptive term "
                    "since you e.g. select the receiver of a message according to this description."));
        nameCaption_->setText(Q(Tr("Name:")));
        if (Trim(edtBeschreib_->text().toStdString()).empty())
            edtBeschreib_->setText(Q(Partners().GenerateUnusedPartnerName(Tr("New partner"))));
    }
    edtBeschreib_->setFocus();
}

void TfmNewAddressWizard::ShowNumberPage() {
    Describe(Tr("ISDN number"), Tr("Enter the ISDN number of the partners. Use international prefixes (e.g. 0049 "
                                   "for Germany) only if it is a foreign connection!"));
    edtNumber_->setFocus();
}

void TfmNewAddressWizard::ShowHostPage() {
    Describe(Tr("Partner address"),
             Tr("Enter a host name or IP address of your partner. If the partner doesn't allow active connections "
                "enable \"No active connections allowed\"."));
    if (edtHost_->text().trimmed().isEmpty() && !chbPassivePartner_->isChecked())
        edtHost_->setText(type_ == TPartnerType::ptOFTP2 ? kExampleTLSHost : kExampleTCPHost);
    edtHost_->setFocus();
}

void TfmNewAddressWizard::ShowOdettePage() {
    Describe(Tr("Odette codes"), Tr(" Enter the Odette codes (Odette code / Odette ID / SSID / SFID) of the partner."));
    frOdetteCodes1_->Init(false);
    frOdetteCodes1_->SetFirstColWidth(150);
    frOdetteCodes1_->SetBoldCaptions();
}

void TfmNewAddressWizard::ShowPasswordPage() {
    Describe(Tr("Passwords"), Tr("Enter your partners and your own passwords. You can use any password as your "
                                 "own but must inform your partner about it."));
    const bool fromDocument = setup_ && setup_->session && !setup_->session->password.empty();
    edtPwReceive_->setEnabled(!fromDocument);
    if (fromDocument)
        edtPwReceive_->setText(Q(ToUtf8(setup_->session->password)));
    edtPwSend_->setText(Q(Settings().Get(kPDXDefaultPassword)));
    if (Several())
        next_->setText(Q(Tr("Finish")));
}

void TfmNewAddressWizard::ShowDirectoryPage() {
    Describe(Tr("Directories"),
             Tr("Select the directories for incoming and outgoing files. Incoming and outgoing directories must "
                "be different! The current user must have write permissions to these directories, else the data "
                "transfer will fail."));
    next_->setText(Q(Tr("Finish")));
    if (edtIncomingDir_->text().isEmpty() && edtOutgoingDir_->text().isEmpty()) {
        const WizardFolders folders = DefaultWizardFolders(Trim(edtBeschreib_->text().toStdString()));
        edtIncomingDir_->setText(Q(folders.in));
        edtOutgoingDir_->setText(Q(folders.out));
    }
}

void TfmNewAddressWizard::ChooseMethod(int button) {
    const TPartnerType type = kMethodTypes[button];
    if (button == 0) {
        if (const std::optional<Path> file = choosePDXFile(*this))
            ImportFile(*file);
        return;
    }
    type_ = type;
    if (type == TPartnerType::ptSFTP || type == TPartnerType::ptAS2 || type == TPartnerType::ptFTP) {
        accept();
        return;
    }
    setWindowTitle(Q(Tr(kMethodCaptions[button])));
    Show(Page::name);
}

bool TfmNewAddressWizard::ImportFile(const Path& file) {
    auto setup = std::make_shared<TOFTPCommSetup>();
    bool loaded = false;
    try {
        loaded = setup->LoadFromXML(file);
    } catch (const std::exception& error) {
        MyWin().ShowError(Format(Tr("Error loading PDX file:\r\n%s"), error.what()));
        return false;
    }
    if (auto fault = CheckSetupDocument(*setup, loaded)) {
        MyWin().ShowError(*fault);
        return false;
    }
    setup_ = std::move(setup);
    setWindowTitle(Q(Tr("Import OFTP partner from PDX file")));
    Show(Page::station);
    return true;
}

void TfmNewAddressWizard::FillStations() {
    filling_ = true;
    elvStations_->clear();
    const bool all = chbImportFullPDX_->isChecked();
    for (const StationListRow& row : BuildStationRows(*setup_)) {
        auto* item = new QTreeWidgetItem(elvStations_);
        QStringList lines;
        for (const std::string& line : row.lines)
            lines << Q(line);
        for (const std::string& warning : row.warnings)
            for (const QString& line : WrapWords(Q(warning)))
                lines << "    " + line;
        item->setText(0, lines.join('\n'));
        item->setTextAlignment(0, Qt::AlignLeft | Qt::AlignVCenter);
        item->setToolTip(0, lines.join('\n'));
        if (row.header) {
            QFont bold = item->font(0);
            bold.setBold(true);
            item->setFont(0, bold);
            item->setFlags(Qt::ItemIsEnabled);
            continue;
        }
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
        item->setCheckState(0, all ? Qt::Checked : Qt::Unchecked);
        item->setData(
            0, kStationRole,
            QVariant::fromValue(QList<int>{static_cast<int>(row.station->Connection), row.station->SubStationIdx}));
        if (!row.warnings.empty())
            item->setIcon(0, Icon(Ico::warning));
    }
    filling_ = false;
    StationsChosen();
}

void TfmNewAddressWizard::CollectStations() {
    stations_.clear();
    for (int i = 0; i < elvStations_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = elvStations_->topLevelItem(i);
        const QVariant data = item->data(0, kStationRole);
        if (!data.isValid() || item->checkState(0) != Qt::Checked)
            continue;
        const QList<int> values = data.value<QList<int>>();
        stations_.push_back({static_cast<TL3Type>(values[0]), values[1]});
    }
}

void TfmNewAddressWizard::StationsChosen() {
    CollectStations();
    next_->setEnabled(!stations_.empty());
}

bool TfmNewAddressWizard::Fail(const std::string& message, QWidget* box) {
    if (!message.empty())
        MyWin().ShowError(message);
    if (box)
        box->setFocus();
    return false;
}

void TfmNewAddressWizard::NextClick() {
    switch (page_) {
    case Page::method: return;
    case Page::station: StationNext(); return;
    case Page::certificates: Show(Page::name); return;
    case Page::name: NameNext(); return;
    case Page::isdn: IsdnNext(); return;
    case Page::tcp: TcpNext(); return;
    case Page::odetteCodes: OdetteCodesNext(); return;
    case Page::passwords: PasswordsNext(); return;
    case Page::directories:
        if (FinishDirectories())
            accept();
        return;
    }
}

void TfmNewAddressWizard::StationNext() {
    if (stations_.empty())
        return;
    if (auto fault = CheckStationAddresses(*setup_, stations_)) {
        Fail(*fault, elvStations_);
        return;
    }
    const StationDefaults d = DefaultsForStations(*setup_, stations_);
    type_ = d.type;
    edtPwReceive_->setText(Q(ToUtf8(d.partnerPassword)));
    chbPassivePartner_->setChecked(d.passive);
    edtHost_->setText(Q(d.host));
    numberOrHost_ = d.host;
    frOdetteCodes1_->Init(false);
    frOdetteCodes1_->SwitchToSimpleView();
    frOdetteCodes1_->SSIDSimple().SetText(d.ssid);
    frOdetteCodes1_->SetDifferentSFID(d.differentSfid);
    if (d.differentSfid)
        frOdetteCodes1_->SFIDSimple().SetText(d.sfid);
    edtBeschreib_->setText(Q(d.name));
    Show(setup_->certificates.empty() ? Page::name : Page::certificates);
}

void TfmNewAddressWizard::NameNext() {
    if (auto fault = CheckWizardName(edtBeschreib_->text().toStdString())) {
        Fail(*fault, edtBeschreib_);
        return;
    }
    edtBeschreib_->setText(edtBeschreib_->text().trimmed());
    if (setup_)
        Show(Page::passwords);
    else if (type_ == TPartnerType::ptEPS)
        Show(Page::directories);
    else
        Show(TcpType() ? Page::tcp : Page::isdn);
}

void TfmNewAddressWizard::IsdnNext() {
    const std::string number = Trim(edtNumber_->text().toStdString());
    if (number.empty()) {
        Fail(Tr("You must enter an ISDN number!"), edtNumber_);
        return;
    }
    if (auto fault = CheckWizardAddress(number, type_)) {
        Fail(*fault, edtNumber_);
        return;
    }
    numberOrHost_ = number;
    Show(Page::odetteCodes);
}

void TfmNewAddressWizard::TcpNext() {
    const std::string host = Trim(edtHost_->text().toStdString());
    if (chbPassivePartner_->isChecked()) {
        edtHost_->clear();
        numberOrHost_.clear();
    } else {
        if (host.empty()) {
            Fail(Tr("You must enter a host or IP address."), edtHost_);
            return;
        }
        if (auto fault = CheckWizardAddress(host, type_)) {
            Fail(*fault, edtHost_);
            return;
        }
        numberOrHost_ = host;
    }
    Show(Page::odetteCodes);
}

void TfmNewAddressWizard::OdetteCodesNext() {
    // A partner without a usable Odette ID could neither be called nor recognised when it calls.
    if (auto fault = CheckWizardOdetteId(frOdetteCodes1_->GetSSID(), Tr("SSID"))) {
        Fail(*fault, &frOdetteCodes1_->SSIDSimple());
        return;
    }
    if (frOdetteCodes1_->DifferentSFID())
        if (auto fault = CheckWizardOdetteId(frOdetteCodes1_->GetSFID(), Tr("SFID"))) {
            Fail(*fault, &frOdetteCodes1_->SFIDSimple());
            return;
        }
    Show(Page::passwords);
}

void TfmNewAddressWizard::PasswordsNext() {
    if (edtPwSend_->text().trimmed().isEmpty()) {
        Fail(Tr("The password must contain at least 1 character!"), edtPwSend_);
        return;
    }
    if (edtPwReceive_->text().trimmed().isEmpty()) {
        Fail(Tr("The password must contain at least 1 character!"), edtPwReceive_);
        return;
    }
    if (Several())
        accept();
    else
        Show(Page::directories);
}

bool TfmNewAddressWizard::FinishDirectories() {
    const std::string in = Trim(edtIncomingDir_->text().toStdString());
    const std::string out = Trim(edtOutgoingDir_->text().toStdString());
    if (auto fault = CheckWizardFolders(in, out))
        return Fail(fault->message, fault->outgoing ? edtOutgoingDir_ : edtIncomingDir_);
    if (Partners().DirectoryInUse(out, TPartnerDirType::pdtOutgoing) &&
        MyWin().MessageDialog({.text = Tr("This directory for outbound files is already used by another partner. Two "
                                          "partners using the same directory for outbound files can cause "
                                          "problems!\r\nDo you want use this directory anyway?"),
                               .buttons = {TModalResult::mrYes, TModalResult::mrNo},
                               .type = TMsgDlgType::mtWarning}) != TModalResult::mrYes)
        return Fail({}, edtOutgoingDir_);
    try {
        ForceDirectories(DirMan().Decode(in));
    } catch (const std::exception& error) {
        return Fail(Format(Tr("Error creating incoming directory \"%s\": %s"), in, error.what()), edtIncomingDir_);
    }
    try {
        ForceDirectories(DirMan().Decode(out));
    } catch (const std::exception& error) {
        return Fail(Format(Tr("Error creating outgoing directory \"%s\": %s"), out, error.what()), edtOutgoingDir_);
    }
    return true;
}

void TfmNewAddressWizard::BackClick() {
    switch (page_) {
    case Page::method: return;
    case Page::station: Show(Page::method); return;
    case Page::certificates: Show(Page::station); return;
    case Page::name:
        if (setup_)
            Show(setup_->certificates.empty() ? Page::station : Page::certificates);
        else
            Show(Page::method);
        return;
    case Page::isdn:
    case Page::tcp: Show(Page::name); return;
    case Page::odetteCodes: Show(type_ == TPartnerType::ptOFTP_ISDN ? Page::isdn : Page::tcp); return;
    case Page::passwords: Show(setup_ ? Page::name : Page::odetteCodes); return;
    case Page::directories: Show(type_ == TPartnerType::ptEPS ? Page::name : Page::passwords); return;
    }
}

NewPartnerResult TfmNewAddressWizard::Result() const {
    NewPartnerResult r;
    r.type = type_;
    r.numberOrHost = numberOrHost_;
    r.name = Trim(edtBeschreib_->text().toStdString());
    r.passive = chbPassivePartner_->isChecked();
    r.ssid = Trim(frOdetteCodes1_->GetSSID());
    r.sfid = Trim(frOdetteCodes1_->GetSFID());
    r.sfidOdetChar = frOdetteCodes1_->GetSFID_OdetChar();
    r.ownPassword = ToAnsi(edtPwSend_->text().toStdString());
    r.partnerPassword = ToAnsi(edtPwReceive_->text().toStdString());
    r.inDir = Trim(edtIncomingDir_->text().toStdString());
    r.outDir = Trim(edtOutgoingDir_->text().toStdString());
    r.setup = setup_;
    r.stations = stations_;
    return r;
}

} // namespace qx5
