/*
 * Offers two folder boxes with directory completion and proposes a pair of folders from the
 * partner's name. The wizard calls Enter when the page is shown, Take whenever it gathers the
 * input, and Box to find the field to focus after a refused step.
 */
#include "gui/partner_wizard/partner_folder_page.h"

#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCompleter>
#include <QDir>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

namespace qx5 {

PartnerFolderPage::PartnerFolderPage(PartnerWizardHost& host)
    : NewPartnerPage(host), incoming_(new QLineEdit), outgoing_(new QLineEdit) {
    auto* layout = new QFormLayout(this);
    layout->addRow(AddSummary());
    for (QLineEdit* box : {incoming_, outgoing_}) {
        auto* completer = new QCompleter(box);
        // The model belongs to the completer and the completer to the box, so both go when the box
        // goes.
        auto* folders = new QFileSystemModel(completer);
        folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
        folders->setRootPath(QString());
        completer->setModel(folders);
        box->setCompleter(completer);
    }
    layout->addRow(Q(Tr("Incoming directory:")), FolderRow(*this, *incoming_, Tr("Select incoming directory"), [] {}));
    layout->addRow(Q(Tr("Outgoing directory:")), FolderRow(*this, *outgoing_, Tr("Select outgoing directory"), [] {}));
}

void PartnerFolderPage::Enter() {
    // Text in either box blocks the proposal for both, so folders proposed earlier stay when the
    // name is changed afterwards.
    if (incoming_->text().isEmpty() && outgoing_->text().isEmpty()) {
        const WizardFolders folders = DefaultWizardFolders(Trim(Host().Typed().name));
        incoming_->setText(Q(folders.in));
        outgoing_->setText(Q(folders.out));
    }
}

void PartnerFolderPage::Take(NewPartnerResult& typed) const {
    typed.inDir = incoming_->text().toStdString();
    typed.outDir = outgoing_->text().toStdString();
}

QWidget* PartnerFolderPage::Box(PartnerWizardBox box) {
    switch (box) {
    case PartnerWizardBox::incoming: return incoming_;
    case PartnerWizardBox::outgoing: return outgoing_;
    default: return nullptr;
    }
}

} // namespace qx5
