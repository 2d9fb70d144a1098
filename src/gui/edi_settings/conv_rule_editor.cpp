/*
 * Runs one dialog with two stacked pages, import and export, and picks the page by the type of the
 * rule it was given. Load copies the rule into that page's controls; the pickers and check boxes
 * then work on the controls and leave the rule alone. On OK, accept calls Accept, which has
 * FillRule fill a scratch rule, checks it, asks about problems the operator may overrule, and
 * fills the real rule last. Controls of the other kind stay null in each set, so shared code may
 * touch just those that both builders create.
 */
#include "gui/edi_settings/conv_rule_editor.h"

#include "automation/rule_validity.h"
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/partners/partners.h"
#include "edi/convert/prefilter.h"
#include "edi/messages/message_type_list.h"
#include "edi/model/data_message.h"
#include "edi/model/definition_files.h"
#include "foundation/text.h"
#include "gui/edi_settings/structure_file_picker.h"
#include "gui/partner_widgets/partner_select.h"
#include "gui/widgets/ok_cancel_buttons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Entry 0 stands for no filter, and FilterOf relies on that position, so the real names have to
// follow it.
void FillFilters(QComboBox& box, const std::string& selected) {
    box.clear();
    box.addItem(Q("<" + Tr("no filter") + ">"));
    const TFilterCollection filters;
    for (const std::string& name : filters.FilterList())
        box.addItem(Q(name));
    // findText gives -1 for a name that is not in the list; max turns that into 0, so the box
    // shows "no filter" instead of being blank.
    box.setCurrentIndex(selected.empty() ? 0 : std::max(0, box.findText(Q(selected))));
}

// Goes by the index and not by the text, because the text of entry 0 is translated. An index of 0
// or -1 gives an empty name.
std::string FilterOf(const QComboBox& box) {
    return box.currentIndex() > 0 ? box.currentText().toStdString() : std::string();
}

std::string Text(const QLineEdit& edit) {
    return edit.text().toStdString();
}

/// A folder with one trailing delimiter; an empty one stays empty, so that it never names the root.
std::string WithDelimiter(std::string folder) {
    folder = Trim(folder);
    if (!folder.empty() && folder.back() != '/' && folder.back() != '\\')
        folder += '/';
    return folder;
}

std::string FolderOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Empty when the path ends in a delimiter: "/out/" has no name part, which Accept uses to refuse
// an export path that is just a folder.
std::string NamePartOf(const std::string& path) {
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The row has no parent yet; the form that takes it also takes over the edit and the button.
// `parent` is the context of the connection as well, so `click` is no longer called once the
// dialog is destroyed, and may capture it.
QHBoxLayout* WithButton(QWidget* edit, QWidget* parent, const std::function<void()>& click) {
    auto* row = new QHBoxLayout;
    row->addWidget(edit, 1);
    auto* button = new QToolButton(parent);
    button->setText("...");
    QObject::connect(button, &QToolButton::clicked, parent, click);
    row->addWidget(button);
    return row;
}

} // namespace

TFm_EditConvRule::TFm_EditConvRule(QWidget* parent) : QDialog(parent), pages_(new QStackedWidget(this)) {
    resize(584, 502);
    auto* layout = new QVBoxLayout(this);
    // Load selects the pages by index, 0 for import and 1 for export, so the order of these two
    // calls matters.
    pages_->addWidget(BuildImport());
    pages_->addWidget(BuildExport());
    layout->addWidget(pages_, 1);
    AddOkCancel(*this, *layout);
}

QWidget* TFm_EditConvRule::BuildImport() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    Controls& c = import_;
    auto* ruleGroup = new QGroupBox(Q(Tr("Rule")), page);
    auto* ruleForm = new QFormLayout(ruleGroup);
    c.name = new QLineEdit(ruleGroup);
    ruleForm->addRow(Q(Tr("Rule name")), c.name);
    c.partner = new QLineEdit(ruleGroup);
    // Read-only, so that the name comes from a rule or from the picker; FillRule has to turn it
    // back into a key code.
    c.partner->setReadOnly(true);
    ruleForm->addRow(Q(Tr("Partner")), WithButton(c.partner, this, [this] { ChoosePartner(); }));
    column->addWidget(ruleGroup);

    auto* processing = new QGroupBox(Q(Tr("Processing")), page);
    auto* form = new QFormLayout(processing);
    c.convert = new QCheckBox(Q(Tr("Convert data")), processing);
    form->addRow(c.convert);
    c.conv = new QLineEdit(processing);
    form->addRow(Q(Tr("Conversion")), WithButton(c.conv, this, [this] { ChooseConversion(); }));
    c.fileName = new QLineEdit(processing);
    c.fileName->setPlaceholderText(Q(Tr("File name for sending (empty = default)")));
    form->addRow(Q(Tr("Local send name")), c.fileName);
    c.override_ = new QCheckBox(Q(Tr("Override default EDI processing")), processing);
    c.send = new QCheckBox(Q(Tr("Send message")), processing);
    c.print = new QCheckBox(Q(Tr("Print message")), processing);
    for (QCheckBox* box : {c.override_, c.send, c.print})
        form->addRow(box);
    column->addWidget(processing);

    auto* source = new QGroupBox(Q(Tr("Source file")), page);
    auto* sourceForm = new QFormLayout(source);
    c.search = new QLineEdit(source);
    sourceForm->addRow(Q(Tr("Search directory")), WithButton(c.search, this, [this] {
                           const QString chosen = QFileDialog::getExistingDirectory(
                               this, Q(Tr("Select search directory")), import_.search->text());
                           if (!chosen.isEmpty())
                               import_.search->setText(chosen);
                       }));
    c.mask = new QLineEdit(source);
    sourceForm->addRow(Q(Tr("File mask")), c.mask);
    c.ebcdic = new QCheckBox(Q(Tr("Convert data from EBCDIC to ASCII")), source);
    sourceForm->addRow(c.ebcdic);
    c.preFilter = new QComboBox(source);
    sourceForm->addRow(Q(Tr("Prefilter")), c.preFilter);
    column->addWidget(source);
    column->addStretch();
    // Connected after the controls exist. UpdateControls also reads the export page, whose
    // controls are null until BuildExport has run, so no box may be toggled between the two
    // builders.
    connect(c.convert, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    connect(c.override_, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    return page;
}

QWidget* TFm_EditConvRule::BuildExport() {
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    Controls& c = export_;
    auto* processing = new QGroupBox(Q(Tr("Processing")), page);
    auto* form = new QFormLayout(processing);
    c.preFilter = new QComboBox(processing);
    form->addRow(Q(Tr("Prefilter")), c.preFilter);
    c.convert = new QCheckBox(Q(Tr("Convert data")), processing);
    form->addRow(c.convert);
    c.conv = new QLineEdit(processing);
    c.conv->setReadOnly(true);
    form->addRow(Q(Tr("Conversion")), WithButton(c.conv, this, [this] { ChooseConversion(); }));
    c.saveAsXML = new QCheckBox(Q(Tr("Convert to default XML format")), processing);
    form->addRow(c.saveAsXML);
    c.postFilter = new QComboBox(processing);
    form->addRow(Q(Tr("Postfilter")), c.postFilter);
    c.ebcdic = new QCheckBox(Q(Tr("Convert data from ASCII to EBCDIC")), processing);
    form->addRow(c.ebcdic);
    column->addWidget(processing);

    auto* ruleGroup = new QGroupBox(Q(Tr("Rule")), page);
    auto* ruleForm = new QFormLayout(ruleGroup);
    c.name = new QLineEdit(ruleGroup);
    ruleForm->addRow(Q(Tr("Rule name")), c.name);
    column->addWidget(ruleGroup);

    auto* source = new QGroupBox(Q(Tr("Source")), page);
    auto* sourceForm = new QFormLayout(source);
    c.partner = new QLineEdit(source);
    c.partner->setReadOnly(true);
    sourceForm->addRow(Q(Tr("Partner")), WithButton(c.partner, this, [this] { ChoosePartner(); }));
    c.fileName = new QLineEdit(source);
    sourceForm->addRow(Q(Tr("Export file name")), WithButton(c.fileName, this, [this] {
                           const std::string current = Text(*export_.fileName);
                           const QString chosen = QFileDialog::getExistingDirectory(
                               this, Q(Tr("Select search directory")), Q(FolderOf(current)));
                           if (!chosen.isEmpty())
                               export_.fileName->setText(Q(WithDelimiter(chosen.toStdString()) + NamePartOf(current)));
                       }));
    column->addWidget(source);
    column->addStretch();
    connect(c.convert, &QCheckBox::toggled, this, [this] { UpdateControls(); });
    // XML output and EBCDIC exclude each other. Ticking XML remembers the EBCDIC box, then clears
    // and disables it; unticking brings the remembered state back. The state has to be read before
    // the box is cleared, or it would always be remembered as off.
    connect(c.saveAsXML, &QCheckBox::toggled, this, [this](bool on) {
        if (on) {
            LastEBCDICState = export_.ebcdic->isChecked();
            export_.ebcdic->setChecked(false);
        } else {
            export_.ebcdic->setChecked(LastEBCDICState);
        }
        export_.ebcdic->setEnabled(!on);
    });
    return page;
}

// Also false without a rule, in which case Shown() yields the export controls.
bool TFm_EditConvRule::IsImport() const {
    return rule && rule->GetRuleType() == TAutoRuleType::arEDIImport;
}

int TFm_EditConvRule::ShowModal(const std::string& msgID) {
    // Load dereferences `rule`, so a missing one ends here, as if the operator had cancelled.
    if (!rule)
        return QDialog::Rejected;
    Load(msgID);
    return exec();
}

void TFm_EditConvRule::Load(const std::string& msgID) {
    ActiveMsgID = msgID;
    const TAutoRule& r = *rule;
    const Controls& c = IsImport() ? import_ : export_;
    pages_->setCurrentIndex(IsImport() ? 0 : 1);
    setWindowTitle(Q(Format(IsImport() ? Tr("Edit %s import rule") : Tr("Edit %s export rule"), msgID)));
    c.name->setText(Q(r.alias));
    // The partner is the receiver of an import rule and the sender of an export rule, so it sits
    // in a different key code field for each kind. FillRule makes the same choice when writing.
    const std::string& partner = IsImport() ? r.targetKeyCode : r.sourceKeyCode;
    c.partner->setText(partner.empty() ? QString() : Q(Partners().KeyCodeToName(partner)));
    // The rule has no flag for converting: a conversion name means yes, an empty one no. FillRule
    // keeps to this by storing an empty name when the box is off.
    c.convert->setChecked(!r.convRule.empty());
    c.conv->setText(Q(r.convRule));
    c.fileName->setText(Q(r.targetFilename));
    FillFilters(*c.preFilter, r.sourceFilter);
    if (IsImport()) {
        c.search->setText(Q(r.sourceDir));
        c.mask->setText(Q(r.sourceMask));
        c.ebcdic->setChecked(r.sourceCharset == TCharacterSet::csEBCDIC);
        c.override_->setChecked(r.procOptions.Contains(TProcessingOption::poOverrideDefaultEDI));
        c.send->setChecked(r.procOptions.Contains(TProcessingOption::poSendEDI));
        c.print->setChecked(r.procOptions.Contains(TProcessingOption::poPrintEDI));
    } else {
        FillFilters(*c.postFilter, r.targetFilter);
        // Set before the XML box changes. If that box goes from on to off here, its handler
        // restores this value, which must be that of the rule being loaded and not of an earlier
        // one.
        LastEBCDICState = r.targetCharset == TCharacterSet::csEBCDIC;
        c.ebcdic->setChecked(LastEBCDICState);
        c.saveAsXML->setChecked(r.saveAsDefXML);
        // Needed beside the handler, since toggled is not emitted when the XML box already has the
        // wanted state.
        c.ebcdic->setEnabled(!r.saveAsDefXML);
    }
    // Called directly for the same reason: boxes that did not change have not triggered it.
    UpdateControls();
}

// Disabling a control keeps its content, so ticking the box again brings back the old conversion
// or the old send and print choices. FillRule skips those contents while the governing box is off.
void TFm_EditConvRule::UpdateControls() {
    for (const Controls* c : {&import_, &export_}) {
        c->conv->setEnabled(c->convert->isChecked());
    }
    import_.send->setEnabled(import_.override_->isChecked());
    import_.print->setEnabled(import_.override_->isChecked());
}

// Writes just the fields that the shown page covers and leaves the others of `target` as they
// were. Accept runs it twice, on the scratch rule and on the real one, so it must depend on
// nothing but the dialog's state.
void TFm_EditConvRule::FillRule(TAutoRule& target) const {
    const Controls& c = Shown();
    target.alias = Trim(Text(*c.name));
    const std::string keyCode = Partners().NameToKeyCode(Trim(Text(*c.partner)));
    target.convRule = c.convert->isChecked() ? Trim(Text(*c.conv)) : std::string();
    target.targetFilename = Trim(Text(*c.fileName));
    target.sourceFilter = FilterOf(*c.preFilter);
    if (IsImport()) {
        target.targetKeyCode = keyCode;
        target.sourceDir = WithDelimiter(Text(*c.search));
        target.sourceMask = Trim(Text(*c.mask));
        target.sourceCharset = c.ebcdic->isChecked() ? TCharacterSet::csEBCDIC : TCharacterSet::csASCII;
        // Starts from an empty set, so options the page does not show are dropped too. Send and
        // print are stored only together with the override: with override off and send ticked, the
        // set stays empty.
        target.procOptions = {};
        if (c.override_->isChecked()) {
            target.procOptions.Insert(TProcessingOption::poOverrideDefaultEDI);
            if (c.send->isChecked())
                target.procOptions.Insert(TProcessingOption::poSendEDI);
            if (c.print->isChecked())
                target.procOptions.Insert(TProcessingOption::poPrintEDI);
        }
    } else {
        target.sourceKeyCode = keyCode;
        // An export rule applies to the message type the dialog was opened for; the import branch
        // leaves this field alone.
        target.sourceMsgType = ActiveMsgID;
        target.sourceDir.clear();
        target.targetCharset = c.ebcdic->isChecked() ? TCharacterSet::csEBCDIC : TCharacterSet::csASCII;
        target.targetFilter = FilterOf(*c.postFilter);
        target.saveAsDefXML = c.saveAsXML->isChecked();
    }
}

bool TFm_EditConvRule::Accept() {
    const Controls& c = Shown();
    // Assign comes before FillRule so that validation also sees the fields that are not on the
    // page. `rule` must be set, as it is dereferenced unchecked.
    TAutoRule scratch;
    scratch.Assign(*rule);
    FillRule(scratch);
    if (scratch.alias.empty()) {
        MyWin().ShowError(Tr("You must enter a rule name."));
        c.name->setFocus();
        return false;
    }
    if (Rules) {
        // A rule is new when its address is not in the list; an equal copy would count as new.
        // Just a new rule is refused for a name in use, an existing one may be saved with it.
        const bool isNew = std::ranges::none_of(*Rules, [&](const TAutoRule& r) { return &r == rule; });
        const bool taken = std::ranges::any_of(
            *Rules, [&](const TAutoRule& r) { return &r != rule && SameText(r.GetAlias(), scratch.alias); });
        if (isNew && taken) {
            MyWin().ShowError(
                Format(Tr("Rule names have to be unique. A rule named \"%s\" already exists."), scratch.alias));
            c.name->setFocus();
            return false;
        }
    }
    if (Trim(Text(*c.partner)).empty()) {
        MyWin().ShowError(Tr("You must select a partner"));
        c.partner->setFocus();
        return false;
    }
    if (!IsImport() && NamePartOf(scratch.targetFilename).empty() &&
        scratch.targetFilename.find("$SCRIPTNAME$") == std::string::npos) {
        MyWin().ShowError(Tr("The export file name must contain a file name part, e.g. * as placeholder for the local "
                             "name of the received file."));
        c.fileName->setFocus();
        return false;
    }
    using enum TAutoRuleValidity;
    const TAutoRuleValidityReasons reasons = Validate(scratch);
    // These reasons become questions, all others are final. With a missing folder and some other
    // reason together, the difference is not empty, so the error appears, listing both, and
    // nothing is asked.
    const TAutoRuleValidityReasons askable{avSourceDirNotFound, avSourceDirNoWriteAccess, avTargetDirNoWriteAccess};
    if (!(reasons - askable).Empty()) {
        MyWin().ShowError(AutoRuleValidityReasons2Str(reasons, &scratch));
        return false;
    }
    const auto confirm = [](const std::string& text) { return MyWin().Confirm(text); };
    // Marked for translation here and translated where it is used, because two questions share the
    // text with different folders.
    const std::string noAccess = TrNoop("!QX5 has no write access for the directory \"%s\". Until write access is "
                                        "granted the rule won't be applied. Save rule anyway?");
    // The questions come one after another, and the first refusal keeps the dialog open with the
    // rule unchanged.
    if (reasons.Contains(avSourceDirNotFound) &&
        !confirm(Format(Tr("The search path \"%s\" does not exists. Save rule anyway?"), scratch.sourceDir)))
        return false;
    if (reasons.Contains(avSourceDirNoWriteAccess) && !confirm(Format(Tr(noAccess.c_str()), scratch.sourceDir)))
        return false;
    if (reasons.Contains(avTargetDirNoWriteAccess) &&
        !confirm(Format(Tr(noAccess.c_str()), FolderOf(scratch.targetFilename))))
        return false;
    FillRule(*rule);
    return true;
}

// Closes the dialog only after a successful check; otherwise the operator's input stays on screen
// for correction.
void TFm_EditConvRule::accept() {
    if (Accept())
        QDialog::accept();
}

void TFm_EditConvRule::TakePartner(const std::string& name) {
    const Controls& c = Shown();
    // Read before the field is overwritten, to tell a name that followed the partner from one
    // typed by hand: "North" for partner "North" becomes "South" with the new partner, while
    // "Daily orders" stays.
    const QString previous = c.partner->text();
    if (c.name->text().isEmpty() || c.name->text() == previous)
        c.name->setText(Q(name));
    c.partner->setText(Q(name));
}

void TFm_EditConvRule::TakeConversion(const std::string& fileName) {
    const Controls& c = Shown();
    // Choosing the same conversion again ends here, without reading its definition file.
    if (Q(fileName) == c.conv->text())
        return;
    if (IsImport()) {
        // The target type is read from the conversion's own definition. When it is unknown, the
        // field keeps its previous conversion; for an export rule the type is not looked at.
        const std::string target = ReadMsgInfos(DefinitionPath("$MSGS$\\" + fileName)).typeID;
        if (!MsgTypList().IsKnownType(target)) {
            MyWin().ShowError(Format(Tr("The target message type \"%s\" of this conversion is unknown."), target));
            return;
        }
    }
    c.conv->setText(Q(fileName));
}

void TFm_EditConvRule::ChoosePartner() {
    const bool import = IsImport();
    // Without a chosen name, partner and rule name both stay as they are.
    if (const std::optional<std::string> name =
            TDlgSelectPartner::ExecuteName(import ? Tr("Select import partner") : Tr("Select export partner"),
                                           import ? Tr("Select the partner to whom imported files will be sent.")
                                                  : Tr("Select the partner from whom files to export are received."),
                                           {TPartnerFeature::pfEDI}))
        TakePartner(*name);
}

void TFm_EditConvRule::ChooseConversion() {
    TF_New picker(this);
    const bool import = IsImport();
    // The message type is passed in a different argument for each kind, with the other left empty.
    // Only the file name is kept of the picked path, since TakeConversion puts the definition
    // folder in front itself.
    if (picker.ShowModal({TFileType::aftConv}, import ? ActiveMsgID : std::string(),
                         import ? std::string() : ActiveMsgID) == QDialog::Accepted)
        TakeConversion(picker.FileName().filename().string());
}

} // namespace qx5
