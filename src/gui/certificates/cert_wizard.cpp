#include "gui/certificates/cert_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/errors/network_errors.h"
#include "common/errors/security_errors.h"
#include "foundation/dates.h"
#include "gui/certificates/cert_preview.h"
#include "gui/certificates/cert_usages.h"
#include "gui/widgets/hint_label.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "oftp/line/ftp_certificate_fetch.h"
#include "oftp/line/tls_certificate_fetch.h"
#include "platform/clock.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/pki/certificate_builder.h"
#include "platform/pki/certificate_files.h"
#include "security/certdb/cert_db.h"
#include "security/validation/cert_texts.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {

namespace {

using enum TSelectCertMethod;
using enum WizardPage;

} // namespace

TfmSelectCertWizard::TfmSelectCertWizard(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(Tr("Import certificate")));
    resize(680, 560);

    title_ = new QLabel;
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    description_ = HintLabel({});
    // Room for two lines, so that a longer description does not squeeze the pages.
    description_->setMinimumHeight(2 * description_->fontMetrics().lineSpacing() + 2);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* caption = new QWidget;
    caption->setAutoFillBackground(true);
    caption->setBackgroundRole(QPalette::Base);
    auto* captionLayout = new QVBoxLayout(caption);
    captionLayout->addWidget(title_);
    captionLayout->addWidget(description_);

    pages_ = new QStackedWidget;
    const auto add = [this](WizardPage page, QWidget* widget) {
        pageWidgets_[page] = widget;
        pages_->addWidget(widget);
    };
    add(tshSelectMethod, BuildMethodPage());
    add(tshSelectFromStore, BuildStorePage());
    add(tshCreateFromText, BuildTextPage());
    add(tshGetDirect, BuildDirectPage());
    add(tshCommonNameIssuer, BuildIdentificationPage());
    add(tshCertPreview, BuildPreviewPage());
    add(tshUsages, BuildUsagePage());
    add(tshNewDataOrFromExistingCert, BuildDataSourcePage());
    add(tshSelectFields, BuildFieldsPage());
    add(tshAlternativeSubject, BuildAlternativePage());
    add(tshSelectAlgorithm, BuildAlgorithmPage());
    add(tshGenerateCert, BuildGeneratePage());
    add(tshCertReqSummary, BuildRequestSummaryPage());

    showKeyUsages_ = new QPushButton(Q(Tr("Show key usages")));
    back_ = new QPushButton(Q(Tr("Back")));
    next_ = new QPushButton(Q(Tr("Next")));
    cancel_ = new QPushButton(Q(Tr("Cancel")));
    connect(showKeyUsages_, &QPushButton::clicked, this, [this] { ShowKeyUsages(!keyUsagesOpen_); });
    connect(back_, &QPushButton::clicked, this, [this] { Back(); });
    connect(next_, &QPushButton::clicked, this, [this] { Next(); });
    connect(cancel_, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showKeyUsages_);
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(cancel_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(caption);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(11, 4, 11, 0);
    body->addWidget(pages_, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    pollTimer_ = new QTimer(this);
    pollTimer_->setInterval(500);
    connect(pollTimer_, &QTimer::timeout, this, [this] { PollGeneration(); });

    chooseFile = [this](const std::string& filter) -> std::optional<Path> {
        const QString file = QFileDialog::getOpenFileName(this, Q(Tr("Select certificate file")), {}, Q(filter));
        if (file.isEmpty())
            return std::nullopt;
        return Path(file.toStdString());
    };
}

TfmSelectCertWizard::~TfmSelectCertWizard() {
    // Both end within a moment: the fetch and the key generation watch their stop.
    CancelGeneration();
    fetcher_.reset();
    ftpFetcher_.reset();
    EndFetchCursor();
}

DateTime TfmSelectCertWizard::GetUseFrom() const {
    return usageFrame_->GetUseFrom();
}

void TfmSelectCertWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (prepared_)
        return;
    prepared_ = true;
    methodButtons_.at(scmText)->setVisible(mode == TSelectCertMode::smoCAOnly ||
                                           mode == TSelectCertMode::smoPublicCerts);
    newData_->setChecked(true);
    Show(mode == TSelectCertMode::smoEditDefault ? tshCommonNameIssuer : tshSelectMethod);
}

void TfmSelectCertWizard::reject() {
    CancelGeneration();
    // A fetch that is still under way reports to nobody now: its wait cursor goes with the wizard.
    EndFetchCursor();
    if (selectedMethod == scmCreateSelfSigned)
        cert.reset();
    QDialog::reject();
}

void TfmSelectCertWizard::Show(WizardPage page) {
    page_ = page;
    pages_->setCurrentWidget(pageWidgets_.at(page));
    showKeyUsages_->setVisible(page == tshCommonNameIssuer);
    SetCaptionText(page);
    switch (page) {
    case tshSelectMethod: EnterMethodPage(); break;
    case tshSelectFromStore: FillStoreList(); break;
    case tshCreateFromText:
        back_->setEnabled(true);
        next_->setText(Q(Tr("Next")));
        next_->setEnabled(!pemText_->toPlainText().isEmpty());
        break;
    case tshGetDirect: StartDirect(); break;
    case tshCommonNameIssuer: EnterIdentification(); break;
    case tshCertPreview: EnterPreview(); break;
    case tshUsages: EnterUsages(); break;
    case tshNewDataOrFromExistingCert: EnterDataSource(); break;
    case tshSelectFields: EnterFields(); break;
    case tshAlternativeSubject: EnterAlternative(); break;
    case tshSelectAlgorithm: EnterAlgorithm(); break;
    case tshGenerateCert:
        back_->setEnabled(false);
        next_->setEnabled(false);
        break;
    case tshCertReqSummary: EnterRequestSummary(); break;
    }
}

void TfmSelectCertWizard::SetCaptionText(WizardPage page) {
    const bool request = ForRequest();
    const std::string creating =
        request ? Tr("Create certificate signing request") : Tr("Create self signed certificate");
    std::string title;
    std::string description;
    switch (page) {
    case tshSelectMethod:
        title = selMethTitle.empty() ? Tr("Import certificate") : selMethTitle;
        description = selMethDesc.empty() ? Tr("Select which way you want to import the certificate.") : selMethDesc;
        break;
    case tshSelectFromStore:
        if (selectMethods.Contains(scmOwnStore) && selectedMethod != scmWinStore) {
            title = Tr("Select certificate or certificate request");
            description = Tr("Select previously imported certificate or previously generated certificate request.");
        } else if (selectedMethod == scmWinStore) {
            title = Tr("Select certificate");
            description = Tr("Select the certificate you want to import from the windows certificate store.");
        } else {
            title = Tr("Select certificate");
            description = Tr("Select a previously imported certificate.");
        }
        break;
    case tshCommonNameIssuer:
        title = Tr("Enter certificate details");
        description = Tr("Enter subject or common name and select the issuer of your partners certificate. Issuer "
                         "certificates must already be present in one of !QX5s certificate stores or TSLs.");
        break;
    case tshGetDirect:
        title = Tr("Get certificate from host");
        description = Tr("Trying to receive certificate by directly connecting to target host.");
        break;
    case tshCreateFromText:
        title = Tr("Import certificate");
        description = Tr("Enter a certificate text or paste from clipboard.");
        break;
    case tshCertPreview:
        title = Tr("Certificate preview");
        description = fetchedChain_.size() > 1
                          ? Tr("Preview of the selected certificate and its associated certificate chain.")
                          : Tr("Preview of the selected certificate.");
        break;
    case tshUsages:
        title = request ? Tr("Create certificate signing request") : Tr("Select usages");
        description = request ? Tr("Select for which purposes this certificate can be used.")
                              : Tr("Select for which purposes and from when on this certificate can be used.");
        break;
    case tshNewDataOrFromExistingCert:
        title = request ? Tr("Create a new certificate request") : Tr("Create self signed certificate");
        description = Tr("Either use data from an existing certificate or enter new data. All data can be modified "
                         "later.");
        break;
    case tshSelectFields:
        title = creating;
        description = Tr("Enter data for certificate.");
        break;
    case tshAlternativeSubject:
        title = creating;
        description = Tr("Enter additional, optional information to be included in the certificate.");
        if (!request)
            description += "\n" + Tr("You can also adjust the validity period of the certificate.");
        break;
    case tshSelectAlgorithm:
        title = creating;
        description = Tr("Select key length.");
        break;
    case tshGenerateCert:
        title = creating;
        description = request ? Tr("Generating key.") : Tr("Generating certificate.");
        break;
    case tshCertReqSummary:
        title = Tr("Summary of certificate request");
        description = Tr("Summary of certificate signing request");
        break;
    }
    title_->setText(Q(title));
    description_->setText(Q(description));
}

// Identification data

QWidget* TfmSelectCertWizard::BuildIdentificationPage() {
    auto* page = new QWidget;
    identSubject_ = new QLineEdit;
    identIssuer_ = new QComboBox;
    identIssuerLines_ = HintLabel({});
    connect(identIssuer_, &QComboBox::currentIndexChanged, this, [this](int index) {
        identIssuerLines_->setText(index >= 0 && static_cast<std::size_t>(index) < issuerSubjects_.size()
                                       ? Q(SubjectLines(issuerSubjects_[static_cast<std::size_t>(index)]))
                                       : QString());
    });
    auto* form = new QFormLayout(page);
    form->addRow(
        HintLabel(Tr("Enter only the common name or the full subject in the form\r\n\"CN=Common name,C=DE,O=Velmora "
                     "Software,OU=[...]\"")));
    form->addRow(Q(Tr("Subject")), identSubject_);
    form->addRow(Q(Tr("Issuer")), identIssuer_);
    form->addRow(QString(), identIssuerLines_);
    keyUsageLabel_ = new QLabel(Q(Tr("Key usages")));
    auto* boxes = new QVBoxLayout;
    const std::pair<const char*, TCertRefKeyUsage> kinds[] = {
        {TrNoop("Key encipherment"), TCertRefKeyUsage::ckuKeyEncipherment},
        {TrNoop("Digital signature"), TCertRefKeyUsage::ckuDigitalSignature},
        {TrNoop("Client authentication"), TCertRefKeyUsage::ckuClientAuthentication},
        {TrNoop("Server authentication"), TCertRefKeyUsage::ckuServerAuthentication},
    };
    for (const auto& [caption, kind] : kinds) {
        auto* box = new QCheckBox(Q(Tr(caption)));
        connect(box, &QCheckBox::clicked, this, [this, kind](bool checked) {
            if (checked)
                keyUsages.Insert(kind);
            else
                keyUsages.Erase(kind);
        });
        keyUsageBoxes_.push_back(box);
        boxes->addWidget(box);
    }
    form->addRow(keyUsageLabel_, boxes);
    return page;
}

void TfmSelectCertWizard::ShowKeyUsages(bool open) {
    keyUsagesOpen_ = open;
    keyUsageLabel_->setVisible(open);
    for (QCheckBox* box : keyUsageBoxes_)
        box->setVisible(open);
    showKeyUsages_->setText(Q(open ? Tr("Hide key usages") : Tr("Show key usages")));
}

void TfmSelectCertWizard::EnterIdentification() {
    next_->setEnabled(true);
    next_->setText(Q(usages.Empty() ? Tr("Finish") : Tr("Next")));
    back_->setEnabled(mode != TSelectCertMode::smoEditDefault);
    if (identificationFilled_)
        return;
    identificationFilled_ = true;
    identSubject_->setText(Q(RDNStringContainsCNOnly(subject) ? CommonNameFromRDNString(subject) : subject));
    std::vector<std::pair<std::string, std::string>> issuers; // common name, subject
    for (const std::string& issuerSubject : CertDB().ListIsserCommonNames())
        issuers.emplace_back(CommonNameFromRDNString(issuerSubject), issuerSubject);
    std::stable_sort(issuers.begin(), issuers.end(), [](const auto& a, const auto& b) {
        return QString::compare(Q(a.first), Q(b.first), Qt::CaseInsensitive) < 0;
    });
    issuerSubjects_.clear();
    {
        const QSignalBlocker block(identIssuer_);
        identIssuer_->clear();
        for (const auto& [name, issuerSubject] : issuers) {
            identIssuer_->addItem(Q(name));
            issuerSubjects_.push_back(issuerSubject);
        }
        int selected = -1;
        for (std::size_t i = 0; i < issuers.size() && selected < 0; ++i)
            if (issuers[i].second == issuer)
                selected = static_cast<int>(i);
        for (std::size_t i = 0; i < issuers.size() && selected < 0; ++i)
            if (!issuer.empty() && issuers[i].first == CommonNameFromRDNString(issuer))
                selected = static_cast<int>(i);
        identIssuer_->setCurrentIndex(selected);
    }
    identIssuerLines_->setText(
        identIssuer_->currentIndex() >= 0
            ? Q(SubjectLines(issuerSubjects_[static_cast<std::size_t>(identIssuer_->currentIndex())]))
            : QString());
    const std::pair<TCertRefKeyUsage, std::size_t> order[] = {{TCertRefKeyUsage::ckuKeyEncipherment, 0},
                                                              {TCertRefKeyUsage::ckuDigitalSignature, 1},
                                                              {TCertRefKeyUsage::ckuClientAuthentication, 2},
                                                              {TCertRefKeyUsage::ckuServerAuthentication, 3}};
    for (const auto& [kind, index] : order)
        keyUsageBoxes_[index]->setChecked(keyUsages.Contains(kind));
    ShowKeyUsages(!keyUsages.Empty());
}

void TfmSelectCertWizard::IdentificationNext() {
    const QString trimmed = identSubject_->text().trimmed();
    if (trimmed.isEmpty()) {
        MyWin().ShowError(Tr("You must enter at least a common name or a full subject."));
        identSubject_->setFocus();
        return;
    }
    if (identIssuer_->currentIndex() < 0) {
        MyWin().ShowError(Tr("You must select an issuer."));
        identIssuer_->setFocus();
        return;
    }
    subject = trimmed.toStdString();
    issuer = issuerSubjects_[static_cast<std::size_t>(identIssuer_->currentIndex())];
    cert.reset();
    if (usages.Empty())
        Finish();
    else
        Show(tshUsages);
}

// Preview

QWidget* TfmSelectCertWizard::BuildPreviewPage() {
    auto* page = new QWidget;
    preview_ = new TfrCertificatePreview;
    preview_->SetIconVisible(false);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(preview_);
    return page;
}

void TfmSelectCertWizard::EnterPreview() {
    if (!cert)
        return;
    next_->setText(Q(usages.Empty() ? Tr("Finish") : Tr("Next")));
    back_->setEnabled(true);
    preview_->SetIsOwnCert(mode == TSelectCertMode::smoRequirePrivateKey);
    if (fetchedChain_.size() > 1) {
        // The tree selects the end-entity certificate, its last entry, and so shows the one to judge.
        preview_->EnableListOfCertificates(true);
        preview_->AddCertChain(fetchedChain_);
    } else {
        preview_->EnableListOfCertificates(false);
        preview_->DisplayCert(*cert);
    }
    // A server's chain may bring the issuers that the stores lack; the chain question then asks to take them in.
    const bool chainVouches = ChainVouches(preview_->Validity(), fetchedChain_, SystemNow());
    if (mode == TSelectCertMode::smoPublicCerts && !chainVouches &&
        preview_->Validity().reasons.Contains(TValidityReason::vrUnknownCA))
        MyWin().ShowError(Tr(
            "The selected certificate could not be validated because the issuer certificate(s) could not be found in "
            "any of !QX5s validation sources.\r\n\r\nCheck your validation source settings and/or manually add the "
            "required issuer certificates. Refer to the !QX5 software manual for detailed information about "
            "validation sources."));
    const Acceptance acceptance = AcceptanceCheck(mode, *cert, preview_->Validity(), chainVouches);
    next_->setEnabled(acceptance.accepted);
    if (!acceptance.refusal.empty())
        preview_->Refuse(acceptance.refusal);
}

bool TfmSelectCertWizard::CheckImportChain() {
    if (fetchedChain_.size() < 2)
        return true;
    const bool unknown = std::any_of(fetchedChain_.begin() + 1, fetchedChain_.end(), [](const Certificate& issuer) {
        return TfrCertificatePreview::IsInStore(issuer) == TCertDBStore::csNone;
    });
    if (!unknown)
        return true;
    return MyWin().MessageDialog(
               {Tr("Import full certificate chain?"),
                Tr("In addition to the server certificate, intermediate and root certificates are also available. ") +
                    Tr("The complete chain is required for proper functioning. Please check all certificates before "
                       "proceeding.") +
                    "\n\n" + Tr("Do you wish to proceed now, regardless?"),
                {},
                {TModalResult::mrYes, TModalResult::mrNo},
                TMsgDlgType::mtWarning}) == TModalResult::mrYes;
}

void TfmSelectCertWizard::PreviewNext() {
    if (usages.Empty()) {
        Finish();
        return;
    }
    if (CheckImportChain())
        Show(tshUsages);
}

// Usages

QWidget* TfmSelectCertWizard::BuildUsagePage() {
    auto* page = new QWidget;
    usageFrame_ = new TfrUsages;
    (new QVBoxLayout(page))->addWidget(usageFrame_);
    return page;
}

void TfmSelectCertWizard::EnterUsages() {
    const bool request = selectedMethod == scmCertificateReq || selectedMethod == scmOwnStoreCertReq;
    next_->setText(Q(Tr("Finish")));
    next_->setEnabled(true);
    back_->setEnabled(true);
    if (!usagesInit_) {
        usagesInit_ = true;
        if (cert)
            usageFrame_->SetDateTime(DateTime::FromSystem(cert->NotBefore()));
        usageFrame_->UseFromGroup().setHidden(!cert);
        usageFrame_->ClearUsages();
        usageFrame_->SetUsages(keyUsages, usages, {}, true);
    }
    if (request)
        usageFrame_->UseFromGroup().hide();
}

void TfmSelectCertWizard::UsagesNext() {
    const TCertUsageSet checked = usageFrame_->Checked();
    if (usageFrame_->GetNumOfCheckBoxes() > 0 && checked.Empty()) {
        MyWin().ShowError(Tr("You must select at least one usage."));
        return;
    }
    usages = checked;
    // Only the issuers that vouch for the server's certificate in turn; whatever else it sent is not trusted.
    for (const Certificate& issuerCert : VerifiedChainIssuers(fetchedChain_))
        if (TfrCertificatePreview::IsInStore(issuerCert) == TCertDBStore::csNone)
            CertDB().AddCertificate(issuerCert, TCertDBStore::csUserCA);
    Finish();
}

void TfmSelectCertWizard::Finish() {
    done(QDialog::Accepted);
}

// Navigation

void TfmSelectCertWizard::Next() {
    if (!next_->isEnabled())
        return;
    switch (page_) {
    case tshSelectFromStore: StoreListNext(); break;
    case tshCreateFromText: TextNext(); break;
    case tshCommonNameIssuer: IdentificationNext(); break;
    case tshCertPreview: PreviewNext(); break;
    case tshUsages: UsagesNext(); break;
    case tshNewDataOrFromExistingCert:
        FillCertDataInComponents();
        Show(tshSelectFields);
        break;
    case tshSelectFields: FieldsNext(); break;
    case tshAlternativeSubject: AlternativeNext(); break;
    case tshSelectAlgorithm: AlgorithmNext(); break;
    case tshCertReqSummary:
        if (usages.Empty())
            Finish();
        else
            Show(tshUsages);
        break;
    case tshSelectMethod:
    case tshGetDirect:
    case tshGenerateCert: break;
    }
}

void TfmSelectCertWizard::Back() {
    if (!back_->isEnabled())
        return;
    switch (page_) {
    case tshCertPreview:
        switch (selectedMethod) {
        case scmFile:
        case scmDirectConnection: Show(tshSelectMethod); break;
        case scmWinStore:
        case scmOwnStore: Show(tshSelectFromStore); break;
        case scmCreateSelfSigned:
        case scmCertificateReq: Show(tshSelectAlgorithm); break;
        case scmText: Show(tshCreateFromText); break;
        default: break;
        }
        break;
    case tshSelectFromStore:
    case tshGetDirect:
    case tshCommonNameIssuer:
    case tshCreateFromText: Show(tshSelectMethod); break;
    case tshUsages:
        if (selectedMethod == scmCommonNameIssuer) {
            usagesInit_ = false;
            Show(tshCommonNameIssuer);
        } else if (selectedMethod == scmCertificateReq || selectedMethod == scmOwnStoreCertReq) {
            Show(tshCertReqSummary);
        } else {
            Show(tshCertPreview);
        }
        break;
    case tshNewDataOrFromExistingCert:
        cert.reset();
        certReq.reset();
        Show(tshSelectMethod);
        break;
    case tshSelectFields:
        cert.reset();
        certReq.reset();
        Show(tshNewDataOrFromExistingCert);
        break;
    case tshAlternativeSubject: Show(tshSelectFields); break;
    case tshSelectAlgorithm: Show(tshAlternativeSubject); break;
    case tshCertReqSummary:
        if (selectedMethod == scmOwnStoreCertReq) {
            certReq.reset();
            pickedRequest.reset();
            selectedMethod = scmOwnStore;
            Show(tshSelectFromStore);
        } else {
            certReq.reset();
            Show(tshSelectAlgorithm);
        }
        break;
    case tshSelectMethod:
    case tshGenerateCert: break;
    }
}

} // namespace qx5
