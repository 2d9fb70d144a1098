#include "gui/edi_settings/own_identities_page.h"

#include "common/dialogs/my_windows.h"
#include "gui/widgets/icons.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace qx5 {
namespace {

std::optional<std::string> AskForName(QWidget* owner) {
    bool ok = false;
    const QString name = QInputDialog::getText(owner, Q(Tr("New identity")), Q(Tr("Enter a name for the new identity")),
                                               QLineEdit::Normal, {}, &ok);
    if (!ok)
        return std::nullopt;
    return name.toStdString();
}

} // namespace

TfrEDIOpt_CompInfo::TfrEDIOpt_CompInfo(AskName askName) : askName_(askName ? std::move(askName) : AskName(AskForName)) {
    auto* layout = new QVBoxLayout(this);
    auto* longBox = new QGroupBox(Q(Tr("Address (long)")), this);
    auto* longForm = new QFormLayout(longBox);
    const auto edit = [this](QFormLayout& form, const char* caption, const char* name) {
        auto* line = new QLineEdit(this);
        line->setObjectName(name);
        if (caption)
            form.addRow(Q(Tr(caption)), line);
        else
            form.addRow(line);
        connect(line, &QLineEdit::textEdited, this, [this] { Changed(); });
        return line;
    };
    name1_ = edit(*longForm, TrNoop("Name 1"), "Edit_Name1");
    name2_ = edit(*longForm, TrNoop("Name 2"), "Edit_Name2");
    street_ = edit(*longForm, TrNoop("Street / PO box"), "Edit_Str");
    city_ = edit(*longForm, TrNoop("ZIP code / city"), "Edit_PlzOrt");
    extra_ = edit(*longForm, TrNoop("Misc. (*)"), "Edit_Extra");
    fax_ = edit(*longForm, TrNoop("Fax"), "Edit_Fax");
    auto* note = new QLabel(Q(Tr("(*) for VDA 4906 you have to enter your phone number here.")), longBox);
    note->setWordWrap(true);
    longForm->addRow(note);
    layout->addWidget(longBox);

    auto* shortBox = new QGroupBox(Q(Tr("Address (short)")), this);
    auto* shortForm = new QFormLayout(shortBox);
    shortAddress_ = edit(*shortForm, nullptr, "Edit_AdrShort");
    layout->addWidget(shortBox);

    auto* identityBox = new QGroupBox(Q(Tr("Identity")), this);
    auto* identityLayout = new QVBoxLayout(identityBox);
    identity_ = new QComboBox(identityBox);
    identity_->setObjectName("cbxIdentity");
    identityLayout->addWidget(identity_);
    layout->addWidget(identityBox);
    layout->addStretch();
    connect(identity_, &QComboBox::activated, this, [this](int index) { ChooseIdentity(index); });

    add_ = new QAction(Icon(Ico::add), Q(Tr("Add new identity")), this);
    delete_ = new QAction(Icon(Ico::remove), Q(Tr("Delete selected identity")), this);
    connect(add_, &QAction::triggered, this, &TfrEDIOpt_CompInfo::AddIdentity);
    connect(delete_, &QAction::triggered, this, &TfrEDIOpt_CompInfo::DeleteIdentity);
}

void TfrEDIOpt_CompInfo::BeforeShow(QToolBar& toolBar) {
    AddToolSeparator(toolBar);
    AddToolButton(toolBar, *add_);
    AddToolButton(toolBar, *delete_);
}

void TfrEDIOpt_CompInfo::Loaded() {
    selectedID_ = 0;
    UpdateIdentities();
}

void TfrEDIOpt_CompInfo::Saved() {
    // An unedited page leaves the store, and the file, as they are.
    if (Modified())
        StoreEdits();
}

void TfrEDIOpt_CompInfo::UpdateIdentities() {
    updating_ = true;
    identity_->clear();
    identity_->addItem(Q("<" + Tr("default") + ">"));
    const int count = VDAPrf().GetAdrCount();
    for (int index = 1; index < count; ++index)
        identity_->addItem(Q(VDAPrf().GetAdr(index).id));
    if (selectedID_ < 0 || selectedID_ >= count)
        selectedID_ = 0;
    const TVDAPrefs_Adress shown = VDAPrf().GetAdr(selectedID_);
    for (const auto& [edit, text] : {std::pair{name1_, &shown.name1},
                                     {name2_, &shown.name2},
                                     {street_, &shown.str},
                                     {city_, &shown.plzOrt},
                                     {extra_, &shown.extra},
                                     {fax_, &shown.fax},
                                     {shortAddress_, &shown.adrShort}})
        edit->setText(Q(*text));
    identity_->setCurrentIndex(selectedID_);
    delete_->setEnabled(selectedID_ > 0);
    updating_ = false;
}

TVDAPrefs_Adress TfrEDIOpt_CompInfo::Edits() const {
    const auto text = [](const QLineEdit* edit) { return edit->text().toStdString(); };
    return {.name1 = text(name1_),
            .name2 = text(name2_),
            .str = text(street_),
            .plzOrt = text(city_),
            .extra = text(extra_),
            .adrShort = text(shortAddress_),
            .fax = text(fax_)};
}

void TfrEDIOpt_CompInfo::StoreEdits() {
    TVDAPrefs_Adress stored = Edits();
    const TVDAPrefs_Adress current = VDAPrf().GetAdr(selectedID_);
    stored.id = current.id;
    stored.idNum = current.idNum;
    VDAPrf().SetAdr(selectedID_, std::move(stored));
    VDAPrf().Save();
}

TfrEDIOpt_CompInfo::Pending TfrEDIOpt_CompInfo::AskAboutPending() {
    if (!Modified())
        return Pending::dropped;
    switch (MyWin().MessageDialog({Tr("Save changes?"),
                                   Tr("Save changed settings?"),
                                   {},
                                   {TModalResult::mrYes, TModalResult::mrNo, TModalResult::mrCancel},
                                   TMsgDlgType::mtConfirmation})) {
    case TModalResult::mrYes: StoreEdits(); return Pending::stored;
    case TModalResult::mrNo: return Pending::dropped;
    default: return Pending::cancelled;
    }
}

void TfrEDIOpt_CompInfo::ChooseIdentity(int index) {
    if (updating_)
        return;
    if (AskAboutPending() == Pending::cancelled) {
        updating_ = true;
        identity_->setCurrentIndex(selectedID_);
        updating_ = false;
        return;
    }
    selectedID_ = index;
    UpdateIdentities();
    SetModified(false);
}

void TfrEDIOpt_CompInfo::AddIdentity() {
    const Pending pending = AskAboutPending();
    if (pending == Pending::cancelled)
        return;
    const std::optional<std::string> name = askName_(this);
    if (!name || name->empty())
        return;
    TVDAPrefs_Adress address = pending == Pending::stored ? VDAPrf().GetAdr(selectedID_) : TVDAPrefs_Adress{};
    const int index = VDAPrf().AddAdr();
    address.id = *name;
    address.idNum = VDAPrf().GetAdr(index).idNum;
    VDAPrf().SetAdr(index, std::move(address));
    selectedID_ = index;
    UpdateIdentities();
    // The new identity reaches the file with the next save.
    Changed();
}

void TfrEDIOpt_CompInfo::DeleteIdentity() {
    if (identity_->currentIndex() <= 0) {
        MyWin().ShowMessage(Tr("The identity <default> cannot be deleted."));
        return;
    }
    if (MyWin().MessageDialog(
            {{},
             Format(Tr("Permanently delete the selected identity \"%s\"?"), identity_->currentText().toStdString()),
             {},
             {TModalResult::mrYes, TModalResult::mrNo},
             TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
        return;
    VDAPrf().DeleteAdr(identity_->currentIndex());
    VDAPrf().Save();
    UpdateIdentities();
    SetModified(false);
}

OptionSheet PrintInfoOptionSheet() {
    return {.id = "EDIPrintInfo",
            .parentId = "EDI",
            .caption = [] { return Tr("Additional information for printing"); },
            .treeCaption = [] { return Tr("Print info"); },
            .image = Ico::print,
            .showSaveButton = false,
            .showCaptionPanel = false,
            .callOptionsChanged = false};
}

OptionSheet OwnAddressesOptionSheet() {
    return {.id = "EDICompany",
            .parentId = "EDIPrintInfo",
            .caption = [] { return Tr("Own addresses for printing"); },
            .treeCaption = [] { return Tr("Own addresses"); },
            .image = Ico::print,
            .callOptionsChanged = false,
            .createFrame = [] { return std::make_unique<TfrEDIOpt_CompInfo>(); }};
}

} // namespace qx5
