/*
 * Shows an automation rule as a form and writes the form back into a rule. Load fills the widgets,
 * accept closes the dialog only if ValidateInput agrees, and the caller then calls Store. Two
 * check boxes govern others: the filter box enables the filter list, and the override box enables
 * printing and sending. Load, Store and UpdateControls all depend on these two relations.
 */
#include "gui/edi_settings/auto_import_dialog.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "edi/convert/prefilter.h"
#include "foundation/text.h"
#include "gui/jobs/autosend_rule_wizard.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/ok_cancel_buttons.h"
#include "gui/widgets/qt_text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cerrno>
#include <cstring>

namespace qx5 {

TfmEditAutoImport::TfmEditAutoImport(QWidget* parent) : QDialog(parent) {
    setWindowTitle(Q(Tr("Edit auto import rule")));
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    auto* settings = new QGroupBox(Q(Tr("Settings")), this);
    auto* form = new QFormLayout(settings);
    cbxEbcdic_ = new QCheckBox(Q(Tr("Convert data from EBCDIC to ASCII")), settings);
    cbxFilter_ = new QCheckBox(Q(Tr("Apply filter")), settings);
    lblPrefilter_ = new QLabel(Q(Tr("Filter:")), settings);
    cbxPrefilter_ = new QComboBox(settings);
    // Entry 0 stands for no filter. Load falls back to it and Store treats an index above 0 as a
    // real filter, so it has to stay first.
    cbxPrefilter_->addItem(Q(TFilterCollection::NoFilterCaption()));
    const TFilterCollection filters;
    for (const std::string& name : filters.FilterList())
        cbxPrefilter_->addItem(Q(name));
    form->addRow(cbxEbcdic_);
    form->addRow(cbxFilter_);
    form->addRow(lblPrefilter_, cbxPrefilter_);
    edtFilePattern_ = new QLineEdit(settings);
    form->addRow(Q(Tr("Path and file mask")), edtFilePattern_);
    auto* partnerRow = new QHBoxLayout;
    edtPartner_ = new QLineEdit(settings);
    // The name can't be typed, because Store has to translate it back into a key code. It comes
    // from Load or from the partner selection.
    edtPartner_->setReadOnly(true);
    auto* choose = new QToolButton(settings);
    choose->setText("...");
    partnerRow->addWidget(edtPartner_);
    partnerRow->addWidget(choose);
    form->addRow(Q(Tr("Partner")), partnerRow);
    layout->addWidget(settings);

    auto* processing = new QGroupBox(Q(Tr("Processing")), this);
    auto* column = new QVBoxLayout(processing);
    chbDeactivate_ = new QCheckBox(Q(Tr("Override default EDI processing")), processing);
    chbPrint_ = new QCheckBox(Q(Tr("Print message")), processing);
    chbSend_ = new QCheckBox(Q(Tr("Send message")), processing);
    for (QCheckBox* box : {chbDeactivate_, chbPrint_, chbSend_})
        column->addWidget(box);
    layout->addWidget(processing);

    AddOkCancel(*this, *layout);

    connect(cbxFilter_, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // Switching the override off also clears its two dependants, so the form does not show ticks
    // that Store would leave out.
    connect(chbDeactivate_, &QCheckBox::toggled, this, [this](bool on) {
        if (!on) {
            chbPrint_->setChecked(false);
            chbSend_->setChecked(false);
        }
        UpdateControls();
    });
    connect(choose, &QToolButton::clicked, this, &TfmEditAutoImport::ChoosePartner);
    // The toggled signals fire only on a change, so the initial enabled states have to be set once
    // by hand.
    UpdateControls();
}

void TfmEditAutoImport::Load(const TAutoRule& rule) {
    edtFilePattern_->setText(Q(JoinSearchPattern({rule.sourceDir, rule.sourceMask})));
    edtPartner_->setText(rule.targetKeyCode.empty() ? QString() : Q(Partners().KeyCodeToName(rule.targetKeyCode)));
    cbxEbcdic_->setChecked(rule.sourceCharset == TCharacterSet::csEBCDIC);
    // findText gives -1 for a name that is not in the list, and the max below turns that into 0,
    // the entry for no filter.
    const int filter = rule.sourceFilter.empty() ? -1 : cbxPrefilter_->findText(Q(rule.sourceFilter));
    cbxPrefilter_->setCurrentIndex(std::max(filter, 0));
    cbxFilter_->setChecked(!rule.sourceFilter.empty());
    // The override goes first: if the box was ticked and is now cleared, its handler unticks
    // printing and sending, which would wipe values set earlier.
    chbDeactivate_->setChecked(rule.procOptions.Contains(TProcessingOption::poOverrideDefaultEDI));
    chbPrint_->setChecked(rule.procOptions.Contains(TProcessingOption::poPrintEDI));
    chbSend_->setChecked(rule.procOptions.Contains(TProcessingOption::poSendEDI));
    UpdateControls();
}

// Fills in only what the form shows. The source and target types are not touched, so a new rule
// needs them set by the caller.
void TfmEditAutoImport::Store(TAutoRule& rule) const {
    const AutosendSearch search = SplitSearchPattern(Trim(edtFilePattern_->text().toStdString()));
    rule.sourceDir = search.directory;
    rule.sourceMask = search.mask;
    rule.targetKeyCode = Partners().NameToKeyCode(Trim(edtPartner_->text().toStdString()));
    rule.sourceCharset = cbxEbcdic_->isChecked() ? TCharacterSet::csEBCDIC : TCharacterSet::csASCII;
    // A filter is stored only if the box is ticked and a real entry is chosen; either one alone
    // gives an empty name.
    rule.sourceFilter = cbxFilter_->isChecked() && cbxPrefilter_->currentIndex() > 0
                            ? cbxPrefilter_->currentText().toStdString()
                            : std::string();
    // The options are built up from nothing, so whatever the rule held before is dropped. Printing
    // and sending count only under the override.
    rule.procOptions = {};
    if (chbDeactivate_->isChecked()) {
        rule.procOptions.Insert(TProcessingOption::poOverrideDefaultEDI);
        if (chbSend_->isChecked())
            rule.procOptions.Insert(TProcessingOption::poSendEDI);
        if (chbPrint_->isChecked())
            rule.procOptions.Insert(TProcessingOption::poPrintEDI);
    }
}

// Checks the pattern, then the partner, then the folder, and stops at the first failure. The focus
// moves to the field concerned, so one message is shown at a time.
bool TfmEditAutoImport::ValidateInput() {
    const std::string pattern = Trim(edtFilePattern_->text().toStdString());
    if (pattern.empty()) {
        MyWin().ShowError(Tr("You must enter a fully qualified path and a file mask."));
        edtFilePattern_->setFocus();
        return false;
    }
    if (Trim(edtPartner_->text().toStdString()).empty()) {
        MyWin().ShowError(Tr("You must select a partner"));
        edtPartner_->setFocus();
        return false;
    }
    // An empty folder stays empty: it is never taken as the root.
    const std::string folder = SplitSearchPattern(pattern).directory;
    // Cleared first so that a code left by some earlier call is not shown as the reason. For an
    // empty folder the permission check is skipped, the code stays 0 and no system text is added.
    errno = 0;
    if (folder.empty() || !HasWritePermission(DirMan().Decode(folder))) {
        // Saved at once, because building and showing the message may change errno.
        const int error = errno;
        MyWin().ShowError(Tr("Write access for source directory required:") + "\n" + folder,
                          error != 0 ? std::strerror(error) : std::string());
        edtFilePattern_->setFocus();
        return false;
    }
    return true;
}

// Without the call to the base class the dialog stays open with the input intact.
void TfmEditAutoImport::accept() {
    if (ValidateInput())
        QDialog::accept();
}

void TfmEditAutoImport::UpdateControls() {
    lblPrefilter_->setEnabled(cbxFilter_->isChecked());
    cbxPrefilter_->setEnabled(cbxFilter_->isChecked());
    chbPrint_->setEnabled(chbDeactivate_->isChecked());
    chbSend_->setEnabled(chbDeactivate_->isChecked());
}

void TfmEditAutoImport::ChoosePartner() {
    // Cancelling gives no name, and the partner chosen before stays in the field.
    if (const std::optional<std::string> name = TDlgSelectPartner::ExecuteName(
            Tr("Select import partner"), Tr("Found files will be treated as if received from the selected partner"),
            {TPartnerFeature::pfEDI}))
        edtPartner_->setText(Q(*name));
}

} // namespace qx5
