/*
 * Builds two tab pages that edit an Absender in place: its CAD systems, and its departments with
 * the end receivers nested in them. A RecordList per record kind decides which record is current
 * and calls back into the page to show it, store the screen into it, and add or remove one. Load
 * gives a page the profile and fills its lists, and Clear lets go of it; in between, the hooks
 * work on the caller's object through profile_. The receiver list depends on the current
 * department, so its hooks go through Department().
 */
#include "engdat/engpart/engpart_edit.h"
#include "gui/engpart/engpart_dlg0.h"
#include "gui/engpart/engpart_record_pages.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// The generating systems and target departments pages: both refer to file formats by number.

namespace qx5 {

using namespace engpart;

namespace {

// The order matters: Edit(0) is used below as the system's name, for the list line, the cursor
// after an addition and the terms menu, so CADSys has to stay first.
const FieldRow<CADSystem3> kCadRows[] = {
    {"EditCADSys", TrNoop("Generating system"), &CADSystem3::CADSys, 35, "5.2.x.1  M"},
    {"EditCADVersion", TrNoop("Generating system, version"), &CADSystem3::CADVersion, 35, "5.2.x.2"},
    {"EditBS", TrNoop("Operating system"), &CADSystem3::BS, 35, "5.2.x.3"},
    {"EditBSVersion", TrNoop("OS, version"), &CADSystem3::BSVersion, 40, "5.2.x.4"},
};

const FieldRow<ZielAbteilung> kDepartmentRows[] = {
    {"EditFachAbt", TrNoop("Dep. Description"), &ZielAbteilung::AbtBez, 35, "6.x.1"}};

// Name has to stay first, because Edit(0) feeds the receiver's list line. The plant has no row
// here: the record keeps it as a pair of numbers, not as text.
const FieldRow<EndEmpf3> kReceiverRows[] = {
    {"EditEndName", TrNoop("Name"), &EndEmpf3::Name, 35, "6.x.2.y  M"},
    {"EditEndPhone", TrNoop("Phone"), &EndEmpf3::Telefon, 17, " 6.x.3.y  M"},
    {"EditEndFax", TrNoop("Fax"), &EndEmpf3::Fax, 17, "6.x.4.y  M"},
    {"EditEndEMail", TrNoop("Email"), &EndEmpf3::EMail, 35, "6.x.5.y  M"},
    {"EditEndAdrCode", TrNoop("Address code"), &EndEmpf3::adrCode, 14, "6.x.6.y  M"},
};

// The list is held to about six text lines, so the format references cannot push the other fields
// of the form away.
QHBoxLayout* RefsRow(const FormatRefsControl& refs) {
    auto* row = new QHBoxLayout;
    refs.list->setMaximumHeight(refs.list->fontMetrics().lineSpacing() * 6);
    row->addWidget(refs.list, 1);
    row->addWidget(refs.change, 0, Qt::AlignTop);
    return row;
}

} // namespace

// Generating systems

EngpartCadPage::EngpartCadPage()
    : remove_(NamedButton("ButtonRemoveCADSys", TrNoop("Remove"))), extra_(new QFormLayout) {
    auto* list = NamedList("ListCADSys");
    auto* add = NamedButton("ButtonNeuCADSys", TrNoop("Add"));
    auto* form = new QFormLayout;
    // Build has to run before the hooks are set up, because Edit(0) uses at(), which throws while
    // there are no edits.
    fields_.Build<CADSystem3>(*form, kCadRows);
    formats_.Build("ListCADFormat", "ButtonChgCADFormat", TrNoop("Exchange formats"));
    form->addRow(formats_.caption, RefsRow(formats_));
    auto* right = new QVBoxLayout;
    right->addLayout(form);
    right->addLayout(extra_);
    right->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(ListColumn(list, add, remove_), 1);
    layout->addLayout(right, 2);

    // The line, show and store hooks index cadSystems without a check of their own. They rely on
    // count, which gives 0 while no profile is loaded, so that there is no record to ask for.
    list_ = std::make_unique<RecordList>(*list, *add, *remove_,
                                         RecordList::Hooks{
                                             .count = [this] { return profile_ ? profile_->cadSystems.size() : 0; },
                                             .line =
                                                 [this](std::size_t i) {
                                                     return NameLine(profile_->cadSystems[i].CADSys,
                                                                     TrNoop("<New generating system>"));
                                                 },
                                             .show = [this](std::size_t i) { Show(i); },
                                             .store = [this](std::size_t i) { StoreRecord(i); },
                                             .add = [this] { return AddCADSystem(*profile_).has_value(); },
                                             .remove = [this](std::size_t i) { return RemoveCADSystem(*profile_, i); },
                                             .enable = [this](bool enabled) { Enable(enabled); },
                                             .nameField = &fields_.Edit(0),
                                         });
    // Showing a record changes the text as well; Rename ignores that case, so the signal needs no
    // blocking here.
    connect(&fields_.Edit(0), &QLineEdit::textChanged, this,
            [this](const QString& text) { list_->Rename(text.toStdString()); });
    connect(formats_.change, &QPushButton::clicked, this, [this] { ChangeFormats(); });
    // setText would also fill a disabled edit, hence the check: without a CAD system there is no
    // record the term could go to. A chosen term fires textChanged, so the list line follows it as
    // if it had been typed.
    ShowTermsOn(fields_.Edit(0),
                TermsMenu(*this, {{TrNoop("Recommended terms"), CadSystemTerms()}}, [this](const QString& term) {
                    if (fields_.Edit(0).isEnabled())
                        fields_.Edit(0).setText(term);
                }));
}

EngpartCadPage::~EngpartCadPage() = default;

// The page keeps a pointer to the profile, which must therefore live until Clear. It is set before
// Reload because the list's hooks read it at once.
void EngpartCadPage::Load(Absender& profile) {
    profile_ = &profile;
    list_->Reload();
}

// Stores nothing itself, so edits that are to be kept need a Store before it. The pointer is
// dropped last, so that a hook running while the list is emptied still finds the profile.
void EngpartCadPage::Clear() {
    list_->Clear();
    profile_ = nullptr;
}

void EngpartCadPage::Show(std::size_t index) {
    fields_.Show(profile_->cadSystems[index]);
    formats_.Show(*profile_, FormatRefs(profile_->cadSystems[index]));
}

// The counterpart of Show: the texts come from the bound fields, the format references from the
// numbers the control holds. Both halves are needed, or a change of the formats would be lost when
// another system is shown.
void EngpartCadPage::StoreRecord(std::size_t index) {
    fields_.Store(profile_->cadSystems[index]);
    SetFormatRefs(profile_->cadSystems[index], formats_.Numbers());
}

// Without a record the old texts are wiped, so that they do not look like data of a system. The
// format control is left to SetVersion3, since its state depends on the sheet version too.
void EngpartCadPage::Enable(bool enabled) {
    if (!enabled) {
        fields_.Clear();
        formats_.list->clear();
    }
    fields_.SetEnabled(enabled);
    SetVersion3(version3_);
}

// The formats need both version 3 and at least one CAD system; the text fields do not depend on
// the version. With version 3 and an empty cadSystems the control stays off until Enable calls
// this again.
void EngpartCadPage::SetVersion3(bool version3) {
    version3_ = version3;
    formats_.SetEnabled(version3 && profile_ && !profile_->cadSystems.empty());
}

void EngpartCadPage::ChangeFormats() {
    if (list_->Current() >= 0)
        formats_.Choose(*this, *profile_, TrNoop("Available data format for CAD system"));
}

// Departments and their end receivers

EngpartDepartmentsPage::EngpartDepartmentsPage(TEngpartDlg0& dialog)
    : dialog_(dialog), plant_(new QLineEdit), pickPlant_(new QToolButton), plantCaption_(new QLabel(Q(Tr("Plant")))),
      newReceiver_(NamedButton("ButtonNeuEmpf", TrNoop("Add"))),
      removeReceiver_(NamedButton("ButtonRemoveEndEmpf", TrNoop("Remove"))) {
    auto* list = NamedList("ListBoxAbt");
    auto* add = NamedButton("ButtonNeuAbt", TrNoop("Add"));
    auto* remove = NamedButton("ButtonRemoveAbt", TrNoop("Remove"));
    auto* departmentForm = new QFormLayout;
    // As on the CAD page, the fields are built before the lists, which take their name fields from
    // Edit(0).
    department_.Build<ZielAbteilung>(*departmentForm, kDepartmentRows);

    auto* receivers = NamedList("ListBoxEmpf");
    auto* receiverForm = new QFormLayout;
    receiver_.Build<EndEmpf3>(*receiverForm, kReceiverRows);
    // The plant is display only. Its text is derived from refFirma and refWerk, so typing here
    // would have nowhere to go; PickPlant changes it.
    plant_->setObjectName("EditEndStandort");
    plant_->setReadOnly(true);
    plant_->setToolTip("6.x.6.y  M");
    pickPlant_->setObjectName("ButtonEndStandort");
    pickPlant_->setText("...");
    auto* plantRow = new QHBoxLayout;
    plantRow->addWidget(plant_, 1);
    plantRow->addWidget(pickPlant_);
    plantCaption_->setBuddy(plant_);
    receiverForm->addRow(plantCaption_, plantRow);
    formats_.Build("ListBoxEmpfForm", "ButtonEditForm", TrNoop("Available file formats"));
    receiverForm->addRow(formats_.caption, RefsRow(formats_));

    auto* group = new QGroupBox(Q(Tr("Final recipient")));
    auto* groupLayout = new QHBoxLayout(group);
    groupLayout->addLayout(ListColumn(receivers, newReceiver_, removeReceiver_), 1);
    groupLayout->addLayout(receiverForm, 2);
    auto* top = new QHBoxLayout;
    top->addLayout(ListColumn(list, add, remove), 1);
    top->addLayout(departmentForm, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(group, 2);

    // The receiver list is created first because the department hooks call it. Its own hooks can
    // already run at this point, as Department() returns null while departments_ is not yet set.
    receivers_ = std::make_unique<RecordList>(
        *receivers, *newReceiver_, *removeReceiver_,
        RecordList::Hooks{
            .count = [this] { return Department() ? Department()->names.size() : 0; },
            .line =
                [this](std::size_t i) {
                    return NameLine(Department()->names[i].Name, TrNoop("<New final recipient>"));
                },
            .show = [this](std::size_t i) { ShowReceiver(i); },
            .store = [this](std::size_t i) { StoreReceiver(i); },
            .add = [this] { return Department() && AddReceiver(*Department()).has_value(); },
            .remove = [this](std::size_t i) { return Department() && RemoveReceiver(*Department(), i); },
            .enable = [this](bool enabled) { EnableReceiver(enabled); },
            .nameField = &receiver_.Edit(0),
        });
    departments_ =
        std::make_unique<RecordList>(*list, *add, *remove,
                                     RecordList::Hooks{
                                         .count = [this] { return profile_ ? profile_->departments.size() : 0; },
                                         .line = [this](std::size_t i) { return DepartmentLine(i); },
                                         .show = [this](std::size_t i) { ShowDepartment(i); },
                                         .store =
                                             [this](std::size_t i) {
                                                 // A department is stored together with the receiver
                                                 // on the screen, otherwise receiver edits would be
                                                 // lost on a change of department. StoreReceiver
                                                 // finds its target through Department(), so the
                                                 // department being left must still be the current
                                                 // one here.
                                                 department_.Store(profile_->departments[i]);
                                                 receivers_->StoreCurrent();
                                             },
                                         .add = [this] { return AddDepartment(*profile_).has_value(); },
                                         .remove = [this](std::size_t i) { return RemoveDepartment(*profile_, i); },
                                         .enable =
                                             [this](bool enabled) {
                                                 // Without a department there can be no receivers
                                                 // either: their list is emptied, their fields are
                                                 // wiped and, below, their buttons are barred.
                                                 if (!enabled) {
                                                     department_.Clear();
                                                     receivers_->Clear();
                                                     EnableReceiver(false);
                                                 }
                                                 department_.SetEnabled(enabled);
                                                 receivers_->SetAddAllowed(enabled);
                                                 receivers_->SetRemoveAllowed(enabled);
                                             },
                                         .nameField = &department_.Edit(0),
                                     });

    connect(&department_.Edit(0), &QLineEdit::textChanged, this, [this](const QString& text) {
        const ZielAbteilung* department = Department();
        departments_->Rename(DepartmentLine(ToAnsi(text.toStdString()), department && !department->names.empty()
                                                                            ? RecordFields::TextOf(receiver_.Edit(0))
                                                                            : AnsiString()));
    });
    connect(&receiver_.Edit(0), &QLineEdit::textChanged, this, [this](const QString& text) { RenameReceiver(text); });
    connect(formats_.change, &QPushButton::clicked, this, [this] { ChangeFormats(); });
    connect(formats_.list, &QListWidget::itemDoubleClicked, this, [this] { ChangeFormats(); });
    connect(pickPlant_, &QToolButton::clicked, this, [this] { PickPlant(); });
}

EngpartDepartmentsPage::~EngpartDepartmentsPage() = default;

// Null without a profile, without a current department, or when the index lies past the end. The
// pointer leads into the profile's own list, so callers fetch it anew instead of keeping it over
// an addition or removal.
ZielAbteilung* EngpartDepartmentsPage::Department() const {
    const int current = departments_ ? departments_->Current() : -1;
    if (!profile_ || current < 0 || static_cast<std::size_t>(current) >= profile_->departments.size())
        return nullptr;
    return &profile_->departments[static_cast<std::size_t>(current)];
}

// The placeholder appears just when there is neither a description nor a receiver. An empty
// description with a first receiver "Gate" gives " - Gate", and "Design" without receivers gives
// "Design - ".
std::string EngpartDepartmentsPage::DepartmentLine(std::size_t index) const {
    const ZielAbteilung& department = profile_->departments[index];
    if (department.AbtBez.empty() && department.names.empty())
        return Tr("<New department>");
    return DepartmentLine(department.AbtBez, department.names.empty() ? AnsiString() : department.names[0].Name);
}

// Takes texts rather than a record, so that a line can also be made from what is being typed and
// has not been stored yet.
std::string EngpartDepartmentsPage::DepartmentLine(const AnsiString& description, const AnsiString& firstName) const {
    return ToUtf8(description) + " - " + ToUtf8(firstName);
}

// Reload shows the first department, and ShowDepartment then reloads the receivers, so this one
// call fills the whole page.
void EngpartDepartmentsPage::Load(Absender& profile) {
    profile_ = &profile;
    departments_->Reload();
}

// The receiver needs no call of its own, because the department's store hook stores it as well.
void EngpartDepartmentsPage::Store() {
    departments_->StoreCurrent();
}

// Receivers go first: their hooks find the records through the current department, which is gone
// once departments_ is cleared.
void EngpartDepartmentsPage::Clear() {
    receivers_->Clear();
    departments_->Clear();
    profile_ = nullptr;
}

// The department must already be current in departments_ when this runs, because the receiver
// hooks ask Department() and not this index.
void EngpartDepartmentsPage::ShowDepartment(std::size_t index) {
    department_.Show(profile_->departments[index]);
    receivers_->Reload();
}

// The plant field shows the name found for the two reference numbers, or stays empty when there is
// none.
void EngpartDepartmentsPage::ShowReceiver(std::size_t index) {
    const EndEmpf3& receiver = Department()->names[index];
    receiver_.Show(receiver);
    RecordFields::SetTextOf(*plant_, PlantName(*profile_, {receiver.refFirma, receiver.refWerk}).value_or(""));
    formats_.Show(*profile_, FormatRefs(receiver));
    SetVersion3(version3_); // the plant choice needs a receiver, which only now is current
}

// refFirma and refWerk are left alone, as PickPlant has already written them into the record.
void EngpartDepartmentsPage::StoreReceiver(std::size_t index) {
    EndEmpf3& receiver = Department()->names[index];
    receiver_.Store(receiver);
    SetFormatRefs(receiver, formats_.Numbers());
}

// Unlike on the CAD page, the formats follow the receiver alone and not the sheet version. The
// plant widgets depend on both and are left to SetVersion3.
void EngpartDepartmentsPage::EnableReceiver(bool enabled) {
    if (!enabled) {
        receiver_.Clear();
        plant_->clear();
        formats_.list->clear();
    }
    receiver_.SetEnabled(enabled);
    formats_.SetEnabled(enabled);
    SetVersion3(version3_);
}

// Remembers the version, so that it can be applied again when the receiver changes. Version 3 with
// Current() at -1 leaves the plant off. The null check covers calls made while the constructor is
// still creating the list.
void EngpartDepartmentsPage::SetVersion3(bool version3) {
    version3_ = version3;
    const bool enabled = version3 && receivers_ && receivers_->Current() >= 0;
    plant_->setEnabled(enabled);
    pickPlant_->setEnabled(enabled);
    plantCaption_->setEnabled(enabled);
}

// A department's line carries the name of its first receiver, so an edit of receiver 0 changes two
// lists: with the description "Design", typing "Gate" gives "Design - Gate". Receiver 1 changes
// just its own line, and text that is merely being shown must not touch the department's.
void EngpartDepartmentsPage::RenameReceiver(const QString& text) {
    receivers_->Rename(NameLine(ToAnsi(text.toStdString()), TrNoop("<New final recipient>")));
    if (receivers_->Current() == 0 && !receivers_->Copying())
        departments_->Rename(DepartmentLine(RecordFields::TextOf(department_.Edit(0)), ToAnsi(text.toStdString())));
}

void EngpartDepartmentsPage::ChangeFormats() {
    if (receivers_->Current() >= 0 && formats_.list->isEnabled())
        formats_.Choose(*this, *profile_, TrNoop("Available data format for final recipient"));
}

// Writes the reference straight into the record, since the form holds just the plant's name. The
// record is looked up after the choice, and cancelling leaves both the record and the field as
// they were.
void EngpartDepartmentsPage::PickPlant() {
    if (receivers_->Current() < 0)
        return;
    const std::optional<PlantEntry> plant = dialog_.SelectAPlant();
    if (!plant)
        return;
    EndEmpf3& receiver = Department()->names[static_cast<std::size_t>(receivers_->Current())];
    receiver.refFirma = plant->plant.company;
    receiver.refWerk = plant->plant.site;
    RecordFields::SetTextOf(*plant_, plant->name);
}

} // namespace qx5
