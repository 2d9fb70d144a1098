#include "gui/certificates/cert_req_summary.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "gui/certificates/cert_file_dialog.h"
#include "gui/certificates/cert_preview.h"
#include "gui/certificates/cert_usages.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/durable_file.h"
#include "platform/format.h"
#include "platform/pki/certificate_details.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/countries.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace qx5 {

namespace {

std::string Joined(const DistinguishedName& name, std::string_view type) {
    std::string text;
    for (const DistinguishedName::Attribute& attribute : name.Attributes())
        if (attribute.type == type && !attribute.value.empty())
            text += (text.empty() ? "" : ",") + attribute.value;
    return text;
}

std::string FirstOf(const GeneralNames& names, GeneralName::Kind kind) {
    for (const GeneralName& name : names)
        if (name.kind == kind)
            return name.text;
    return {};
}

constexpr int kUsageKinds = 6;

int CountUsages(TCertUsageSet usages) {
    int count = 0;
    for (int usage = 1; usage <= kUsageKinds; ++usage)
        count += usages.Contains(static_cast<TCertUsage>(usage)) ? 1 : 0;
    return count;
}

} // namespace

std::vector<std::pair<std::string, std::string>> CertReqSummaryRows(const CertificateRequest& request) {
    const DistinguishedName subject = request.Subject();
    const RequestDetails details = DetailsOf(request);
    std::vector<std::pair<std::string, std::string>> rows;
    const auto add = [&rows](const char* name, std::string value) {
        if (!value.empty())
            rows.emplace_back(Tr(name), std::move(value));
    };
    add(TrNoop("Common name"), Joined(subject, "CN"));
    add(TrNoop("Organization"), Joined(subject, "O"));
    add(TrNoop("Organization unit"), Joined(subject, "OU"));
    add(TrNoop("Locality"), Joined(subject, "L"));
    add(TrNoop("State or province"), Joined(subject, "ST"));
    add(TrNoop("Country"), CountryCodeToName(subject.Get("C")));
    add(TrNoop("Email"), subject.Get("E"));
    using Kind = GeneralName::Kind;
    add(TrNoop("Host name"), FirstOf(details.alternativeNames, Kind::Dns));
    add(TrNoop("IP address"), FirstOf(details.alternativeNames, Kind::IpAddress));
    add(TrNoop("OFTP ID"), FirstOf(details.alternativeNames, Kind::Uri));
    add(TrNoop("RFC822 name"), FirstOf(details.alternativeNames, Kind::Rfc822));
    add(TrNoop("Public key length"), std::to_string(details.keyBits));
    return rows;
}

TfrCertReqSummary::TfrCertReqSummary(QWidget* parent) : QWidget(parent) {
    list_ = new QTreeWidget;
    list_->setHeaderLabels({Q(Tr("Name")), Q(Tr("Value"))});
    list_->setRootIsDecorated(false);
    list_->setColumnWidth(0, 160);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(list_);
}

void TfrCertReqSummary::DisplayCertReq(const CertificateRequest& request) {
    list_->clear();
    for (const auto& [name, value] : CertReqSummaryRows(request))
        new QTreeWidgetItem(list_, {Q(name), Q(value)});
}

TfmCertReqSummaryDlg::TfmCertReqSummaryDlg(const TCertReference& reference, TCertUsageSet allUsages, bool newReq,
                                           QWidget* parent)
    : QDialog(parent), reference_(reference) {
    resize(640, 520);
    tabs_ = new QTabWidget;

    previewTab_ = new QWidget;
    preview_ = new TfrCertificatePreview;
    preview_->SetIconVisible(true);
    (new QVBoxLayout(previewTab_))->addWidget(preview_);

    summaryTab_ = new QWidget;
    summary_ = new TfrCertReqSummary;
    (new QVBoxLayout(summaryTab_))->addWidget(summary_);

    dataTab_ = new QWidget;
    linkArea_ = new QWidget;
    auto* link = new QLabel(Q("<a href=\"portal\">" + Settings().Get(kCertAuthorityPortal) + "</a>"));
    link->setTextFormat(Qt::RichText);
    connect(link, &QLabel::linkActivated, this, [this] { OpenPortal(); });
    auto* linkHint =
        new QLabel(Q(Tr("The certificate signing request must be sent to your certificate authority to get "
                        "a valid certificate. You can either copy the data to the clipboard or save the "
                        "request as a CSR file.")));
    linkHint->setWordWrap(true);
    auto* linkLayout = new QVBoxLayout(linkArea_);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->addWidget(new QLabel(Q(Tr("Link to OdetteSecure:"))));
    linkLayout->addWidget(link);
    linkLayout->addWidget(linkHint);
    hint_ = new QLabel;
    hint_->setWordWrap(true);
    memo_ = new QPlainTextEdit;
    memo_->setReadOnly(true);
    memo_->setFont(QFont("monospace"));
    auto* tools = new QToolBar;
    copyButton_ = new QToolButton;
    copyButton_->setIcon(Icon(Ico::copy));
    saveFileButton_ = new QToolButton;
    saveFileButton_->setIcon(Icon(Ico::save));
    tools->addWidget(copyButton_);
    tools->addWidget(saveFileButton_);
    connect(copyButton_, &QToolButton::clicked, this, [this] { CopyToClipboard(); });
    connect(saveFileButton_, &QToolButton::clicked, this, [this] { AskAndSave(); });
    auto* dataLayout = new QVBoxLayout(dataTab_);
    dataLayout->addWidget(linkArea_);
    dataLayout->addWidget(hint_);
    dataLayout->addWidget(tools);
    dataLayout->addWidget(memo_, 1);

    optionsTab_ = new QWidget;
    usages_ = new TfrUsages;
    (new QVBoxLayout(optionsTab_))->addWidget(usages_);

    auto* buttons = new QDialogButtonBox;
    save_ = buttons->addButton(Q(Tr("Save")), QDialogButtonBox::AcceptRole);
    QPushButton* close = buttons->addButton(Q(Tr("Close")), QDialogButtonBox::RejectRole);
    connect(save_, &QPushButton::clicked, this, [this] { accept(); });
    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    save_->setEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_, 1);
    layout->addWidget(buttons);

    if (reference.type == TCertRefType::ctCertRequest)
        SetCertReq(newReq);
    else
        SetCert();

    const int offered = CountUsages(allUsages);
    optionsVisible_ = !usages_->UseFromGroup().isHidden() || offered > 1;
    usages_->UsagesGroup().setHidden(offered <= 1);
    if (!optionsVisible_)
        tabs_->removeTab(tabs_->indexOf(optionsTab_));
    usages_->SetSaveBtn(save_);
    usages_->SetUsages(reference.keyUsages, allUsages, reference.usages, false);
    save_->setVisible(optionsVisible_);
}

TfmCertReqSummaryDlg::~TfmCertReqSummaryDlg() = default;

void TfmCertReqSummaryDlg::SetCertReq(bool newReq) {
    usages_->UseFromGroup().hide();
    tabs_->addTab(summaryTab_, Q(Tr("Summary")));
    tabs_->addTab(dataTab_, Q(Tr("Data and Link")));
    tabs_->addTab(optionsTab_, Q(Tr("Options")));
    hint_->hide();
    saveFileButton_->setToolTip(Q(Tr("Save CSR to file")));
    copyButton_->setToolTip(Q(Tr("Copy CSR to clipboard")));
    setWindowTitle(Q(Tr("Summary of certificate request")));
    if (const std::optional<CertificateRequest> request = CertDB().GetCertRequest(reference_)) {
        fileName_ = request->Subject().CommonName();
        memo_->setPlainText(Q(request->ToPem()));
        summary_->DisplayCertReq(*request);
    }
    if (newReq) {
        QApplication::clipboard()->setText(memo_->toPlainText());
        tabs_->setCurrentWidget(dataTab_);
    } else {
        tabs_->setCurrentWidget(summaryTab_);
    }
}

void TfmCertReqSummaryDlg::SetCert() {
    tabs_->addTab(previewTab_, Q(Tr("Summary")));
    tabs_->addTab(optionsTab_, Q(Tr("Options")));
    tabs_->addTab(dataTab_, Q(Tr("Copy certificate")));
    linkArea_->hide();
    saveFileButton_->setToolTip(Q(Tr("Save certificate to file")));
    copyButton_->setToolTip(Q(Tr("Copy certificate to clipboard")));
    hint_->setText(Q(Tr("If you want to pass on your certificate to a partner, you can save a copy to the clipboard or "
                        "to a file here. This copy contains only the public key that your partner needs. The private "
                        "key remains protected on your system.")));
    setWindowTitle(Q(Tr("Summary of certificate")));
    usages_->SetDateTime(reference_.GetUseFrom());
    if (const std::optional<Certificate> certificate = CertDB().GetCert(reference_)) {
        memo_->setPlainText(Q(certificate->ToPem()));
        preview_->DisplayCert(*certificate);
        tabs_->setCurrentWidget(previewTab_);
    }
}

std::optional<SummaryChoice> TfmCertReqSummaryDlg::Execute(const TCertReference& reference, TCertUsageSet allUsages,
                                                           bool newReq, QWidget* parent) {
    if (reference.type == TCertRefType::ctCertRequest && !CertDB().GetCertRequest(reference)) {
        MyWin().ShowError(Tr("Referenced certificate request not found in database."));
        return std::nullopt;
    }
    TfmCertReqSummaryDlg dialog(reference, allUsages, newReq, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
}

SummaryChoice TfmCertReqSummaryDlg::Choice() const {
    SummaryChoice choice{usages_->Checked(), {}};
    if (reference_.type == TCertRefType::ctCertificate)
        choice.useFrom = usages_->GetUseFrom();
    return choice;
}

bool TfmCertReqSummaryDlg::TrySave() {
    if (optionsVisible_ && !usages_->UsagesGroup().isHidden() && usages_->Checked().Empty()) {
        MyWin().ShowError(Tr("You must select at least one usage."));
        tabs_->setCurrentWidget(optionsTab_);
        return false;
    }
    return true;
}

std::optional<TModalResult> TfmCertReqSummaryDlg::ConfirmClose() {
    if (!save_->isEnabled())
        return TModalResult::mrCancel;
    const TModalResult answer =
        MyWin().MessageDialog({Tr("Save changes?"),
                               Tr("Do you want to save the changes?"),
                               {},
                               {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel},
                               TMsgDlgType::mtWarning});
    if (answer == TModalResult::mrYes)
        // The same check as "Save": Yes must not store a certificate without any purpose.
        return TrySave() ? std::optional(TModalResult::mrOk) : std::nullopt;
    if (answer == TModalResult::mrNo)
        return TModalResult::mrCancel;
    return std::nullopt;
}

void TfmCertReqSummaryDlg::accept() {
    if (TrySave())
        QDialog::accept();
}

void TfmCertReqSummaryDlg::reject() {
    const std::optional<TModalResult> result = ConfirmClose();
    if (!result)
        return;
    if (*result == TModalResult::mrOk)
        QDialog::accept();
    else
        QDialog::reject();
}

void TfmCertReqSummaryDlg::CopyToClipboard() {
    QApplication::clipboard()->setText(memo_->toPlainText());
    MyWin().ShowMessage(reference_.type == TCertRefType::ctCertificate
                            ? Tr("Public certificate text has been copied to the clipboard.")
                            : Tr("Certificate signing request has been copied to the clipboard."));
}

bool TfmCertReqSummaryDlg::SaveCertReqToFile(const Path& file) {
    try {
        WriteFileDurably(file, memo_->toPlainText().toStdString());
        Settings().Set(kCsrSaveFolder, file.parent_path().string());
        return true;
    } catch (const std::exception& error) {
        MyWin().ShowError(Format(Tr("Error saving CSR file: [%s] %s"), "EFileError", error.what()));
        return false;
    }
}

void TfmCertReqSummaryDlg::SaveCertToFile(const Path& file, bool pem) {
    const std::optional<Certificate> certificate = CertDB().GetCert(reference_);
    if (!certificate)
        return;
    WriteFileDurably(file, pem ? certificate->ToPem() : certificate->ToDer());
    Settings().Set(kCertSaveFolder, file.parent_path().string());
}

void TfmCertReqSummaryDlg::AskAndSave() {
    if (reference_.type == TCertRefType::ctCertRequest) {
        const Path folder = DirMan().Decode(Settings().Get(kCsrSaveFolder));
        const QString file = QFileDialog::getSaveFileName(this, Q(Tr("Save certificate request as CSR file")),
                                                          Q((folder / (fileName_ + ".csr")).string()),
                                                          Q(Format("%s (*.csr)", Tr("Certificate signing request"))));
        if (!file.isEmpty())
            SaveCertReqToFile(Path(file.toStdString()));
    } else if (reference_.type == TCertRefType::ctCertificate) {
        const Path folder = DirMan().Decode(Settings().Get(kCertSaveFolder));
        if (const auto choice = AskCertificateFile(this, Tr("Save public certificate"), folder))
            SaveCertToFile(choice->file, choice->pem);
    }
}

void TfmCertReqSummaryDlg::OpenPortal() {
    memo_->selectAll();
    QApplication::clipboard()->setText(memo_->toPlainText());
    const QUrl portal(Q(Settings().Get(kCertAuthorityPortal)), QUrl::StrictMode);
    if (!QDesktopServices::openUrl(portal))
        MyWin().ShowError(Format(Tr("Unable to open %s"), portal.toString().toStdString()));
}

} // namespace qx5
