// The pages of the certificate wizard that make a key pair: a self-signed certificate or a certificate request.

#include "common/dialogs/my_windows.h"
#include "common/settings/own_station_info.h"
#include "foundation/dates.h"
#include "foundation/text.h"
#include "gui/certificates/cert_preview.h"
#include "gui/certificates/cert_req_summary.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/widgets/hint_label.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_dates.h"
#include "gui/widgets/qt_text.h"
#include "platform/clock.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/pki/certificate_details.h"
#include "security/certdb/cert_db.h"
#include "security/certdb/countries.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {

namespace {

using enum WizardPage;

// Only the top-level rows of the data source list carry this role, with the certificate's digest
// as hex text. The subject and issuer rows below them have none, so an invalid value under this
// role means that the row cannot be chosen.
constexpr int kReferenceRole = Qt::UserRole + 1;
// The order is shared with the radio buttons of the algorithm page: index 0 to 2 of `keyLengths_`
// stands for these lengths, and index 3 is the custom one. A length added here must get its button
// at the same place, and the literal 3 in the code must follow.
constexpr int kKeyLengths[] = {2048, 3072, 4096};

// Makes a line edit that takes only text matching the whole pattern. The patterns end in `*`, so
// an empty field stays acceptable here and it is left to the page's check to refuse it. The
// validator belongs to the edit and goes with it; the edit itself has no parent until a layout
// takes it.
QLineEdit* Restricted(const char* pattern) {
    auto* edit = new QLineEdit;
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(pattern), edit));
    return edit;
}

} // namespace

// True for both ways that make a key pair. Between the two, `ForRequest()` decides what the pages
// below offer and hide.
bool TfmSelectCertWizard::Creating() const {
    return selectedMethod == TSelectCertMethod::scmCreateSelfSigned || ForRequest();
}

// Data source

QWidget* TfmSelectCertWizard::BuildDataSourcePage() {
    auto* page = new QWidget;
    // The caption stays empty here because it depends on the method, which may change between
    // visits; `EnterDataSource` sets it.
    newData_ = new QRadioButton;
    existingData_ = new QRadioButton(Q(Tr("Use data from an existing certificate")));
    dataSourceList_ = new QTreeWidget;
    dataSourceList_->setHeaderLabels({Q(Tr("Common name")), Q(Tr("Valid from")), Q(Tr("Valid until"))});
    dataSourceList_->setColumnWidth(0, 300);
    dataSourceList_->setEnabled(false);
    // The Next button is shared by the whole wizard, so a toggle may touch it only while this page
    // is shown. New data is enough by itself; existing data also needs a current row that carries
    // a digest.
    connect(newData_, &QRadioButton::toggled, this, [this](bool on) {
        dataSourceList_->setEnabled(!on);
        if (page_ == tshNewDataOrFromExistingCert)
            next_->setEnabled(on || (dataSourceList_->currentItem() &&
                                     dataSourceList_->currentItem()->data(0, kReferenceRole).isValid()));
    });
    // Moving to a subject or issuer row disables Next, since such a row names no certificate.
    connect(dataSourceList_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (page_ == tshNewDataOrFromExistingCert && existingData_->isChecked())
            next_->setEnabled(item && item->data(0, kReferenceRole).isValid());
    });
    connect(dataSourceList_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, kReferenceRole).isValid())
            Next();
    });
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(newData_);
    layout->addWidget(existingData_);
    layout->addWidget(dataSourceList_, 1);
    return page;
}

// Rebuilds the list at each visit, because the method decides which certificates fit, and ends by
// setting Next from the final selection.
void TfmSelectCertWizard::EnterDataSource() {
    newData_->setText(
        Q(ForRequest() ? Tr("Enter new data for the request") : Tr("Enter new data for the certificate")));
    back_->setEnabled(true);
    next_->setText(Q(Tr("Next")));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    dataSourceList_->clear();
    for (const TCertReference& reference : CertDB().GetCertRefsFromStore(TCertDBStore::csOwn)) {
        const std::optional<Certificate> source = CertDB().GetCert(reference);
        // A new self-signed certificate can only start from a self-signed one, and a request only
        // from one that is not. With `ForRequest()` true the right side is false, so a self-signed
        // source differs from it and is skipped.
        if (!source || source->IsSelfSigned() != !ForRequest())
            continue;
        auto* item = new QTreeWidgetItem(dataSourceList_, {Q(reference.GetCommonName()),
                                                           Q(DateTimeToStrFmt(Tr("MM/DD/YYYY"), reference.validFrom)),
                                                           Q(DateTimeToStrFmt(Tr("MM/DD/YYYY"), reference.validTo))});
        item->setIcon(0, Icon(Ico::certificate));
        // `FillCertDataInComponents` turns this text back into the digest and looks the
        // certificate up again, so the row holds no certificate itself.
        item->setData(0, kReferenceRole, Q(ToHex(reference.digest)));
        for (const std::string& line : {Tr("Subject: ") + reference.subject, Tr("Issuer: ") + reference.issuer})
            (new QTreeWidgetItem(item, {Q(line)}))->setFirstColumnSpanned(true);
        // Selects the source used last again, so that coming back to this page does not lose the
        // choice.
        if (lastDataSource_ && lastDataSource_->digest == reference.digest)
            dataSourceList_->setCurrentItem(item);
    }
    QApplication::restoreOverrideCursor();
    // Clearing and filling the list can change the current item and with it the button, so the
    // state is worked out once more at the end.
    next_->setEnabled(newData_->isChecked() || dataSourceList_->currentItem());
}

// Puts the pages that follow into their starting state and then, for existing data, copies names,
// key length and signature from the chosen certificate. Each early return leaves the name fields
// empty, as the reset comes first.
void TfmSelectCertWizard::FillCertDataInComponents() {
    SetFields({});
    for (QRadioButton* radio : keyLengths_) {
        radio->setAutoExclusive(false);
        radio->setChecked(false);
        radio->setAutoExclusive(true);
    }
    customKeyLength_->clear();
    signatureIndex_ = 1;
    // Makes the next `EnterAlgorithm` fill the signature list again and apply `signatureIndex_`;
    // without it a newly chosen source would not change the selection.
    algorithmsFilled_ = false;
    if (newData_->isChecked()) {
        usagesInit_ = false;
        return;
    }
    const QTreeWidgetItem* item = dataSourceList_->currentItem();
    if (!item || !item->data(0, kReferenceRole).isValid())
        return;
    const std::optional<Bytes> digest = FromHex(item->data(0, kReferenceRole).toString().toStdString());
    if (!digest)
        return;
    const std::optional<Certificate> source = CertDB().FindCertificateByHash(*digest, TCertDBStore::csOwn, false);
    if (!source)
        return;
    // The usages are set up afresh only when the source differs from the last one. This comparison
    // has to come before `lastDataSource_` is overwritten below.
    if (!lastDataSource_ || lastDataSource_->digest != *digest)
        usagesInit_ = false;
    lastDataSource_ = TCertReference::CreateFromCert(*source, TCertDBStore::csOwn);

    const DistinguishedName& name = source->Subject();
    // The values are positional and must keep the order of `CertFields`, as in `Fields()`. The
    // last three, host name, IP address and OFTP ID, start empty because they come from the
    // alternative names.
    CertFields fields{Trim(name.CommonName()),
                      Trim(name.Get("ST")),
                      Trim(name.Get("L")),
                      Trim(name.Organization()),
                      Trim(name.Get("E")),
                      name.Get("C"),
                      Trim(name.Get("OU")),
                      {},
                      {},
                      {}};
    const CertificateDetails details = DetailsOf(*source);
    std::string lastUri;
    // Each kind has one field, so of several entries the last one wins: two DNS names
    // `a.example.com` and `b.example.com` give `b.example.com`. An e-mail address found here
    // replaces the one from the subject.
    for (const GeneralName& alternative : details.subjectAltNames) {
        switch (alternative.kind) {
        case GeneralName::Kind::Dns: fields.hostName = alternative.text; break;
        case GeneralName::Kind::Rfc822: fields.email = alternative.text; break;
        case GeneralName::Kind::IpAddress: fields.ipAddress = alternative.text; break;
        case GeneralName::Kind::Uri: lastUri = alternative.text; break;
        default: break;
        }
    }
    if (lastUri.starts_with("oftp://"))
        fields.oftpId = lastUri.substr(7);
    else if (details.subjectAltNames.empty())
        fields.oftpId = name.Get("SERIALNUMBER");
    SetFields(fields);

    // Length and signature are taken over from RSA keys only; for another key type the signature
    // index stays at 1.
    if (details.publicKey.type == PublicKeyDetails::Type::Rsa) {
        const int bits = ForRequest() ? SnapRequestKeyLength(details.publicKey.bits) : details.publicKey.bits;
        const auto offered = std::find(std::begin(kKeyLengths), std::end(kKeyLengths), bits);
        if (offered != std::end(kKeyLengths)) {
            keyLengths_[static_cast<std::size_t>(offered - std::begin(kKeyLengths))]->setChecked(true);
        } else {
            // A certificate may repeat an unusual length: 2560 bits is not among the three
            // offered, so the custom button is checked and the field shows 2560.
            keyLengths_[3]->setChecked(true);
            customKeyLength_->setText(QString::number(bits));
        }
        if (!ForRequest()) {
            const std::string& digestName = details.signatureAlgorithm.digest;
            // The index refers to `kSignatureTypes`, where `GenerationDone` reads the digest. Any
            // digest not named here, SHA256 included, gives index 1.
            signatureIndex_ = digestName == "SHA1" ? 0 : digestName == "SHA384" ? 2 : digestName == "SHA512" ? 3 : 1;
        }
    }
}

// Subject fields

QWidget* TfmSelectCertWizard::BuildFieldsPage() {
    auto* page = new QWidget;
    commonName_ = new QLineEdit;
    stateProvince_ = new QLineEdit;
    locality_ = new QLineEdit;
    organization_ = new QLineEdit;
    email_ = new QLineEdit;
    country_ = new QComboBox;
    orgUnit_ = new QLineEdit;
    // Values of a name are at most 64 characters (RFC 5280, appendix A), the e-mail 255.
    for (QLineEdit* edit : {commonName_, stateProvince_, locality_, organization_, orgUnit_})
        edit->setMaxLength(64);
    email_->setMaxLength(255);
    auto* form = new QFormLayout(page);
    const std::pair<const char*, QWidget*> rows[] = {
        {TrNoop("Common name"), commonName_},
        {TrNoop("State or province"), stateProvince_},
        {TrNoop("Location"), locality_},
        {TrNoop("Company"), organization_},
        {TrNoop("Email"), email_},
        {TrNoop("Country"), country_},
        {TrNoop("Department"), orgUnit_},
    };
    for (const auto& [caption, widget] : rows) {
        auto* label = new QLabel(Q(Tr(caption)));
        form->addRow(label, widget);
        // State and department may stay empty. The other captions are remembered so that
        // `EnterFields` can mark them with a star.
        if (widget != stateProvince_ && widget != orgUnit_)
            mandatoryLabels_.push_back(label);
    }
    return page;
}

void TfmSelectCertWizard::EnterFields() {
    next_->setEnabled(true);
    back_->setEnabled(true);
    next_->setText(Q(Tr("Next")));
    // The rest runs once per wizard. A second run would add another star to each caption and
    // overwrite dates the operator has changed.
    if (fieldsFilled_)
        return;
    fieldsFilled_ = true;
    // The validity starts yesterday, and the end counts from that start: on 10 May 2024 it
    // proposes 9 May 2024 to 9 May 2025. The date edits belong to the alternative names page, so
    // that page must have been built by now.
    const DateTime start = Now() - std::chrono::days(1);
    validFrom_->setDate(ToQDate(start));
    validTo_->setDate(ToQDate(start.PlusMonths(12)));
    for (QLabel* label : mandatoryLabels_)
        label->setText(label->text() + "*");
    // The list mixes captions and date edits; the cast picks out the captions.
    for (QWidget* widget : validityWidgets_)
        if (auto* label = qobject_cast<QLabel*>(widget))
            label->setText(label->text() + "*");
}

// Collects the input of both the subject and the alternative names page, in the order of
// `CertFields`. The country is the code stored with the entry, not its visible name, and is empty
// if none is selected.
CertFields TfmSelectCertWizard::Fields() const {
    return {commonName_->text().toStdString(),
            stateProvince_->text().toStdString(),
            locality_->text().toStdString(),
            organization_->text().toStdString(),
            email_->text().toStdString(),
            country_->currentIndex() >= 0 ? country_->currentData().toString().toStdString() : std::string(),
            orgUnit_->text().toStdString(),
            hostName_->text().toStdString(),
            ipAddress_->text().toStdString(),
            oftpId_->text().toStdString()};
}

void TfmSelectCertWizard::SetFields(const CertFields& fields) {
    // The countries are added on the first call only. They must be there before the code is looked
    // up at the end.
    if (country_->count() == 0)
        for (const Country& entry : Countries())
            country_->addItem(Q(std::string(entry.name)), Q(std::string(entry.code)));
    // A line edit cuts text at its maximum length, so a value from a source certificate that is
    // too long arrives shortened.
    commonName_->setText(Q(fields.commonName));
    stateProvince_->setText(Q(fields.stateProvince));
    locality_->setText(Q(fields.locality));
    organization_->setText(Q(fields.organization));
    email_->setText(Q(fields.email));
    orgUnit_->setText(Q(fields.orgUnit));
    hostName_->setText(Q(fields.hostName));
    ipAddress_->setText(Q(fields.ipAddress));
    oftpId_->setText(Q(fields.oftpId));
    // The lookup is case-sensitive, hence `de` is searched as `DE`. An empty or unknown code gives
    // -1, which clears the selection, including the one Qt makes itself when the first entry is
    // added.
    country_->setCurrentIndex(country_->findData(Q(fields.countryCode).toUpper()));
}

// Moves on only when the fields pass the check. Otherwise the page stays, and the focus goes to
// the field at fault; a field not listed here falls through to the e-mail.
void TfmSelectCertWizard::FieldsNext() {
    if (const std::optional<FieldError> error = ValidateFields(Fields())) {
        MyWin().ShowError(error->message);
        using enum FieldError::Field;
        QWidget* field = error->field == CommonName     ? static_cast<QWidget*>(commonName_)
                         : error->field == Organization ? organization_
                         : error->field == Locality     ? locality_
                         : error->field == Country      ? static_cast<QWidget*>(country_)
                                                        : email_;
        field->setFocus();
        return;
    }
    Show(tshAlternativeSubject);
}

// Alternative names and validity

QWidget* TfmSelectCertWizard::BuildAlternativePage() {
    auto* page = new QWidget;
    // The pattern has no `*`, so a wildcard name cannot be typed, in line with the hint below.
    hostName_ = Restricted("[A-Za-z0-9.-]*");
    ipAddress_ = Restricted("[0-9.]*");
    oftpId_ = Restricted("[A-Za-z0-9\\-._~:/?#\\[\\]@!$&'()*+,;= ]*");
    hostName_->setMaxLength(253);
    ipAddress_->setMaxLength(15);
    oftpId_->setMaxLength(64);
    validFrom_ = new QDateEdit;
    validTo_ = new QDateEdit;
    validFrom_->setCalendarPopup(true);
    validTo_->setCalendarPopup(true);
    auto* form = new QFormLayout(page);
    form->addRow(Q(Tr("Host name")), hostName_);
    form->addRow(QString(),
                 HintLabel(Tr("This servers host name, as partners reach it, e.g. \"qx5.example.com\". Odette "
                              "Certificate Authority does NOT support wildcard certificates!")));
    form->addRow(Q(Tr("IP address")), ipAddress_);
    form->addRow(QString(), HintLabel(Tr("This servers internet IP address.")));
    form->addRow(Q(Tr("OFTP ID")), oftpId_);
    form->addRow(QString(),
                 HintLabel(Tr("Your Odette ID (SSID). Usage is recommended if you want to use the certificate "
                              "for OFTP2.")));
    auto* fromLabel = new QLabel(Q(Tr("Valid from")));
    auto* toLabel = new QLabel(Q(Tr("Valid until")));
    form->addRow(fromLabel, validFrom_);
    form->addRow(toLabel, validTo_);
    // Captions and edits are kept together because `EnterAlternative` shows or hides them as one.
    validityWidgets_ = {fromLabel, validFrom_, toLabel, validTo_};
    return page;
}

void TfmSelectCertWizard::EnterAlternative() {
    back_->setEnabled(true);
    next_->setEnabled(true);
    // A request is made from the name fields alone and has no validity, so its dates are hidden.
    // This is set at each visit since the method may have changed.
    for (QWidget* widget : validityWidgets_)
        widget->setVisible(!ForRequest());
    // The station's own ID only fills a gap: a value from the source certificate or typed by the
    // operator stays. A field that was emptied is filled again at the next visit.
    if (oftpId_->text().isEmpty())
        oftpId_->setText(Q(ToUtf8(TOwnStationInfo::GetOwnOdetteID())));
}

void TfmSelectCertWizard::AlternativeNext() {
    if (const std::optional<FieldError> error = ValidateAltSubjects(Fields())) {
        MyWin().ShowError(error->message);
        ipAddress_->setFocus();
        return;
    }
    Show(tshSelectAlgorithm);
}

// Key length and signature

QWidget* TfmSelectCertWizard::BuildAlgorithmPage() {
    auto* page = new QWidget;
    signatureGroup_ = new QGroupBox(Q(Tr("Signature type")));
    signatureTypes_ = new QComboBox;
    (new QVBoxLayout(signatureGroup_))->addWidget(signatureTypes_);
    auto* lengths = new QGroupBox(Q(Tr("Public key length (bits)")));
    auto* lengthLayout = new QVBoxLayout(lengths);
    auto* group = new QButtonGroup(page);
    // The buttons must follow the order of `kKeyLengths`, with the custom one last.
    for (const char* caption : {"2048", "3072", "4096", TrNoop("Custom")}) {
        auto* radio = new QRadioButton(Q(Tr(caption)));
        group->addButton(radio);
        keyLengths_.push_back(radio);
        lengthLayout->addWidget(radio);
    }
    customKeyLength_ = Restricted("[0-9]*");
    // Five digits limit the number to 99999, so converting it to `int` cannot overflow.
    customKeyLength_->setMaxLength(5);
    customKeyLength_->setMaximumWidth(120);
    customKeyLength_->setToolTip(Q(Tr("Key length must be at least 1024 and has to be a multiple of 256.")));
    customKeyLength_->setEnabled(false);
    lengthLayout->addWidget(customKeyLength_);
    // The field follows its button from here on; `EnterAlgorithm` sets the state once more when
    // the page is shown.
    connect(keyLengths_[3], &QRadioButton::toggled, customKeyLength_, &QLineEdit::setEnabled);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(signatureGroup_);
    layout->addWidget(lengths);
    layout->addStretch();
    return page;
}

void TfmSelectCertWizard::EnterAlgorithm() {
    next_->setText(Q(Tr("Next")));
    next_->setEnabled(true);
    back_->setEnabled(true);
    signatureGroup_->setVisible(!ForRequest());
    // Filled once for each data source taken over, so going back and forth between the pages keeps
    // the signature type the operator picked.
    if (!algorithmsFilled_) {
        algorithmsFilled_ = true;
        signatureTypes_->clear();
        for (const SignatureType& type : kSignatureTypes)
            signatureTypes_->addItem(Q(Tr(type.text)));
        signatureTypes_->setCurrentIndex(signatureIndex_);
    }
    keyLengths_[3]->setVisible(!ForRequest());
    customKeyLength_->setVisible(!ForRequest());
    if (ForRequest() && keyLengths_[3]->isChecked()) {
        keyLengths_[3]->setAutoExclusive(false);
        keyLengths_[3]->setChecked(false);
        keyLengths_[3]->setAutoExclusive(true);
    }
    // Without a length from a source certificate the choice falls on 2048.
    if (std::none_of(keyLengths_.begin(), keyLengths_.end(), [](QRadioButton* radio) { return radio->isChecked(); }))
        keyLengths_[0]->setChecked(true);
    customKeyLength_->setEnabled(keyLengths_[3]->isChecked());
}

// Gives the length in bits, or 0 if no button is checked or the custom field holds no number.
// `AlgorithmNext` hands that value to `ValidateKeyLength` like any other.
int TfmSelectCertWizard::GetPublicKeyLength() const {
    for (std::size_t i = 0; i < 3; ++i)
        if (keyLengths_[i]->isChecked())
            return kKeyLengths[i];
    if (!keyLengths_[3]->isChecked())
        return 0;
    bool number = false;
    const int bits = customKeyLength_->text().trimmed().toInt(&number);
    return number ? bits : 0;
}

// Checks the length and then starts the key generation, which the poll timer watches until
// `GenerationDone` picks up the key.
void TfmSelectCertWizard::AlgorithmNext() {
    const int bits = GetPublicKeyLength();
    if (const std::optional<FieldError> error = ValidateKeyLength(bits)) {
        MyWin().ShowError(error->message);
        return;
    }
    // Results of an earlier run are dropped before the new one starts, so that at most one of the
    // two is set, and it belongs to the current key.
    cert.reset();
    certReq.reset();
    generation_ = std::make_unique<KeyGeneration>(bits, keyGenerationLimit);
    progress_->setValue(0);
    Show(tshGenerateCert);
    pollTimer_->start();
}

// Generation

QWidget* TfmSelectCertWizard::BuildGeneratePage() {
    auto* page = new QWidget;
    progress_ = new QProgressBar;
    progress_->setRange(0, 20);
    progress_->setTextVisible(false);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(new QLabel(Q(Tr("Generating certificate. This may take some time."))));
    layout->addWidget(progress_);
    layout->addStretch();
    return page;
}

// Runs on each tick of the timer. It returns at once when no generation is pending, so a tick
// after the end or a cancellation does nothing.
void TfmSelectCertWizard::PollGeneration() {
    if (!generation_)
        return;
    if (!generation_->Done()) {
        // It shows activity, not progress: nobody knows how long the search for primes takes.
        progress_->setValue(progress_->value() >= progress_->maximum() ? 0 : progress_->value() + 1);
        return;
    }
    // The timer stops before the result is handled, as `GenerationDone` may start over on another
    // page and `AlgorithmNext` starts the timer again.
    pollTimer_->stop();
    GenerationDone();
}

void TfmSelectCertWizard::GenerationDone() {
    // Taking the generation out of the member first marks it as finished for `PollGeneration` and
    // frees it on every way out, also after an exception.
    const std::unique_ptr<KeyGeneration> generation = std::move(generation_);
    try {
        // Whatever is thrown here or while the certificate or request is built ends in the handler
        // below, so a failure of any of these steps leads back to the key length page.
        const PrivateKey key = generation->Result();
        if (ForRequest()) {
            certReq = MakeRequest(RequestSpecFrom(Fields()), key);
            Show(tshCertReqSummary);
        } else {
            // Without a selection the index is -1, which the clamp turns into 0, so the array is
            // never read outside its four entries.
            const HashAlgorithm digest = kSignatureTypes[std::clamp(signatureTypes_->currentIndex(), 0, 3)].digest;
            cert = MakeSelfSigned(
                SelfSignedSpecFrom(Fields(), FromQt(validFrom_->date()), FromQt(validTo_->date()), digest), key);
            Show(tshCertPreview);
        }
    } catch (const std::exception& error) {
        // Nothing is made of a failed key: back to the key length, where the operator may try again.
        certReq.reset();
        cert.reset();
        MyWin().ShowError(
            (ForRequest() ? Tr("Error generating certificate request") : Tr("Error generating certificate")) +
            Format(": %s", error.what()));
        Show(tshSelectAlgorithm);
    }
}

// Ends a running generation without a result and may be called when none is running. It changes no
// page; that is up to the caller. The generation is told to cancel before it is destroyed.
void TfmSelectCertWizard::CancelGeneration() {
    pollTimer_->stop();
    if (generation_)
        generation_->Cancel();
    generation_.reset();
}

// Request summary

QWidget* TfmSelectCertWizard::BuildRequestSummaryPage() {
    auto* page = new QWidget;
    requestSummary_ = new TfrCertReqSummary;
    (new QVBoxLayout(page))->addWidget(requestSummary_);
    return page;
}

void TfmSelectCertWizard::EnterRequestSummary() {
    // The caption depends on the usages wanted: with none it reads Finish, otherwise Next.
    next_->setText(Q(usages.Empty() ? Tr("Finish") : Tr("Next")));
    next_->setEnabled(true);
    back_->setEnabled(true);
    if (certReq)
        requestSummary_->DisplayCertReq(*certReq);
}

} // namespace qx5
