/*
 * Runs the certificate wizard as a dialog around a stack of pages. It acts as the host that the
 * pages call back: they share its values, switch its buttons and ask it to move on. GoTo shows a
 * given page, while GoOn lets the flow rules pick the page after the current one and accepts the
 * dialog when there is none. The method chosen at the start steers captions, order and outcome, so
 * it is set before any move. For a new certificate or request the subject, names and key settings
 * stay in their pages until the key is ready.
 */
#include "gui/certificates/cert_wizard.h"

#include "common/dialogs/my_windows.h"
#include "gui/certificates/cert_alt_names_page.h"
#include "gui/certificates/cert_data_source_page.h"
#include "gui/certificates/cert_fetch_page.h"
#include "gui/certificates/cert_generation_page.h"
#include "gui/certificates/cert_identification_page.h"
#include "gui/certificates/cert_key_page.h"
#include "gui/certificates/cert_method_page.h"
#include "gui/certificates/cert_preview_page.h"
#include "gui/certificates/cert_request_page.h"
#include "gui/certificates/cert_store_page.h"
#include "gui/certificates/cert_subject_page.h"
#include "gui/certificates/cert_text_page.h"
#include "gui/certificates/cert_usage_page.h"
#include "gui/certificates/cert_wizard_flow.h"
#include "gui/widgets/hint_label.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "platform/pki/certificate_builder.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qx5 {

namespace {

using enum TSelectCertMethod;
using enum WizardPage;

// A mode that needs the private key offers PKCS#12 files alone, as the other formats listed here
// are for public certificates. The ";;" separates the entries of Qt's file type list.
std::string FileFilter(TSelectCertMode mode) {
    if (mode == TSelectCertMode::smoRequirePrivateKey)
        return Format("%s (*.pfx *.p12)", Tr("PKCS#12 / PFX files"));
    return Format("%s (*.cer *.crt *.der *.pem);;%s (*.p7b *.p7c);;%s (*.pfx *.p12)", Tr("Public certificate files"),
                  Tr("PKCS#7 / P7B files"), Tr("PKCS#12 / PFX files"));
}

} // namespace

TfmSelectCertWizard::TfmSelectCertWizard(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(Tr("Import certificate")));
    resize(680, 560);
    // Created before the pages, because the identification page takes a reference to it.
    // BuildPages in turn has to run before the layout below, since it creates the stack.
    showKeyUsages_ = new QPushButton(Q(Tr("Show key usages")));
    QWidget* caption = BuildCaption();
    BuildPages();
    QLayout* buttons = BuildButtons();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->addWidget(caption);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(11, 4, 11, 0);
    body->addWidget(stack_, 1);
    body->addLayout(buttons);
    layout->addLayout(body, 1);

    chooseFile = [this](const std::string& filter) -> std::optional<Path> {
        const QString file = QFileDialog::getOpenFileName(this, Q(Tr("Select certificate file")), {}, Q(filter));
        // Qt returns an empty name when the operator cancels.
        if (file.isEmpty())
            return std::nullopt;
        return Path(file.toStdString());
    };
}

// The pages still exist here, as Qt deletes child widgets only in the base class destructor that
// runs afterwards.
TfmSelectCertWizard::~TfmSelectCertWizard() {
    // Both end within a moment: the fetch and the key generation watch their stop.
    generation_->Cancel();
    fetch_->Stop();
    fetch_->EndFetchCursor();
}

QWidget* TfmSelectCertWizard::BuildCaption() {
    title_ = new QLabel;
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    description_ = HintLabel({});
    // Room for two lines, so that a longer description does not squeeze the pages.
    description_->setMinimumHeight(2 * description_->fontMetrics().lineSpacing() + 2);
    description_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto* caption = new QWidget;
    // A child widget shows its parent's background unless it fills its own, so the role below
    // would have no effect without this.
    caption->setAutoFillBackground(true);
    caption->setBackgroundRole(QPalette::Base);
    auto* captionLayout = new QVBoxLayout(caption);
    captionLayout->addWidget(title_);
    captionLayout->addWidget(description_);
    return caption;
}

// Creates a page with the wizard as its host and registers it both for lookup by GoTo and in the
// stack, which takes ownership. The returned pointer does not own the page.
template <class P, class... Args>
P* TfmSelectCertWizard::AddPage(WizardPage page, Args&&... args) {
    auto* widget = new P(static_cast<CertWizardHost&>(*this), std::forward<Args>(args)...);
    pages_[page] = widget;
    stack_->addWidget(widget);
    return widget;
}

// Each page that GoTo may be asked for must be added here, as looking up a missing one throws.
// Pages that decide something for the wizard get a callback: the choice of method, the source of
// the data, the key length and the finished key.
void TfmSelectCertWizard::BuildPages() {
    stack_ = new QStackedWidget;
    methods_ = AddPage<CertMethodPage>(tshSelectMethod, [this](TSelectCertMethod method) { ChooseMethod(method); });
    store_ = AddPage<CertStorePage>(tshSelectFromStore);
    text_ = AddPage<CertTextPage>(tshCreateFromText);
    fetch_ = AddPage<CertFetchPage>(tshGetDirect);
    identification_ = AddPage<CertIdentificationPage>(tshCommonNameIssuer, *showKeyUsages_);
    preview_ = AddPage<CertPreviewPage>(tshCertPreview);
    usages_ = AddPage<CertUsagePage>(tshUsages);
    dataSource_ = AddPage<CertDataSourcePage>(tshNewDataOrFromExistingCert, [this] { TakeOverSource(); });
    subject_ = AddPage<CertSubjectPage>(tshSelectFields);
    altNames_ = AddPage<CertAltNamesPage>(tshAlternativeSubject);
    key_ = AddPage<CertKeyPage>(tshSelectAlgorithm, [this](int bits) { Generate(bits); });
    generation_ = AddPage<CertGenerationPage>(
        tshGenerateCert, [this](std::unique_ptr<KeyGeneration> done) { GenerationDone(std::move(done)); });
    // No pointer is kept, since this page gets all it shows from the shared values when it is
    // entered.
    AddPage<CertRequestPage>(tshCertReqSummary);
}

QLayout* TfmSelectCertWizard::BuildButtons() {
    back_ = new QPushButton(Q(Tr("Back")));
    next_ = new QPushButton(Q(Tr("Next")));
    auto* cancel = new QPushButton(Q(Tr("Cancel")));
    connect(showKeyUsages_, &QPushButton::clicked, this,
            [this] { identification_->ShowKeyUsages(!identification_->KeyUsagesShown()); });
    connect(back_, &QPushButton::clicked, this, [this] { Back(); });
    connect(next_, &QPushButton::clicked, this, [this] { Next(); });
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(showKeyUsages_);
    buttons->addStretch();
    buttons->addWidget(back_);
    buttons->addWidget(next_);
    buttons->addWidget(cancel);
    return buttons;
}

void TfmSelectCertWizard::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A dialog gets a show event each time it is shown, but the wizard must start at its first
    // page only once. The mode in values_ has to be set before the first show, as it decides which
    // page that is.
    if (std::exchange(prepared_, true))
        return;
    methods_->Prepare();
    dataSource_->ChooseNewData();
    GoTo(FirstPage(values_.mode));
}

// Reached by the Cancel button and by Qt itself for Escape or closing the window. Key generation
// is stopped first, so that it does not go on for a wizard that has been given up.
void TfmSelectCertWizard::reject() {
    generation_->Cancel();
    // A fetch that is still under way reports to nobody now: its wait cursor goes with the wizard.
    fetch_->EndFetchCursor();
    // A self-signed certificate may already have been made when the operator cancels; dropping it
    // keeps it from being taken for a result.
    if (values_.selectedMethod == scmCreateSelfSigned)
        values_.cert.reset();
    QDialog::reject();
}

// Shows a page and brings caption and buttons in line with it. The current page is set first,
// because handlers such as the text page's ask for it while things change.
void TfmSelectCertWizard::GoTo(WizardPage page) {
    page_ = page;
    CertWizardPage& shown = *pages_.at(page);
    stack_->setCurrentWidget(&shown);
    showKeyUsages_->setVisible(page == tshCommonNameIssuer);
    const PageCaption caption = CaptionOf(page, values_, fetchedChain_.size() > 1);
    title_->setText(Q(caption.title));
    description_->setText(Q(caption.description));
    // Depends on the method as well as the page, since the same page can be the last step for one
    // method and a middle one for another.
    next_->setText(Q(FinishesOn(page, values_) ? Tr("Finish") : Tr("Next")));
    if (page == tshSelectMethod)
        dataSource_->ChooseNewData();
    if (page == tshSelectFields)
        altNames_->Prepare();
    // Enter may itself trigger signals that switch the buttons, as the store page does when it
    // clears its list. Its return value is applied afterwards and therefore decides.
    const PageButtons buttons = shown.Enter();
    next_->setEnabled(buttons.next);
    back_->setEnabled(buttons.back);
}

// Pages pass their own name, not the target: AfterPage works out what follows. No following page
// means that the wizard is finished.
void TfmSelectCertWizard::GoOn(WizardPage page) {
    if (const std::optional<WizardPage> next = AfterPage(page, values_))
        GoTo(*next);
    else
        done(QDialog::Accepted);
}

void TfmSelectCertWizard::EnableNext(bool enabled) {
    next_->setEnabled(enabled);
}

void TfmSelectCertWizard::EnableBack(bool enabled) {
    back_->setEnabled(enabled);
}

// Pages call this directly too, for example on a double click in the store's list, so the button's
// state is checked here and not left to the button.
void TfmSelectCertWizard::Next() {
    if (next_->isEnabled())
        pages_.at(page_)->Next();
}

void TfmSelectCertWizard::Back() {
    if (!back_->isEnabled())
        return;
    // The flow rules may ask for the usage boxes to be filled again, so that ticks made for one
    // certificate do not carry over to another. Without a target the page stays.
    const BackStep step = StepBack(page_, values_);
    if (step.usagesAfresh)
        usages_->Afresh();
    if (step.target)
        GoTo(*step.target);
}

// Stores the method before any move, because GoTo and the pages' Enter read it.
void TfmSelectCertWizard::ChooseMethod(TSelectCertMethod method) {
    values_.selectedMethod = method;
    next_->setDefault(true);
    switch (method) {
    case scmFile:
        values_.replace = true;
        // The file is picked and read while the method page is still showing. Cancelling, or a
        // file that gives no certificate, leaves the operator there to choose again.
        if (const std::optional<Path> file = chooseFile(FileFilter(values_.mode)); file && LoadCertificateFile(*file))
            GoTo(tshCertPreview);
        break;
    case scmWinStore:
        values_.replace = true;
        GoTo(tshSelectFromStore);
        break;
    case scmOwnStore: GoTo(tshSelectFromStore); break;
    case scmCreateSelfSigned:
    case scmCertificateReq: GoTo(tshNewDataOrFromExistingCert); break;
    case scmCommonNameIssuer: GoTo(tshCommonNameIssuer); break;
    case scmDirectConnection: GoTo(tshGetDirect); break;
    case scmText:
        // Filled in before the move, so that the page's Enter finds the text and enables Next if
        // there is some.
        text_->Text().setPlainText(QApplication::clipboard()->text());
        GoTo(tshCreateFromText);
        break;
    // Not a choice of the method page: the store page sets it when a request is picked there.
    case scmOwnStoreCertReq: break;
    }
}

bool TfmSelectCertWizard::LoadCertificateFile(const Path& file) {
    // Cleared first, so that no earlier certificate remains if the read throws.
    values_.cert.reset();
    values_.cert = ReadCertificateFile(file, values_.mode);
    return values_.cert.has_value();
}

// Prefills the pages that follow from the chosen source. The fields are emptied first, so without
// a source nothing of an earlier one is left, and the key page is then reset with no data.
void TfmSelectCertWizard::TakeOverSource() {
    SetFields({});
    std::optional<SourceData> data;
    if (const std::optional<Certificate> source = dataSource_->Source()) {
        if (dataSource_->Took(*source))
            usages_->Afresh();
        // The data taken depends on whether a request or a certificate is to be made.
        data = DataOf(*source, values_.ForRequest());
        SetFields(data->fields);
    } else if (dataSource_->NewData().isChecked()) {
        usages_->Afresh();
    }
    key_->Reset(data);
}

// Drops both earlier results, so that after a second run only the new one can be there.
// GenerationDone receives the key when it is finished.
void TfmSelectCertWizard::Generate(int bits) {
    values_.cert.reset();
    values_.certReq.reset();
    generation_->Start(bits, keyGenerationLimit);
    GoTo(tshGenerateCert);
}

// Builds the request or the self-signed certificate from the fields as the pages hold them now.
// Taking the key's result is part of the try block, so a failure there is handled like one while
// building.
void TfmSelectCertWizard::GenerationDone(std::unique_ptr<KeyGeneration> generation) {
    try {
        const PrivateKey key = generation->Result();
        if (values_.ForRequest())
            values_.certReq = MakeRequest(RequestSpecFrom(Fields()), key);
        else
            values_.cert = MakeSelfSigned(
                SelfSignedSpecFrom(Fields(), altNames_->ValidFromDate(), altNames_->ValidToDate(), key_->Digest()),
                key);
        GoOn(tshGenerateCert);
    } catch (const std::exception& error) {
        // Nothing is made of a failed key: back to the key length, where the operator may try again.
        values_.certReq.reset();
        values_.cert.reset();
        MyWin().ShowError(
            (values_.ForRequest() ? Tr("Error generating certificate request") : Tr("Error generating certificate")) +
            Format(": %s", error.what()));
        GoTo(tshSelectAlgorithm);
    }
}

void TfmSelectCertWizard::PollGeneration() {
    generation_->Poll();
}

void TfmSelectCertWizard::FetchResult(bool isError, const CertificateList& chain, TErrorType type, int code) {
    fetch_->FetchResult(isError, chain, type, code);
}

void TfmSelectCertWizard::EndFetchCursor() {
    fetch_->EndFetchCursor();
}

// The two pages each fill in their own part of the same object.
CertFields TfmSelectCertWizard::Fields() const {
    CertFields fields;
    subject_->Read(fields);
    altNames_->Read(fields);
    return fields;
}

// Empty fields clear both pages. Through the subject page's Show this also loads its country list
// on the first call.
void TfmSelectCertWizard::SetFields(const CertFields& fields) {
    subject_->Show(fields);
    altNames_->Show(fields);
}

} // namespace qx5
