/*
 * Edits one autosend rule in a two-page dialog and splits or joins the search pattern that such a
 * rule stores. AddEntry and EditEntry load a rule into the dialog, run it and copy the result out
 * only after it was accepted. NextClick drives the flow: it takes the partner from the first page,
 * then builds pattern and delay from the second and closes the dialog. rule_ carries the partner
 * between the pages, while folder, mask and delay stay in their widgets until the end.
 */
#include "gui/jobs/autosend_rule_wizard.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/wizard_buttons.h"
#include "platform/folder_listing.h"
#include "platform/format.h"

#include <QCompleter>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr std::size_t kPreviewLines = 5;
constexpr int kMaxDelay = 600;

bool IsDelimiter(char c) {
    return c == '/' || c == '\\';
}

} // namespace

AutosendSearch SplitSearchPattern(const std::string& pattern) {
    const auto last = pattern.find_last_of("/\\");
    if (last == std::string::npos)
        return {{}, pattern};
    return {pattern.substr(0, last + 1), pattern.substr(last + 1)};
}

std::string JoinSearchPattern(const AutosendSearch& parts) {
    const std::string directory = Trim(parts.directory);
    const std::string mask = Trim(parts.mask);
    // An empty folder with a delimiter after it would be the root: it stays empty.
    if (directory.empty() || mask.empty())
        return {};
    const bool delimited = IsDelimiter(directory.back());
    return directory + (delimited ? "" : "/") + mask;
}

std::string SearchPreview(const AutosendSearch& parts) {
    // The same trimmed emptiness test as in JoinSearchPattern, so a pair that cannot be saved
    // lists nothing.
    if (Trim(parts.directory).empty() || Trim(parts.mask).empty())
        return Tr("No matching files");
    const std::string preview =
        DirContentPreview(DirMan().Decode(Trim(parts.directory)), Trim(parts.mask), kPreviewLines);
    return preview.empty() ? Tr("No matching files") : preview;
}

// On cancel `rule` keeps its old content, because the wizard works on its own copy. An empty `run`
// means the modal exec().
bool AutosendRuleWizard::AddEntry(QWidget* owner, AutosendRule& rule, const Runner& run) {
    AutosendRuleWizard wizard(owner, false);
    wizard.setWindowTitle(Q(Tr("Add new rule")));
    wizard.Load({});
    if ((run ? run(wizard) : wizard.exec()) != QDialog::Accepted)
        return false;
    rule = wizard.Rule();
    return true;
}

bool AutosendRuleWizard::EditEntry(QWidget* owner, AutosendRule& rule, const Runner& run) {
    AutosendRuleWizard wizard(owner, true);
    wizard.setWindowTitle(Q(Tr("Edit rule")));
    wizard.Load(rule);
    if ((run ? run(wizard) : wizard.exec()) != QDialog::Accepted)
        return false;
    rule = wizard.Rule();
    return true;
}

AutosendRuleWizard::AutosendRuleWizard(QWidget* owner, bool editMode)
    : QDialog(owner), editMode_(editMode), title_(new QLabel), description_(new QLabel), pages_(new QStackedWidget),
      partnerSelect_(new TfrPartnerSelect), path_(new QLineEdit), mask_(new QLineEdit), preview_(new QLabel),
      delay_(new QSpinBox), partnerGroup_(new QGroupBox(Q(Tr("Partner")))), partnerName_(new QLineEdit),
      back_(new QPushButton(Q(Tr("Back")))), next_(new QPushButton(Q(Tr("Next")))) {
    QFont bold = title_->font();
    bold.setBold(true);
    title_->setFont(bold);
    description_->setWordWrap(true);
    // The order of the two addWidget calls on pages_ fixes the indexes: the partner page is 0 and
    // the search page 1, which OnSearchPage and both Show methods rely on.
    pages_->addWidget(partnerSelect_);

    auto* search = new QWidget;
    auto* searchLayout = new QVBoxLayout(search);
    auto* parameters = new QGroupBox(Q(Tr("Search parameters")));
    auto* form = new QFormLayout(parameters);
    auto* completer = new QCompleter(this);
    // The model belongs to the completer and the completer to the dialog, so both go with it.
    auto* folders = new QFileSystemModel(completer);
    folders->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    folders->setRootPath(QString());
    completer->setModel(folders);
    path_->setCompleter(completer);
    form->addRow(Q(Tr("Search directory")), FolderRow(*this, *path_, Tr("Select search directory"), [] {}));
    form->addRow(Q(Tr("File mask")), mask_);
    preview_->setTextFormat(Qt::PlainText);
    form->addRow(Q(Tr("Search preview")), preview_);
    auto* delayGroup = new QGroupBox(Q(Tr("Delay")));
    auto* delayForm = new QFormLayout(delayGroup);
    delayForm->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint); // three digits need no full row
    delay_->setRange(0, kMaxDelay);
    delayForm->addRow(Q(Tr("Delay (seconds)")), delay_);
    auto* partnerRow = new QHBoxLayout(partnerGroup_);
    partnerName_->setReadOnly(true);
    auto* choosePartner = new QPushButton(Q(Tr("...")));
    partnerRow->addWidget(partnerName_, 1);
    partnerRow->addWidget(choosePartner);
    searchLayout->addWidget(parameters);
    searchLayout->addWidget(delayGroup);
    searchLayout->addWidget(partnerGroup_);
    searchLayout->addStretch();
    pages_->addWidget(search);

    auto* cancel = new QPushButton(Q(Tr("Cancel")));
    auto* buttons = WizardButtonRow(*back_, *next_, *cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    layout->addWidget(description_);
    layout->addWidget(pages_, 1);
    layout->addLayout(buttons);
    resize(620, 460);

    partnerSelect_->onPartnerSelected = [this] { UpdateNext(); };
    // A double-click reaches NextClick without passing the Next button, so the button's enabled
    // state has no say on that path.
    partnerSelect_->onDblClickPartner = [this] { NextClick(); };
    connect(next_, &QPushButton::clicked, this, [this] { NextClick(); });
    connect(back_, &QPushButton::clicked, this, [this] { BackClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(choosePartner, &QPushButton::clicked, this, [this] { ShowPartnerPage(); });
    // Finish follows both boxes.
    for (QLineEdit* edit : {path_, mask_})
        connect(edit, &QLineEdit::textChanged, this, [this] {
            UpdatePreview();
            UpdateNext();
        });
}

// Copies the whole rule first, so fields that the operator does not touch survive, then fills the
// widgets and opens the first page of the mode. An edit starts on the search page and reaches the
// partner list through the "..." button, since Back is hidden there.
void AutosendRuleWizard::Load(const AutosendRule& rule) {
    rule_ = rule;
    const AutosendSearch parts = SplitSearchPattern(rule.pattern);
    path_->setText(Q(parts.directory));
    mask_->setText(Q(parts.mask));
    // A stored delay outside the range is pulled to its nearer end: 900 becomes 600 and -5 becomes
    // 0.
    delay_->setValue(std::clamp(rule.delay, 0, kMaxDelay));
    partnerGroup_->setVisible(editMode_);
    back_->setVisible(!editMode_);
    if (editMode_)
        ShowSearchPage();
    else
        ShowPartnerPage();
}

bool AutosendRuleWizard::OnSearchPage() const {
    return pages_->currentIndex() == 1;
}

void AutosendRuleWizard::ShowPartnerPage() {
    if (!partnerListInit_) {
        partnerSelect_->InitFrame();
        partnerListInit_ = true;
    }
    if (!rule_.partner.empty())
        partnerSelect_->SetSelected(rule_.partner);
    // The index must change before UpdateNext, which picks its test by the visible page.
    pages_->setCurrentIndex(0);
    back_->setEnabled(false);
    next_->setText(Q(Tr("Next")));
    title_->setText(Q(Tr("Select partner")));
    description_->setText(Q(Tr("Select the partner to whom found files will be sent.")));
    UpdateNext();
    if (next_->isEnabled())
        next_->setFocus();
}

void AutosendRuleWizard::ShowSearchPage() {
    pages_->setCurrentIndex(1);
    if (editMode_) {
        next_->setText(Q(Tr("OK")));
        title_->setText(Q(Tr("Edit autosend rule")));
        description_->setText(Q(Tr("Edit paramters for the selected autosend rule.")));
    } else {
        back_->setEnabled(true);
        next_->setText(Q(Tr("Finish")));
        title_->setText(Q(Tr("Search parameters and delay")));
        description_->setText(Q(Tr("Select the directory to search in and a file mask for matching files. Optionally "
                                   "select a delay for processing of found files.")));
    }
    partnerName_->setText(Q(Partners().KeyCodeToName(rule_.partner)));
    UpdatePreview();
    UpdateNext();
}

void AutosendRuleWizard::UpdateNext() {
    if (OnSearchPage())
        next_->setEnabled(!Trim(path_->text().toStdString()).empty() && !Trim(mask_->text().toStdString()).empty());
    else
        next_->setEnabled(!partnerSelect_->GetSelectedKeyCode().empty() && partnerSelect_->GetSelectedEnabled());
}

void AutosendRuleWizard::UpdatePreview() {
    preview_->setText(Q(SearchPreview({path_->text().toStdString(), mask_->text().toStdString()})));
}

void AutosendRuleWizard::NextClick() {
    if (!OnSearchPage()) {
        // Repeats the test of UpdateNext, because a double-click can arrive while the button is
        // disabled.
        if (partnerSelect_->GetSelectedKeyCode().empty() || !partnerSelect_->GetSelectedEnabled())
            return;
        rule_.partner = partnerSelect_->GetSelectedKeyCode();
        return ShowSearchPage();
    }
    // The test reads the displayed name rather than the key code, so a partner whose name came
    // back empty from KeyCodeToName is refused as well.
    if (Trim(partnerName_->text().toStdString()).empty()) {
        MyWin().ShowError(Tr("You must select a partner"));
        partnerName_->setFocus();
        return;
    }
    // rule_ gets pattern and delay only after the last check, so a refused click leaves both as
    // they were.
    const std::string pattern = JoinSearchPattern({path_->text().toStdString(), mask_->text().toStdString()});
    if (pattern.empty())
        return;
    rule_.pattern = pattern;
    rule_.delay = delay_->value();
    accept();
}

// Only the page changes, so folder, mask and delay are still there when the operator goes on
// again.
void AutosendRuleWizard::BackClick() {
    if (OnSearchPage())
        ShowPartnerPage();
}

} // namespace qx5
