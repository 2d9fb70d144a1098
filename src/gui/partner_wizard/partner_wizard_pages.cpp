// The pages of the new-partner wizard that take the station, certificates, name, address, Odette codes, passwords
// and folders.
#include "gui/certificates/cert_preview.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_widgets/odette_codes.h"
#include "gui/partner_wizard/partner_wizard.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Lower-case letters are listed so that typing them is not refused; PasswordBox turns them into
// capitals. The text goes through escape() before it enters a character class, so the "-" stands
// for itself and makes no range.
constexpr auto kPasswordChars = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 /-.&()_";

QLineEdit* PasswordBox() {
    auto* box = new QLineEdit;
    box->setEchoMode(QLineEdit::Password);
    box->setMaxLength(8);
    box->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QString("[%1]*").arg(QRegularExpression::escape(kPasswordChars))), box));
    // Only what the operator types: a password from a setup document or the settings is used as it stands, since
    // the session compares passwords exactly.
    QObject::connect(box, &QLineEdit::textEdited, box, [box](const QString& text) {
        // Leaving early matters because setText() drops the selection and the undo history, which
        // typing capitals or digits should not cost.
        if (text == text.toUpper())
            return;
        // setText() moves the cursor to the end, so an insertion in the middle needs its position
        // put back. It emits textChanged but not textEdited, so this handler does not call itself.
        const int cursor = box->cursorPosition();
        box->setText(text.toUpper());
        box->setCursorPosition(cursor);
    });
    return box;
}

} // namespace

// The box for all stations and the single check marks both end in StationsChosen(), which runs
// once for each action of the operator.
QWidget* TfmNewAddressWizard::BuildStationPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    chbImportFullPDX_ = new QCheckBox(Q(Tr("Import all")));
    elvStations_ = new QTreeWidget;
    elvStations_->setHeaderHidden(true);
    elvStations_->setRootIsDecorated(false);
    // Long validator texts scroll rather than being cut.
    elvStations_->setTextElideMode(Qt::ElideNone);
    elvStations_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A stretched last section would be fitted to the view; without it the column keeps the width
    // of its longest text and the list can scroll sideways.
    elvStations_->header()->setStretchLastSection(false);
    layout->addWidget(elvStations_, 1);
    layout->addWidget(chbImportFullPDX_);
    // clicked comes only from the operator, so setting this box from code does not tick or clear
    // the list.
    connect(chbImportFullPDX_, &QCheckBox::clicked, this, [this](bool on) {
        // Each setCheckState() that changes an item emits itemChanged. The flag holds those
        // signals back, so ten ticked stations lead to one StationsChosen() call after the loop,
        // not ten on half-set lists.
        filling_ = true;
        // Rows without a check box, told by their flags, are passed over; setting a state on them
        // would give them a box.
        for (QTreeWidgetItemIterator it(elvStations_); *it; ++it)
            if ((*it)->flags() & Qt::ItemIsUserCheckable)
                (*it)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        filling_ = false;
        StationsChosen();
    });
    // itemChanged reports changes made by code as well as by the operator, so code that fills or
    // ticks the list has to set filling_ first.
    connect(elvStations_, &QTreeWidget::itemChanged, this, [this] {
        if (!filling_)
            StationsChosen();
    });
    return page;
}

QWidget* TfmNewAddressWizard::BuildCertificatePage() {
    certPreview_ = new TfrCertificatePreview;
    certPreview_->EnableListOfCertificates(true);
    return certPreview_;
}

// The label has no parent until the caller puts it into a layout. A page has one entry in
// summaries_, so a second call for the same page would replace the first label there.
QLabel* TfmNewAddressWizard::AddSummary(Page page) {
    auto* label = new QLabel;
    label->setTextFormat(Qt::RichText);
    summaries_[page] = label;
    return label;
}

QWidget* TfmNewAddressWizard::BuildNamePage() {
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    // The caption is created here rather than by addRow(), which keeps a pointer through which its
    // text can be changed later.
    nameCaption_ = new QLabel(Q(Tr("Name:")));
    edtBeschreib_ = new QLineEdit;
    layout->addRow(nameCaption_, edtBeschreib_);
    return page;
}

QWidget* TfmNewAddressWizard::BuildNumberPage() {
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    layout->addRow(AddSummary(Page::isdn));
    edtNumber_ = new QLineEdit;
    // The pattern also matches an empty box, so an absent number has to be caught elsewhere.
    // Validators limit typing only; setText() can still put in other characters.
    edtNumber_->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edtNumber_));
    layout->addRow(Q(Tr("ISDN number:")), edtNumber_);
    return page;
}

QWidget* TfmNewAddressWizard::BuildHostPage() {
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    layout->addRow(AddSummary(Page::tcp));
    edtHost_ = new QLineEdit;
    layout->addRow(Q(Tr("Host / IP address:")), edtHost_);
    chbPassivePartner_ = new QCheckBox(Q(Tr("No active connections allowed")));
    layout->addRow(chbPassivePartner_);
    // toggled also fires when code sets the box, so the host box follows defaults as well as
    // clicks. Disabling it leaves its text in place.
    connect(chbPassivePartner_, &QCheckBox::toggled, edtHost_, [this](bool on) { edtHost_->setEnabled(!on); });
    return page;
}

QWidget* TfmNewAddressWizard::BuildOdettePage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(AddSummary(Page::odetteCodes));
    frOdetteCodes1_ = new TfrOdetteCodes;
    layout->addWidget(frOdetteCodes1_);
    layout->addStretch();
    return page;
}

QWidget* TfmNewAddressWizard::BuildPasswordPage() {
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    layout->addRow(AddSummary(Page::passwords));
    edtPwSend_ = PasswordBox();
    edtPwReceive_ = PasswordBox();
    layout->addRow(Q(Tr("Own password:")), edtPwSend_);
    layout->addRow(Q(Tr("Partner password:")), edtPwReceive_);
    return page;
}

QWidget* TfmNewAddressWizard::BuildDirectoryPage() {
    auto* page = new QWidget;
    auto* layout = new QFormLayout(page);
    layout->addRow(AddSummary(Page::directories));
    edtIncomingDir_ = new QLineEdit;
    edtOutgoingDir_ = new QLineEdit;
    for (QLineEdit* box : {edtIncomingDir_, edtOutgoingDir_}) {
        // Each box owns its completer and the completer owns its model, so all three go together
        // with the page.
        auto* completer = new QCompleter(box);
        auto* folders = new QFileSystemModel(completer);
        folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        folders->setRootPath(QString());
        completer->setModel(folders);
        box->setCompleter(completer);
    }
    layout->addRow(Q(Tr("Incoming directory:")),
                   FolderRow(*this, *edtIncomingDir_, Tr("Select incoming directory"), [] {}));
    layout->addRow(Q(Tr("Outgoing directory:")),
                   FolderRow(*this, *edtOutgoingDir_, Tr("Select outgoing directory"), [] {}));
    return page;
}

} // namespace qx5
