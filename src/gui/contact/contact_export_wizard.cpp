/*
 * Lets the operator choose how to export the own contact data and keeps the answers for the
 * caller, who reads them through the getters once the dialog is accepted. On the first page, plain
 * text accepts at once, while PDX leads to a second page for password, own IDs and connection
 * types. Changes to the password or the connection types run through UpdateFinish, which enables
 * the Next button, now labelled "Finish", only for complete input. Finish then asks chooseFile for
 * the target, so a PDX export is accepted only with a file name.
 */
#include "gui/contact/contact_export_wizard.h"

#include "common/settings/oftp_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/wizard_buttons.h"
#include "gui/widgets/wizard_caption.h"
#include "platform/file_names.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace qx5 {

std::string ProposedPDXFileName(const TMandant& sfid) {
    std::string company, station;
    if (sfid.stationInfo) {
        company = Trim(sfid.stationInfo->companyName);
        station = Trim(sfid.stationInfo->stationName);
    }
    // The underscore appears only between two names: "Alpha" and "North" give "Alpha_North", while
    // "North" alone stays as it is. With neither, the trimmed Odette ID fills the gap.
    std::string name = company.empty() ? station : station.empty() ? company : company + "_" + station;
    if (name.empty())
        name = Trim(ToUtf8(sfid.sxID));
    // Station data come from setup documents too, so the name is made safe like any name from outside.
    return MakeValidFileName("OFTP_PDX_" + name + ".xml");
}

ContactExportWizard::ContactExportWizard(QWidget* owner)
    : QDialog(owner), caption_(new WizardCaption(Ico::partners)), pages_(new QStackedWidget),
      plainText_(new QPushButton(Q(Tr("Show/save contact data as plain text")))),
      pdxFile_(new QPushButton(Q(Tr("Save OFTP contact data as PDX file")))), password_(new QLineEdit),
      ssid_(new QComboBox), sfid_(new QComboBox), tls_(new QCheckBox(Q(Tr("OFTP2")))),
      tcp_(new QCheckBox(Q(Tr("OFTP/TCP")))), back_(new QPushButton(Q(Tr("Back")))),
      next_(new QPushButton(Q(Tr("Next")))) {
    setWindowTitle(Q(Tr("Export contact data")));

    auto* method = new QWidget;
    auto* methodLayout = new QVBoxLayout(method);
    methodLayout->addWidget(pdxFile_);
    methodLayout->addWidget(plainText_);
    methodLayout->addStretch();
    pages_->addWidget(method);

    auto* pdx = new QWidget;
    auto* form = new QFormLayout(pdx);
    password_->setEchoMode(QLineEdit::Password);
    password_->setMaxLength(8);
    // The pattern also matches an empty text, so the minimum of one character is left to
    // ContactExportComplete. Small letters may be typed; GetPassword raises them.
    password_->setValidator(new QRegularExpressionValidator(QRegularExpression("[A-Za-z0-9 /\\-.&()_]*"), password_));
    form->addRow(Q(Tr("Own password:")), password_);
    form->addRow(QString(), new QLabel(Q(Tr("The password must contain at least 1 character!"))));
    form->addRow(Q(Tr("Own SSID:")), ssid_);
    form->addRow(Q(Tr("Own SFID:")), sfid_);
    auto* types = new QHBoxLayout;
    types->addWidget(tls_);
    types->addWidget(tcp_);
    types->addStretch();
    form->addRow(Q(Tr("Connection type:")), types);
    form->addRow(QString(), new QLabel(Q(Tr("At least either OFTP2 or OFTP/TCP or both must be selected!"))));
    pages_->addWidget(pdx);

    auto* cancel = new QPushButton(Q(Tr("Cancel")));
    LayOutWizard(*this, *caption_, *pages_, *back_, *next_, *cancel);
    resize(560, 340);

    // Filled in before the signals are connected, so no handler runs yet; ShowMethodPage at the
    // end puts the buttons into their first state.
    password_->setText(Q(Settings().Get(kPDXDefaultPassword)));
    tcp_->setChecked(true);
    tls_->setChecked(true);
    // The index of the own ID travels as item data, because its position in the list need not be
    // the same number.
    for (const TMandant& id : MandantManager().GetItems()) {
        const std::string text = Trim(ToUtf8(id.sxID)) + (id.manIdx == 0 ? " (" + Tr("Default") + ")" : std::string());
        ssid_->addItem(Q(text), id.manIdx);
        sfid_->addItem(Q(text), id.manIdx);
    }
    chooseFile = [](QWidget* parent, const std::string& proposed) -> std::optional<Path> {
        // Not the program's working folder, which for the service is the root folder.
        QFileDialog dialog(parent, Q(Tr("Save PDX file")), QDir::homePath(), Q(Tr("XML file")) + " (*.xml)");
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix("xml");
        dialog.selectFile(Q(proposed));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return Path(dialog.selectedFiles().front().toStdString());
    };

    connect(plainText_, &QPushButton::clicked, this, [this] {
        mode_ = ContactExportMode::scdPlainText;
        accept();
    });
    connect(pdxFile_, &QPushButton::clicked, this, [this] {
        mode_ = ContactExportMode::scdOFTP2XML;
        ShowPDXPage();
    });
    connect(back_, &QPushButton::clicked, this, [this] { ShowMethodPage(); });
    // The button serves both pages, but only the second one may finish.
    connect(next_, &QPushButton::clicked, this, [this] {
        if (pages_->currentIndex() == 1)
            Finish();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(password_, &QLineEdit::textChanged, this, [this] { UpdateFinish(); });
    connect(tcp_, &QCheckBox::toggled, this, [this] { UpdateFinish(); });
    connect(tls_, &QCheckBox::toggled, this, [this] { UpdateFinish(); });
    ShowMethodPage();
}

// Next stays disabled here because the two method buttons lead on themselves. Input on the second
// page is kept when Back returns to this one.
void ContactExportWizard::ShowMethodPage() {
    caption_->Describe(Tr("Export contact data"), Tr("Contact data can be exported as plain text or as PDX file "
                                                     "for OFTP partners. Select the method you want to use."));
    pages_->setCurrentIndex(0);
    next_->setText(Q(Tr("Next")));
    next_->setEnabled(false);
    back_->setEnabled(false);
}

void ContactExportWizard::ShowPDXPage() {
    caption_->Describe(Tr("Save OFTP contact data as PDX file"),
                       Tr("Adjust your own password, SSID, SFID where needed and choose the connection type(s) to "
                          "be used in the PDX (Partner Data eXchange) file."));
    // The page must change before UpdateFinish runs, which does nothing while the first page is
    // current; Next would otherwise stay disabled.
    pages_->setCurrentIndex(1);
    back_->setEnabled(true);
    next_->setText(Q(Tr("Finish")));
    UpdateFinish();
}

void ContactExportWizard::UpdateFinish() {
    if (pages_->currentIndex() == 1)
        next_->setEnabled(ContactExportComplete(GetPassword(), GetTCP(), GetTLS()));
}

void ContactExportWizard::Finish() {
    mode_ = ContactExportMode::scdOFTP2XML;
    const auto chosen = chooseFile(this, ProposedPDXFileName(MandantManager().GetMandant(GetSFIDIdx())));
    // Cancelling the save dialog ends the whole wizard as rejected instead of returning to the
    // page.
    if (!chosen)
        return reject();
    fileName_ = *chosen;
    accept();
}

// Typed " ab1 " becomes "AB1". Blanks alone become an empty text, which keeps "Finish" disabled.
std::string ContactExportWizard::GetPassword() const {
    return Trim(password_->text().toUpper().toStdString());
}

// Without any entry the answer is 0, the index that the list labels as default.
int ContactExportWizard::GetSSIDIdx() const {
    return ssid_->currentIndex() < 0 ? 0 : ssid_->currentData().toInt();
}

int ContactExportWizard::GetSFIDIdx() const {
    return sfid_->currentIndex() < 0 ? 0 : sfid_->currentData().toInt();
}

bool ContactExportWizard::GetTCP() const {
    return tcp_->isChecked();
}

bool ContactExportWizard::GetTLS() const {
    return tls_->isChecked();
}

} // namespace qx5
