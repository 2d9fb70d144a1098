// The pages of the certificate wizard that find an existing certificate: the choice of method, the certificates
// already stored, a file or a pasted text, and the certificate a server presents.

#include "common/dialogs/my_windows.h"
#include "common/errors/network_errors.h"
#include "common/errors/security_errors.h"
#include "foundation/dates.h"
#include "gui/certificates/cert_wizard.h"
#include "gui/widgets/hint_label.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "oftp/line/ftp_certificate_fetch.h"
#include "oftp/line/tls_certificate_fetch.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/pki/certificate_files.h"
#include "security/certdb/cert_db.h"
#include "security/validation/cert_texts.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {

namespace {

using enum TSelectCertMethod;
using enum WizardPage;

// Roles that tie a row to its data. kReferenceRole and kRequestRole sit in column 0 and hold a
// position in the list the row was built from; kDateRole sits in columns 1 and 2 and holds the
// date as a number. A row with neither position, such as a group heading or a subject line, cannot
// be picked.
constexpr int kReferenceRole = Qt::UserRole + 1;
constexpr int kRequestRole = Qt::UserRole + 2;
constexpr int kDateRole = Qt::UserRole + 3;

/// A list row that sorts its date columns as dates.
class CertRow final : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // The shown text would sort wrongly by date: "02/01/2024" comes before "12/31/2023" as text.
    // Columns above 0 therefore compare the numbers under kDateRole; a row without one, such as a
    // request, counts as 0. An item outside a tree compares by name.
    bool operator<(const QTreeWidgetItem& other) const override {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        if (column > 0)
            return data(column, kDateRole).toDouble() < other.data(column, kDateRole).toDouble();
        return text(0).compare(other.text(0), Qt::CaseInsensitive) < 0;
    }
};

std::string ListDate(DateTime time) {
    return DateTimeToStrFmt(Tr("MM/DD/YYYY"), time);
}

// The caption is kept untranslated because the table is constexpr; BuildMethodPage passes it
// through Tr when it makes the button.
struct MethodButton {
    TSelectCertMethod method;
    const char* caption;
};

// The order here is the order of the buttons and also the order in which EnterMethodPage looks for
// the default one. scmOwnStoreCertReq has no row, since StoreListNext sets it when a request is
// picked.
constexpr MethodButton kMethodButtons[] = {
    {scmCommonNameIssuer, TrNoop("Enter certificate identification data")},
    {scmOwnStore, TrNoop("Select previously imported certificate")},
    {scmFile, TrNoop("Load certificate from file")},
    {scmWinStore, TrNoop("Select certificate from windows store")},
    {scmCreateSelfSigned, TrNoop("Create self signed certificate")},
    {scmCertificateReq, TrNoop("Create certificate signing request")},
    {scmDirectConnection, TrNoop("Try getting certificate by direct connection")},
    {scmText, TrNoop("Create certificate from text")},
};

// Both arrive on the fetcher's thread; the result is handed to the main loop, where it is read only while the
// direct-connection page is still shown. A wizard that has gone drops it.
class WizardFetchRelay final : public CertificateFetchListener {
public:
    // The wizard has to be alive whenever a fetcher calls the relay, because invokeMethod needs a
    // living context object to queue on.
    explicit WizardFetchRelay(TfmSelectCertWizard& wizard) : wizard_(wizard) {}

    void CertificateReceived(const CertificateList& chain) override {
        // The queued call runs after this function has returned, so the chain is captured by copy.
        // The wizard is bound directly rather than through the relay's this, so the call does not
        // need the relay any more once it is queued.
        QMetaObject::invokeMethod(
            &wizard_, [&wizard = wizard_, chain] { wizard.FetchResult(false, chain, TErrorType::etNoError, 0); },
            Qt::QueuedConnection);
    }

    void FetchFailed(TErrorType type, int code) override {
        // A failure carries no chain, so FetchResult gets an empty list along with the error's
        // type and code.
        QMetaObject::invokeMethod(
            &wizard_, [&wizard = wizard_, type, code] { wizard.FetchResult(true, {}, type, code); },
            Qt::QueuedConnection);
    }

private:
    TfmSelectCertWizard& wizard_;
};

} // namespace

// The method page

QWidget* TfmSelectCertWizard::BuildMethodPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    for (const MethodButton& entry : kMethodButtons) {
        auto* button = new QPushButton(Q(Tr(entry.caption)));
        button->setMinimumHeight(34);
        button->setStyleSheet("text-align: left; padding-left: 12px;");
        // The method is copied into the handler, so that one ChooseMethod serves all the buttons.
        connect(button, &QPushButton::clicked, this, [this, method = entry.method] { ChooseMethod(method); });
        // EnterMethodPage and MethodVisible find the button again through this map.
        methodButtons_[entry.method] = button;
        layout->addWidget(button);
    }
    layout->addStretch();
    return page;
}

// isVisibleTo tells whether the button would show once the wizard does; isVisible would be false
// as long as the wizard is not on screen. The method must have a button, as at() does not add a
// missing entry.
bool TfmSelectCertWizard::MethodVisible(TSelectCertMethod method) const {
    return methodButtons_.at(method)->isVisibleTo(this);
}

// The buttons are set up on the first entry only, so mode, selectMethods and gdHost must be filled
// before then; a later change of them does not reach the buttons. The part below the block runs on
// every entry and undoes what an earlier choice left behind.
void TfmSelectCertWizard::EnterMethodPage() {
    if (!methodsFilled_) {
        methodsFilled_ = true;
        // For this method the set decides the wording only; the button's visibility is not touched
        // here.
        if (selectMethods.Contains(scmOwnStore))
            methodButtons_[scmOwnStore]->setText(Q(Tr("Select previously imported certificate or request")));
        methodButtons_[scmFile]->setVisible(selectMethods.Contains(scmFile));
        // The system keeps issuers only, in its CA folder; it has no store of own or partner certificates.
        methodButtons_[scmWinStore]->setVisible(selectMethods.Contains(scmWinStore) &&
                                                mode == TSelectCertMode::smoCAOnly);
        methodButtons_[scmCommonNameIssuer]->setVisible(selectMethods.Contains(scmCommonNameIssuer));
        methodButtons_[scmCreateSelfSigned]->setVisible(selectMethods.Contains(scmCreateSelfSigned));
        // Self-signed certificates and signing requests share one entry of the set:
        // scmCreateSelfSigned shows or hides both buttons.
        methodButtons_[scmCertificateReq]->setVisible(selectMethods.Contains(scmCreateSelfSigned));
        methodButtons_[scmDirectConnection]->setVisible(mode == TSelectCertMode::smoPublicCerts);
        // Without a host there is nothing to connect to, so the button stays in view but cannot be
        // pressed.
        methodButtons_[scmDirectConnection]->setEnabled(!gdHost.empty());
        // The first visible button in table order becomes the default, leaving out the three
        // methods named below. Without scmCommonNameIssuer in selectMethods, for example, the loop
        // passes its hidden button and goes on to scmOwnStore.
        for (const MethodButton& entry : kMethodButtons) {
            if (entry.method == scmCertificateReq || entry.method == scmDirectConnection || entry.method == scmText)
                continue;
            if (methodButtons_[entry.method]->isVisibleTo(this)) {
                methodButtons_[entry.method]->setDefault(true);
                break;
            }
        }
    }
    // ChooseMethod sets replace for a file and for the Windows store and does not clear it for the
    // others, so going back to this page has to. The chain of an earlier direct connection is
    // dropped for the same reason.
    replace = false;
    fetchedChain_.clear();
    newData_->setChecked(true);
    back_->setEnabled(false);
    // The method buttons lead onward from here, so Next has no work on this page.
    next_->setEnabled(false);
    next_->setText(Q(Tr("Next")));
}

// Records the choice and shows the page that belongs to it. A file has no page of its own: it is
// chosen and read right here, and the wizard goes straight to the preview.
void TfmSelectCertWizard::ChooseMethod(TSelectCertMethod method) {
    selectedMethod = method;
    // Takes the default over from the method button, so that the Enter key means Next on the
    // following pages.
    next_->setDefault(true);
    switch (method) {
    case scmFile: {
        replace = true;
        // When a private key is required only PKCS#12 files are offered, as plain certificate and
        // PKCS#7 files carry none. Two semicolons separate the filters in Qt's notation.
        const std::string filter =
            mode == TSelectCertMode::smoRequirePrivateKey
                ? Format("%s (*.pfx *.p12)", Tr("PKCS#12 / PFX files"))
                : Format("%s (*.cer *.crt *.der *.pem);;%s (*.p7b *.p7c);;%s (*.pfx *.p12)",
                         Tr("Public certificate files"), Tr("PKCS#7 / P7B files"), Tr("PKCS#12 / PFX files"));
        // The file is read only if one was chosen. After a cancelled choice or a failed read the
        // method page simply stays; LoadCertificateFile has already shown the error.
        if (const std::optional<Path> file = chooseFile(filter); file && LoadCertificateFile(*file))
            Show(tshCertPreview);
        break;
    }
    case scmWinStore:
        replace = true;
        Show(tshSelectFromStore);
        break;
    case scmOwnStore: Show(tshSelectFromStore); break;
    // Both take the same path through the wizard; selectedMethod keeps them apart, and
    // ForRequest() asks it.
    case scmCreateSelfSigned:
    case scmCertificateReq: Show(tshNewDataOrFromExistingCert); break;
    case scmCommonNameIssuer: Show(tshCommonNameIssuer); break;
    case scmDirectConnection: Show(tshGetDirect); break;
    case scmText:
        // The text goes in before Show changes the page, so the textChanged handler, which acts
        // only on the text page, does not touch Next here.
        pemText_->setPlainText(QApplication::clipboard()->text());
        Show(tshCreateFromText);
        break;
    // No button leads here; the case only completes the switch.
    case scmOwnStoreCertReq: break;
    }
}

// Returns true only with cert set, and reports every failure to the user itself. cert is cleared
// first, so that a failed read cannot leave the certificate of an earlier attempt in place.
bool TfmSelectCertWizard::LoadCertificateFile(const Path& file) {
    cert.reset();
    try {
        std::string password;
        // A password is asked for only when a private key is required; otherwise the reader gets
        // an empty one. Cancelling the question ends the load with the general error, while an
        // empty password that was confirmed is tried.
        if (mode == TSelectCertMode::smoRequirePrivateKey) {
            const std::optional<std::string> entered =
                MyWin().InputPassword(Tr("Enter password"), Tr("Enter the password for this certificate:"));
            if (!entered) {
                MyWin().ShowError(Tr("Error loading certificate") + ".");
                return false;
            }
            password = *entered;
        }
        // Both calls stay inside the try block, so an unreadable file and unreadable contents end
        // in the same message with the reason added. A readable file without certificates has no
        // reason to add and is handled just below.
        const CertificateList certificates = ReadCertificates(ReadFile(file), password);
        if (certificates.empty()) {
            MyWin().ShowError(Tr("Error loading certificate") + ".");
            return false;
        }
        // A file with a key holds the certificate of that key; otherwise the first one is meant.
        const auto withKey = std::find_if(certificates.begin(), certificates.end(),
                                          [](const Certificate& candidate) { return candidate.Key().has_value(); });
        cert = withKey != certificates.end() ? *withKey : certificates.front();
        return true;
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error loading certificate") + Format(": %s", error.what()));
        return false;
    }
}

// The store list

QWidget* TfmSelectCertWizard::BuildStorePage() {
    auto* page = new QWidget;
    storeList_ = new QTreeWidget;
    storeList_->setHeaderLabels({Q(Tr("Common name")), Q(Tr("Valid from")), Q(Tr("Valid until"))});
    storeList_->setColumnWidth(0, 300);
    storeList_->setSortingEnabled(true);
    // The most recently issued certificates come first until the user clicks another heading.
    storeList_->sortByColumn(1, Qt::DescendingOrder);
    connect(storeList_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        // Only rows with a stored position can be taken; headings and the subject and issuer lines
        // below an entry leave Next disabled. The item is null when the list loses its current
        // row, for instance on clearing.
        next_->setEnabled(item && (item->data(0, kReferenceRole).isValid() || item->data(0, kRequestRole).isValid()));
    });
    // A double click calls Next() directly and so bypasses the disabled button, which is why the
    // same test is made again.
    connect(storeList_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (item->data(0, kReferenceRole).isValid() || item->data(0, kRequestRole).isValid())
            Next();
    });
    (new QVBoxLayout(page))->addWidget(storeList_);
    return page;
}

namespace {

// The common form in which AddEntry takes both system certificates and references from the
// database.
struct ListEntry {
    std::string caption;
    DateTime from;
    DateTime until;
    std::string subject;
    std::string issuer;
};

// Adds a row with two grey lines below it and returns the row, so that the caller can store the
// position under the role it needs. The parent item owns the new row, and the row owns its lines.
QTreeWidgetItem* AddEntry(QTreeWidgetItem* parent, const ListEntry& entry) {
    auto* item = new CertRow(parent, {Q(entry.caption), Q(ListDate(entry.from)), Q(ListDate(entry.until))});
    item->setIcon(0, Icon(Ico::certificate));
    // The same dates as in the text, as numbers for CertRow's comparison.
    item->setData(1, kDateRole, entry.from.ToSerial());
    item->setData(2, kDateRole, entry.until.ToSerial());
    for (const std::string& line : {Tr("Subject: ") + entry.subject, Tr("Issuer: ") + entry.issuer}) {
        auto* child = new QTreeWidgetItem(item, {Q(line)});
        // The view keeps the spanning, so the item must already hang in the tree when this is
        // called.
        child->setFirstColumnSpanned(true);
        child->setForeground(0, QColor(Qt::darkGray));
    }
    return item;
}

// The first rule that fits decides: a reference that is being replaced turns grey even if it is
// invalid too, and the database is not asked about it. An invalid QColor means that the row keeps
// its normal colour.
QColor ReferenceColour(const TCertReference& reference) {
    if (reference.type != TCertRefType::ctCertificate)
        return QColor(Qt::blue);
    if (reference.replaceInProgress)
        return QColor(Qt::gray);
    if (CertDB().IsInvalid(reference))
        return QColor(Qt::red);
    return {};
}

} // namespace

// Rebuilds the list from the system's certificates or from the database store that fits the mode.
// Each row remembers only its position in the list it came from; StoreListNext reads that list
// again and looks the position up, so both must choose the same source.
void TfmSelectCertWizard::FillStoreList() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    storeList_->setUpdatesEnabled(false);
    // Rows get their dates and positions after they are inserted. Sorting stays off meanwhile, so
    // that rows do not move on half-filled data, and is done once at the end.
    storeList_->setSortingEnabled(false);
    storeList_->clear();
    if (selectedMethod == scmWinStore) {
        const CertificateList system = SystemCertificates();
        for (std::size_t i = 0; i < system.size(); ++i) {
            const Certificate& certificate = system[i];
            QTreeWidgetItem* item =
                AddEntry(storeList_->invisibleRootItem(),
                         {certificate.Subject().DisplayName(), DateTime::FromSystem(certificate.NotBefore()),
                          DateTime::FromSystem(certificate.NotAfter()), RDNToString(certificate.Subject()),
                          RDNToString(certificate.Issuer())});
            item->setData(0, kReferenceRole, static_cast<qulonglong>(i));
        }
    } else {
        // StoreListNext repeats this mapping; change both together, or a stored position would
        // point into another store.
        const TCertDBStore store = mode == TSelectCertMode::smoCAOnly              ? TCertDBStore::csUserCA
                                   : mode == TSelectCertMode::smoRequirePrivateKey ? TCertDBStore::csOwn
                                                                                   : TCertDBStore::csPartner;
        const TCertRefList references = CertDB().GetCertRefsFromStore(store);
        // Outstanding requests belong to own certificates, so the other stores show none.
        const std::vector<TCertRequest> requests =
            store == TCertDBStore::csOwn ? CertDB().GetRequests() : std::vector<TCertRequest>{};
        // Without requests the certificates hang directly at the root. With at least one request
        // they move under a heading, and the requests get a second one.
        QTreeWidgetItem* certificates = storeList_->invisibleRootItem();
        QTreeWidgetItem* outstanding = nullptr;
        if (!requests.empty()) {
            certificates = new QTreeWidgetItem(storeList_, {Q(Tr("Certificates"))});
            outstanding = new QTreeWidgetItem(storeList_, {Q(Tr("Outstanding certificate requests"))});
            for (QTreeWidgetItem* group : {certificates, outstanding}) {
                group->setFirstColumnSpanned(true);
                QFont font = group->font(0);
                font.setBold(true);
                group->setFont(0, font);
            }
        }
        for (std::size_t i = 0; i < references.size(); ++i) {
            const TCertReference& reference = references[i];
            QTreeWidgetItem* item = AddEntry(certificates, {reference.GetCommonName(), reference.validFrom,
                                                            reference.validTo, reference.subject, reference.issuer});
            item->setData(0, kReferenceRole, static_cast<qulonglong>(i));
            if (const QColor colour = ReferenceColour(reference); colour.isValid())
                for (int column = 0; column < 3; ++column)
                    item->setForeground(column, colour);
        }
        for (std::size_t i = 0; i < requests.size(); ++i) {
            // A request that cannot be read still gets a row, with an empty name; StoreListNext
            // reports the error when it is picked.
            const std::optional<CertificateRequest> request = requests[i].GetCSR();
            const DistinguishedName name = request ? request->Subject() : DistinguishedName();
            auto* item = new CertRow(outstanding, {Q(name.CommonName())});
            item->setIcon(0, Icon(Ico::certificateRequest));
            item->setData(0, kRequestRole, static_cast<qulonglong>(i));
            auto* child = new QTreeWidgetItem(item, {Q(Tr("Subject: ") + RDNToString(name))});
            child->setFirstColumnSpanned(true);
        }
        if (outstanding) {
            certificates->setExpanded(true);
            outstanding->setExpanded(true);
        }
    }
    // Switching sorting on again sorts the finished rows by the column chosen last.
    storeList_->setSortingEnabled(true);
    storeList_->setUpdatesEnabled(true);
    QApplication::restoreOverrideCursor();
    // Nothing is picked in the new list yet; the handler in BuildStorePage enables Next once a
    // usable row is current.
    next_->setEnabled(false);
    next_->setText(Q(Tr("Next")));
    back_->setEnabled(true);
}

// Turns the current row back into a request or a certificate. A request leads to its summary, a
// certificate to the preview, and a row without a position does nothing.
void TfmSelectCertWizard::StoreListNext() {
    QTreeWidgetItem* item = storeList_->currentItem();
    if (!item)
        return;
    if (item->data(0, kRequestRole).isValid()) {
        const std::vector<TCertRequest> requests = CertDB().GetRequests();
        const auto index = item->data(0, kRequestRole).toULongLong();
        // The requests are read anew, so the position is checked against the present count before
        // it is used; a request without a readable CSR ends here too.
        if (index >= requests.size() || !requests[index].GetCSR()) {
            MyWin().ShowError(Tr("No certificate request found, for this referenz"));
            return;
        }
        // The caller gets both the database's entry and the parsed request. The changed method
        // makes RequestMethod() true although the user started from scmOwnStore.
        pickedRequest = requests[index];
        certReq = requests[index].GetCSR();
        selectedMethod = scmOwnStoreCertReq;
        Show(tshCertReqSummary);
        return;
    }
    if (!item->data(0, kReferenceRole).isValid())
        return;
    const auto index = item->data(0, kReferenceRole).toULongLong();
    if (selectedMethod == scmWinStore) {
        const CertificateList system = SystemCertificates();
        if (index < system.size())
            cert = system[index];
    } else {
        const TCertDBStore store = mode == TSelectCertMode::smoCAOnly              ? TCertDBStore::csUserCA
                                   : mode == TSelectCertMode::smoRequirePrivateKey ? TCertDBStore::csOwn
                                                                                   : TCertDBStore::csPartner;
        const TCertRefList references = CertDB().GetCertRefsFromStore(store);
        // The second argument is true only in the mode that requires a private key.
        if (index < references.size())
            cert = CertDB().GetCert(references[index], mode == TSelectCertMode::smoRequirePrivateKey);
        // If a request was picked from this list before, the method still says scmOwnStoreCertReq;
        // picking a certificate sets it back.
        selectedMethod = scmOwnStore;
    }
    if (cert)
        Show(tshCertPreview);
}

// PEM text

QWidget* TfmSelectCertWizard::BuildTextPage() {
    auto* page = new QWidget;
    pemText_ = new QPlainTextEdit;
    pemText_->setFont(QFont("monospace"));
    // Text can also be set while another page is shown, as ChooseMethod does with the clipboard;
    // the page test keeps that from changing the Next button of the wrong page.
    connect(pemText_, &QPlainTextEdit::textChanged, this, [this] {
        if (page_ == tshCreateFromText)
            next_->setEnabled(!pemText_->toPlainText().isEmpty());
    });
    (new QVBoxLayout(page))->addWidget(pemText_);
    return page;
}

// Takes the first certificate of the text and ignores further ones. cert is cleared beforehand, so
// a failure leaves none behind.
void TfmSelectCertWizard::TextNext() {
    cert.reset();
    try {
        const CertificateList certificates = ReadCertificates(pemText_->toPlainText().toStdString());
        // Text without a certificate is turned into an exception, so that it ends in the same
        // message as text that cannot be parsed.
        if (certificates.empty())
            throw EPkiError(LoadPEMFromTextErrorToString(1));
        cert = certificates.front();
    } catch (const std::exception& error) {
        MyWin().ShowError(Tr("Error loading certificate from PEM:") + Format(": %s", error.what()));
        // The same text would fail again, so Next stays off until an edit lets the textChanged
        // handler enable it.
        next_->setEnabled(false);
        return;
    }
    Show(tshCertPreview);
}

// Direct connection

QWidget* TfmSelectCertWizard::BuildDirectPage() {
    auto* page = new QWidget;
    directStatus_ = HintLabel({});
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(directStatus_);
    layout->addStretch();
    return page;
}

// Starts the fetch and returns at once; the outcome arrives later through the relay in
// FetchResult. Back and Next are off in the meantime.
void TfmSelectCertWizard::StartDirect() {
    back_->setEnabled(false);
    next_->setEnabled(false);
    directStatus_->setText(Q(Format(Tr("Trying to connect to \"%s\"..."), gdHost)));
    // Fetchers of an earlier attempt go before a new one is made, so at most one is held.
    fetcher_.reset();
    ftpFetcher_.reset();
    // The relay is made once and kept over further attempts, as the fetchers are given a reference
    // to it.
    if (!fetchRelay_)
        fetchRelay_ = std::make_unique<WizardFetchRelay>(*this);
    bool started = false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    fetchCursor_ = true;
    // The FTP fetcher is used only for an FTP server with explicit TLS, and port 0 becomes 21
    // there. Anything else is a direct TLS connection, where port 0 passes the host alone and port
    // 8443 gives "host:8443".
    if (isFTP && gdFlags == 1) {
        ftpFetcher_ =
            std::make_unique<TFTPGetCertificate>(gdHost, gdPort == 0 ? 21 : static_cast<int>(gdPort), *fetchRelay_);
        started = ftpFetcher_->Start();
    } else {
        fetcher_ = std::make_unique<TTLSGetCertificate>(gdPort == 0 ? gdHost : gdHost + ":" + std::to_string(gdPort),
                                                        *fetchRelay_);
        started = fetcher_->Start();
    }
    // A fetch that could not start is wound up here: the cursor is restored and Back is enabled
    // again, as FetchResult would do.
    if (!started) {
        EndFetchCursor();
        back_->setEnabled(true);
        directStatus_->setText(
            Q(Format(Tr("Error retrieving certificate using direct connection to \"%s:%d\":\r\n\r\n%s"), gdHost,
                     static_cast<int>(gdPort), Tr("Unknown error"))));
    }
}

// Qt stacks override cursors, so each one set needs exactly one restore. The exchange clears the
// flag as it reads it, which makes a second call harmless.
void TfmSelectCertWizard::EndFetchCursor() {
    if (std::exchange(fetchCursor_, false))
        QApplication::restoreOverrideCursor();
}

// Runs in the main loop, queued by the relay. The cursor is restored before the page is checked,
// because it covers the whole application and must go even if the result is no longer wanted.
void TfmSelectCertWizard::FetchResult(bool isError, const CertificateList& chain, TErrorType type, int code) {
    EndFetchCursor();
    if (page_ != tshGetDirect)
        return;
    // An empty chain counts as a failure even when no error was reported. Only TCP/IP errors are
    // worded with the port; other codes are read as TLS errors.
    if (isError || chain.empty()) {
        const std::string text = type == TErrorType::etTCPIPError ? TCPIPErrorToString(code, static_cast<int>(gdPort))
                                                                  : TLSErrorToText(code, true);
        directStatus_->setText(
            Q(Format(Tr("Error retrieving certificate using direct connection to \"%s\":\r\n\r\n%s"), gdHost, text)));
        back_->setEnabled(true);
        return;
    }
    // The whole chain is kept beside the first certificate, which is the one previewed; returning
    // to the method page clears the chain.
    fetchedChain_ = chain;
    cert = chain.front();
    Show(tshCertPreview);
}

} // namespace qx5
