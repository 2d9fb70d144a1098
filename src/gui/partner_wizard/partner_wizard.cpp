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

/// Example addresses for an empty host box.
constexpr auto kExampleTLSHost = "oftp2.example.com";
constexpr auto kExampleTCPHost = "oftp.example.com";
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
    for (int i = 0; i < PartnerWizardSteps::kMethodCount; ++i) {
        auto* button = new QPushButton(Q(Tr(PartnerWizardSteps::MethodCaption(i))));
        button->setMinimumHeight(30);
        connect(button, &QPushButton::clicked, this, [this, i] { ChooseMethod(i); });
        methodButtons_.push_back(button);
        layout->addWidget(button);
    }
    // Only while the partner scripts run is there a table that takes EPS partners.
    methodButtons_[PartnerWizardSteps::kEpsMethod]->setVisible(Partners().GetNewPartner(TPartnerType::ptEPS) !=
                                                               nullptr);
    layout->addStretch();
    return page;
}

QLabel& TfmNewAddressWizard::Title() {
    return caption_->Title();
}

QLabel& TfmNewAddressWizard::Summary(Page page) {
    return *summaries_.at(page);
}

NewPartnerResult TfmNewAddressWizard::Typed() const {
    NewPartnerResult typed;
    typed.type = steps_.Type();
    typed.numberOrHost = (steps_.TcpType() ? edtHost_ : edtNumber_)->text().toStdString();
    typed.name = edtBeschreib_->text().toStdString();
    typed.passive = chbPassivePartner_->isChecked();
    typed.ssid = frOdetteCodes1_->GetSSID();
    typed.sfid = frOdetteCodes1_->GetSFID();
    typed.differentSfid = frOdetteCodes1_->DifferentSFID();
    typed.sfidOdetChar = frOdetteCodes1_->GetSFID_OdetChar();
    typed.ownPassword = ToAnsi(edtPwSend_->text().toStdString());
    typed.partnerPassword = ToAnsi(edtPwReceive_->text().toStdString());
    typed.inDir = edtIncomingDir_->text().toStdString();
    typed.outDir = edtOutgoingDir_->text().toStdString();
    typed.setup = steps_.Setup();
    typed.stations = steps_.Stations();
    return typed;
}

void TfmNewAddressWizard::FillSummary() {
    const auto found = summaries_.find(steps_.Current());
    if (found == summaries_.end())
        return;
    QString rows;
    for (const auto& [caption, value] : steps_.Summary(Typed()))
        rows += HtmlRow(caption, value);
    found->second->setText("<table>" + rows + "</table>");
}

void TfmNewAddressWizard::Show(Page page) {
    steps_.GoTo(page);
    pages_->setCurrentIndex(static_cast<int>(page));
    const PartnerWizardText text = steps_.Text();
    caption_->Describe(text.title, text.description);
    next_->setText(Q(steps_.NextCaption()));
    next_->setEnabled(page != Page::method);
    back_->setEnabled(page != Page::method);
    switch (page) {
    case Page::method: setWindowTitle(Q(Tr("Create new partner"))); break;
    case Page::station: ShowStationPage(); break;
    case Page::certificates: ShowCertificatePage(); break;
    case Page::name: ShowNamePage(); break;
    case Page::isdn: edtNumber_->setFocus(); break;
    case Page::tcp: ShowHostPage(); break;
    case Page::odetteCodes: ShowOdettePage(); break;
    case Page::passwords: ShowPasswordPage(); break;
    case Page::directories: ShowDirectoryPage(); break;
    }
    FillSummary();
}

void TfmNewAddressWizard::ShowStationPage() {
    chbImportFullPDX_->setChecked(Settings().Get(kPDXImportAllSubstations));
    FillStations();
}

void TfmNewAddressWizard::ShowCertificatePage() {
    CertificateList all;
    for (const TPDXCertificateItem& item : steps_.Setup()->certificates) {
        all.insert(all.end(), item.caCerts.begin(), item.caCerts.end());
        all.push_back(item.cert);
    }
    certPreview_->AddCerList(all);
}

void TfmNewAddressWizard::ShowNamePage() {
    const bool group = steps_.Several();
    nameCaption_->setText(Q(group ? Tr("Group name:") : Tr("Name:")));
    if (Trim(edtBeschreib_->text().toStdString()).empty())
        edtBeschreib_->setText(
            Q(Partners().GenerateUnusedPartnerName(group ? Tr("New partner group") : Tr("New partner"))));
    edtBeschreib_->setFocus();
}

void TfmNewAddressWizard::ShowHostPage() {
    if (edtHost_->text().trimmed().isEmpty() && !chbPassivePartner_->isChecked())
        edtHost_->setText(steps_.Type() == TPartnerType::ptOFTP2 ? kExampleTLSHost : kExampleTCPHost);
    edtHost_->setFocus();
}

void TfmNewAddressWizard::ShowOdettePage() {
    frOdetteCodes1_->Init(false);
    frOdetteCodes1_->SetFirstColWidth(150);
    frOdetteCodes1_->SetBoldCaptions();
}

void TfmNewAddressWizard::ShowPasswordPage() {
    const std::shared_ptr<TOFTPCommSetup>& setup = steps_.Setup();
    const bool fromDocument = setup && setup->session && !setup->session->password.empty();
    edtPwReceive_->setEnabled(!fromDocument);
    if (fromDocument)
        edtPwReceive_->setText(Q(ToUtf8(setup->session->password)));
    edtPwSend_->setText(Q(Settings().Get(kPDXDefaultPassword)));
}

void TfmNewAddressWizard::ShowDirectoryPage() {
    if (edtIncomingDir_->text().isEmpty() && edtOutgoingDir_->text().isEmpty()) {
        const WizardFolders folders = DefaultWizardFolders(Trim(edtBeschreib_->text().toStdString()));
        edtIncomingDir_->setText(Q(folders.in));
        edtOutgoingDir_->setText(Q(folders.out));
    }
}

void TfmNewAddressWizard::ChooseMethod(int button) {
    switch (steps_.ChooseMethod(button)) {
    case PartnerWizardSteps::Method::chooseDocument:
        if (const std::optional<Path> file = choosePDXFile(*this))
            ImportFile(*file);
        return;
    case PartnerWizardSteps::Method::closeNow: accept(); return;
    case PartnerWizardSteps::Method::byHand:
        setWindowTitle(Q(Tr(PartnerWizardSteps::MethodCaption(button))));
        Show(Page::name);
        return;
    }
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
    if (auto fault = steps_.Import(std::move(setup), loaded)) {
        MyWin().ShowError(*fault);
        return false;
    }
    setWindowTitle(Q(Tr("Import OFTP partner from PDX file")));
    Show(Page::station);
    return true;
}

void TfmNewAddressWizard::FillStations() {
    filling_ = true;
    elvStations_->clear();
    const bool all = chbImportFullPDX_->isChecked();
    for (const StationListRow& row : BuildStationRows(*steps_.Setup())) {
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

void TfmNewAddressWizard::StationsChosen() {
    std::vector<TStationInfo> stations;
    for (int i = 0; i < elvStations_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = elvStations_->topLevelItem(i);
        const QVariant data = item->data(0, kStationRole);
        if (!data.isValid() || item->checkState(0) != Qt::Checked)
            continue;
        const QList<int> values = data.value<QList<int>>();
        stations.push_back({static_cast<TL3Type>(values[0]), values[1]});
    }
    steps_.ChooseStations(std::move(stations));
    next_->setEnabled(!steps_.Stations().empty());
}

QWidget* TfmNewAddressWizard::BoxOf(PartnerWizardBox box) {
    using enum PartnerWizardBox;
    switch (box) {
    case none: return nullptr;
    case stations: return elvStations_;
    case name: return edtBeschreib_;
    case number: return edtNumber_;
    case host: return edtHost_;
    case ssid: return &frOdetteCodes1_->SSIDSimple();
    case sfid: return &frOdetteCodes1_->SFIDSimple();
    case ownPassword: return edtPwSend_;
    case partnerPassword: return edtPwReceive_;
    case incoming: return edtIncomingDir_;
    case outgoing: return edtOutgoingDir_;
    }
    return nullptr;
}

void TfmNewAddressWizard::NextClick() {
    const Page leaving = steps_.Current();
    const PartnerWizardStep step = steps_.Next(Typed());
    if (step.Refused()) {
        if (!step.fault.empty())
            MyWin().ShowError(step.fault);
        if (QWidget* box = BoxOf(step.box))
            box->setFocus();
        return;
    }
    if (step.defaults)
        TakeStationDefaults(*step.defaults);
    if (leaving == Page::name)
        edtBeschreib_->setText(edtBeschreib_->text().trimmed());
    if (leaving == Page::tcp && chbPassivePartner_->isChecked())
        edtHost_->clear();
    if (step.finish)
        accept();
    else
        Show(*step.page);
}

void TfmNewAddressWizard::TakeStationDefaults(const StationDefaults& d) {
    edtPwReceive_->setText(Q(ToUtf8(d.partnerPassword)));
    chbPassivePartner_->setChecked(d.passive);
    edtHost_->setText(Q(d.host));
    frOdetteCodes1_->Init(false);
    frOdetteCodes1_->SwitchToSimpleView();
    frOdetteCodes1_->SSIDSimple().SetText(d.ssid);
    frOdetteCodes1_->SetDifferentSFID(d.differentSfid);
    if (d.differentSfid)
        frOdetteCodes1_->SFIDSimple().SetText(d.sfid);
    edtBeschreib_->setText(Q(d.name));
}

void TfmNewAddressWizard::BackClick() {
    if (steps_.Current() != Page::method)
        Show(steps_.Back());
}

NewPartnerResult TfmNewAddressWizard::Result() const {
    NewPartnerResult r = Typed();
    r.numberOrHost = steps_.NumberOrHost();
    r.name = Trim(r.name);
    r.ssid = Trim(r.ssid);
    r.sfid = Trim(r.sfid);
    r.inDir = Trim(r.inDir);
    r.outDir = Trim(r.outDir);
    return r;
}

} // namespace qx5
