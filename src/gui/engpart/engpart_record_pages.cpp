/*
 * Provides the pages for contact persons and file formats of a profile, the control for lists of
 * format references, and the menus of recommended terms. Each page pairs a RecordList with a set
 * of fields: the list calls hooks to show, store, add and remove records, and the hooks work
 * directly on the profile given to Load. The pages keep only a pointer to that profile, so it has
 * to stay alive until Clear or the next Load. Plants and formats are shown as list rows, which
 * hold the edited assignment until it is stored or read back.
 */
#include "gui/engpart/engpart_record_pages.h"

#include "common/dialogs/my_windows.h"
#include "engdat/engpart/engpart_edit.h"
#include "gui/partner_widgets/list_dialogs.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QVBoxLayout>

namespace qx5 {

using namespace engpart;

namespace {

// The longest function line that the memo accepts, in characters.
constexpr int kFunctionWidth = 35;

// Separate from the other rows so that the memo for the functions can be placed between them. It
// is built first, which makes the name field 0; the list caption depends on that.
const FieldRow<Ansprech3> kContactName[] = {{"EditAbsAnspr", TrNoop("Name"), &Ansprech3::Anspr, 35, "3.3.x.1  M"}};

// The order of the fields below the functions; the second phone and the SMS number are for version 3 sheets only.
const FieldRow<Ansprech3> kContactRows[] = {
    {"EditAbsAbt", TrNoop("Department"), &Ansprech3::Abt, 35, "3.3.x.3  M"},
    {"EditAbsTelNr", TrNoop("Phone"), &Ansprech3::TelNr, 17, "3.3.x.4  M"},
    {"EditAbsTelNr2", TrNoop("Phone 2"), &Ansprech3::TelNr2, 17, "3.3.x.4  M"},
    {"EditAbsSMS", TrNoop("SMS"), &Ansprech3::sms, 17, "3.3.x.4  M"},
    {"EditAbsFaxNr", TrNoop("Fax"), &Ansprech3::FaxNr, 17, "3.3.x.5  M"},
    {"EditAbsEMail", TrNoop("Email"), &Ansprech3::EMail, 255, "3.3.x.6.a"},
    {"EditAbsAdrCode", TrNoop("Address code"), &Ansprech3::AdrCode, 14, "3.3.x.7"},
};
// Their places among the contact's fields, behind the name.
constexpr std::size_t kPhone2 = 3;
// Counted over both tables: name 0, department 1, phone 2, second phone 3, SMS 4. Reordering
// kContactRows means adjusting these, or SetVersion3 switches the wrong fields.
constexpr std::size_t kSms = 4;

// The file format has to stay the first row, because the page uses field 0 as the record's name
// and offers the recommended terms there.
const FieldRow<Datenformat3> kFormatRows[] = {
    {"EditExchForm", TrNoop("File format"), &Datenformat3::ExchForm, 35, "5.1.x.1  M"},
    {"EditExchVersion", TrNoop("File format, version"), &Datenformat3::ExchVersion, 10, "5.1.x.2  M"},
    {"EditExchFormCode", TrNoop("File format, coded"), &Datenformat3::ExchFormCode, 3, "5.1.x.3"},
    {"EditDataBS", TrNoop("Generating OS"), &Datenformat3::DataBS, 40, "5.1.x.4  M"},
    {"EditDataBSVersion", TrNoop("Generating OS, version"), &Datenformat3::DataBSVersion, 40, "5.1.x.5"},
    {"EditConv", TrNoop("Converter"), &Datenformat3::Conv, 40, "5.1.x.6"},
    {"EditMaxFileSize", TrNoop("Max. file size in MB"), &Datenformat3::MaxFileSize, 40, "5.1.x.7"},
    {"EditFont", TrNoop("Character set"), &Datenformat3::Font, 35, " 5.1.x.8  M"},
    {"EditFontCode", TrNoop("Character set, coded"), &Datenformat3::FontCode, 3, "5.1.x.9"},
    {"EditRecFormat", TrNoop("Record format"), &Datenformat3::RecFormat, 40, "5.1.x.10"},
    {"EditBlock", TrNoop("Block size"), &Datenformat3::Block, 40, "5.1.x.11"},
};

const std::vector<const char*> kCadTerms{
    "AUTOCAD", "CATIA",        "CADDS", "EMS",     "EUCLID",       "EUKLID",         "ICEM",  "IDEAS", "MDS",
    "MEDUSA",  "MICROSTATION", "PDGS",  "PELORUS", "PRO/ENGINEER", "SOLID DESIGNER", "SYRKO", "TEBIS"};

} // namespace

// The menu is the receiver of the connection, so the connection ends with the menu or with the
// widget, whichever goes first. The position arrives relative to the widget and has to be mapped
// to the screen.
void ShowTermsOn(QWidget& widget, QMenu* menu) {
    widget.setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(&widget, &QWidget::customContextMenuRequested, menu,
                     [&widget, menu](const QPoint& at) { menu->popup(widget.mapToGlobal(at)); });
}

// The menu belongs to the owner and is deleted with it. Callers get the term as shown, that is,
// translated.
QMenu* TermsMenu(QWidget& owner, const std::vector<std::pair<const char*, std::vector<const char*>>>& groups,
                 std::function<void(const QString&)> chosen) {
    auto* menu = new QMenu(&owner);
    for (const auto& [heading, terms] : groups) {
        menu->addSection(Q(Tr(heading)));
        for (const char* term : terms) {
            QAction* action = menu->addAction(Q(Tr(term)));
            // Ampersands mark keyboard shortcuts in action texts and may have been put in by the
            // user interface, so they are removed before the term is used as data.
            QObject::connect(action, &QAction::triggered, menu,
                             [action, chosen] { chosen(action->text().remove('&')); });
        }
    }
    return menu;
}

// Has to be called before the other methods, which use these widgets unchecked. The caller places
// the widgets in a layout, which gives them their parent.
void FormatRefsControl::Build(const char* listName, const char* buttonName, const char* captionText) {
    list = NamedList(listName);
    change = NamedButton(buttonName, TrNoop("Change"));
    caption = new QLabel(Q(Tr(captionText)));
    caption->setBuddy(list);
}

void FormatRefsControl::Show(const Absender& profile, const std::vector<std::int32_t>& formats) {
    list->clear();
    for (std::int32_t number : formats) {
        // References count from 1: with three formats, number 3 means formats[2], while 0 and 4
        // match none. Such a number is still listed, with an empty name, and the test keeps the
        // access inside the vector.
        const bool known = number >= 1 && static_cast<std::size_t>(number) <= profile.formats.size();
        list->addItem(Q(FormatLine(number, known ? AnsiView(profile.formats[number - 1].ExchForm) : AnsiView())));
    }
}

// The row texts are the only place where the references are held, so the numbers are read back
// from them. A row in which no number is recognised is left out, which is why rows have to keep
// the form that FormatNumberOf understands.
std::vector<std::int32_t> FormatRefsControl::Numbers() const {
    std::vector<std::int32_t> numbers;
    for (int row = 0; row < list->count(); ++row)
        if (const auto number = FormatNumberOf(list->item(row)->text().toStdString()))
            numbers.push_back(*number);
    return numbers;
}

// Changes only the rows, not the profile; the caller gets the new choice through Numbers().
void FormatRefsControl::Choose(QWidget& parent, const Absender& profile, const char* dialogCaption) {
    ListEntries source;
    for (const Datenformat3& format : profile.formats)
        source.push_back({ToUtf8(format.ExchForm), {}});
    ListEntries chosen;
    for (int row = 0; row < list->count(); ++row)
        chosen.push_back({list->item(row)->text().toStdString(), {}});
    TListMover mover(&parent);
    mover.setWindowTitle(Q(Tr(dialogCaption)));
    mover.SourceText().setText(Q(Tr("All data formats")));
    mover.DestText().setText(Q(Tr("Available data formats")));
    mover.Helptext1().setText(Q(Tr("Move all available formats into the right list.")));
    mover.Helptext2().setText(Q(Tr("The preferred format is placed first.")));
    if (mover.LoadAndDisplay(source, chosen, true) != QDialog::Accepted)
        return;
    // Reached only after OK, so cancelling keeps the old rows. The order from the dialog is kept,
    // because the first format is the preferred one.
    list->clear();
    for (const ListEntry& entry : chosen)
        list->addItem(Q(entry.text));
}

void FormatRefsControl::SetEnabled(bool enabled) {
    list->setEnabled(enabled);
    change->setEnabled(enabled);
    caption->setEnabled(enabled);
}

// Contact persons

EngpartContactsPage::EngpartContactsPage()
    : memoFunkt_(new QPlainTextEdit), memoCaption_(new QLabel(Q(Tr("Function (max. 10; one each line)")))),
      plants_(NamedList("ListAbsStandorte")), plantsCaption_(new QLabel(Q(Tr("Plants / Sites")))),
      changePlants_(NamedButton("ButtonChgStandorte", TrNoop("Change"))),
      remove_(NamedButton("ButtonRemoveAnspr", TrNoop("Remove"))) {
    auto* list = NamedList("ListAnsprech");
    auto* add = NamedButton("ButtonNeuAnspr", TrNoop("Add"));
    auto* form = new QFormLayout;
    // The calls to Build number the fields in sequence, so the name has to come before
    // kContactRows.
    fields_.Build<Ansprech3>(*form, kContactName);
    memoFunkt_->setObjectName("MemoFunkt");
    memoFunkt_->setToolTip("3.3.x.2  M");
    memoFunkt_->setMaximumHeight(memoFunkt_->fontMetrics().lineSpacing() * 6);
    memoCaption_->setBuddy(memoFunkt_);
    form->addRow(memoCaption_, memoFunkt_);
    fields_.Build<Ansprech3>(*form, kContactRows);
    auto* plantsRow = new QHBoxLayout;
    plants_->setMaximumHeight(plants_->fontMetrics().lineSpacing() * 5);
    plantsRow->addWidget(plants_, 1);
    plantsRow->addWidget(changePlants_, 0, Qt::AlignTop);
    plantsCaption_->setBuddy(plants_);
    form->addRow(plantsCaption_, plantsRow);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(ListColumn(list, add, remove_), 1);
    layout->addLayout(form, 2);

    // Created after the fields, because the hooks refer to them. Without a profile the count is 0;
    // the other hooks use profile_ unchecked and so rely on being called only while one is loaded.
    list_ = std::make_unique<RecordList>(
        *list, *add, *remove_,
        RecordList::Hooks{
            .count = [this] { return profile_ ? profile_->contacts.size() : 0; },
            .line =
                [this](std::size_t i) { return NameLine(profile_->contacts[i].Anspr, TrNoop("<New contact person>")); },
            .show = [this](std::size_t i) { Show(i); },
            .store = [this](std::size_t i) { StoreRecord(i); },
            .add = [this] { return AddContact(*profile_).has_value(); },
            .remove = [this](std::size_t i) { return RemoveContact(*profile_, i); },
            .enable = [this](bool enabled) { Enable(enabled); },
            .nameField = &fields_.Edit(0),
        });
    // Keeps the list row in step with the name while it is typed, before the record is stored. The
    // signal also comes when the program sets a different text, not just from typing.
    connect(&fields_.Edit(0), &QLineEdit::textChanged, this,
            [this](const QString& text) { list_->Rename(text.toStdString()); });
    // A function fills one sheet field, and a contact has ten at most.
    LimitLines(*memoFunkt_, kMaxFunctions, kFunctionWidth);
    connect(changePlants_, &QPushButton::clicked, this, [this] { SelectPlants(); });
    ShowTermsOn(*memoFunkt_,
                TermsMenu(*this,
                          {{TrNoop("Recommended terms"),
                            {TrNoop("Partner data"), TrNoop("Coordination"), TrNoop("Communication"),
                             TrNoop("System administration"), TrNoop("Hotline"), TrNoop("Offline systems"),
                             TrNoop("Generating systems"), TrNoop("File formats"), TrNoop("Organisation data")}}},
                          [this](const QString& term) { AddFunction(term); }));
}

EngpartContactsPage::~EngpartContactsPage() = default;

// The pointer is set first, because the reload reads the records through the hooks.
void EngpartContactsPage::Load(Absender& profile) {
    profile_ = &profile;
    list_->Reload();
}

// The list is cleared while the profile is still set, since its hooks read through that pointer.
void EngpartContactsPage::Clear() {
    list_->Clear();
    profile_ = nullptr;
}

void EngpartContactsPage::Show(std::size_t index) {
    Ansprech3& contact = profile_->contacts[index];
    fields_.Show(contact);
    // The stored count may be out of range, as it comes with the profile: 12 is cut to 10 and -1
    // to 0, so the span stays inside the array.
    SetMemoLines(
        *memoFunkt_,
        std::span(contact.Funkt).first(static_cast<std::size_t>(std::clamp(contact.numFunkt, 0, kMaxFunctions))));
    plants_->clear();
    for (PlantRef plant : ContactPlants(contact)) {
        const std::optional<AnsiString> name = PlantName(*profile_, plant);
        // One reference that matches no plant discards the whole assignment, in the contact itself
        // and not just on screen. The rows added so far are removed too, so that StoreRecord does
        // not write them back. Returning at once also ends the loop over the plants that were just
        // reset.
        if (!name) {
            SetContactPlants(contact, {});
            plants_->clear();
            MyWin().ShowMessage(Format(Tr("Problem with contact person: \"%s\"\r\nPlant table reset."), contact.Anspr));
            return;
        }
        auto* item = new QListWidgetItem(Q(ToUtf8(*name)));
        // The packed reference travels with the row, so StoreRecord recovers the plant from it and
        // not from the displayed name, which need not be unique.
        item->setData(Qt::UserRole, PackPlant(plant));
        plants_->addItem(item);
    }
}

// Writes the whole screen back into the contact, including the fields that SetVersion3 has
// disabled, so their contents survive.
void EngpartContactsPage::StoreRecord(std::size_t index) {
    Ansprech3& contact = profile_->contacts[index];
    fields_.Store(contact);
    const std::vector<AnsiString> functions = MemoLines(*memoFunkt_);
    // Emptied first, so that a shorter list leaves nothing behind: going from three functions to
    // one clears the second and third.
    contact.Funkt.fill({});
    // Capped at the size of the array; the copy below relies on this number.
    contact.numFunkt = static_cast<std::int32_t>(std::min<std::size_t>(functions.size(), kMaxFunctions));
    std::copy_n(functions.begin(), contact.numFunkt, contact.Funkt.begin());
    std::vector<PlantRef> plants;
    for (int row = 0; row < plants_->count(); ++row)
        plants.push_back(UnpackPlant(plants_->item(row)->data(Qt::UserRole).toInt()));
    SetContactPlants(contact, plants);
}

void EngpartContactsPage::Enable(bool enabled) {
    // Without a record the fields are emptied, so the data of a contact removed last do not stay
    // on screen.
    if (!enabled) {
        fields_.Clear();
        SetMemoLines(*memoFunkt_, {});
        plants_->clear();
    }
    fields_.SetEnabled(enabled);
    memoFunkt_->setEnabled(enabled);
    memoCaption_->setEnabled(enabled);
    // Has to come last: enabling all fields has also enabled the second phone and the SMS number,
    // which depend on the sheet version.
    SetVersion3(version3_);
}

// The version is remembered, because Enable applies it again at each change of record. Even for
// version 3 these controls stay disabled while there is no profile or no contact. Only their state
// changes, not their contents.
void EngpartContactsPage::SetVersion3(bool version3) {
    version3_ = version3;
    const bool enabled = version3 && profile_ && !profile_->contacts.empty();
    for (std::size_t field : {kPhone2, kSms}) {
        fields_.Edit(field).setEnabled(enabled);
        fields_.Caption(field).setEnabled(enabled);
    }
    plants_->setEnabled(enabled);
    changePlants_->setEnabled(enabled);
    plantsCaption_->setEnabled(enabled);
}

// Appends the term as a line of its own. With nine lines it becomes the tenth; with ten it is
// dropped without a message.
void EngpartContactsPage::AddFunction(const QString& term) {
    if (!memoFunkt_->isEnabled())
        return;
    const QString text = memoFunkt_->toPlainText();
    if (text.isEmpty())
        memoFunkt_->setPlainText(term);
    else if (text.split('\n').size() < kMaxFunctions)
        memoFunkt_->setPlainText(text + '\n' + term);
}

// Works on the rows of the current contact only; StoreRecord later takes them into the profile.
void EngpartContactsPage::SelectPlants() {
    if (list_->Current() < 0)
        return;
    ListEntries all;
    // Name and packed reference go through the dialog together, so the reference comes back with
    // each chosen entry.
    for (const PlantEntry& plant : AllPlants(*profile_))
        all.push_back({ToUtf8(plant.name), PackPlant(plant.plant)});
    ListEntries chosen;
    for (int row = 0; row < plants_->count(); ++row)
        chosen.push_back({plants_->item(row)->text().toStdString(), plants_->item(row)->data(Qt::UserRole).toInt()});
    TListMover mover(this);
    mover.setWindowTitle(Q(Tr("Select plants")));
    mover.SourceText().setText(Q(Tr("Available plants")));
    mover.DestText().setText(Q(Tr("Assigned plants")));
    mover.Helptext1().setText(Q(Tr("Please move all assigned plants into the right hand list.")));
    mover.Helptext2().clear();
    if (mover.LoadAndDisplay(all, chosen, false) != QDialog::Accepted)
        return;
    // Tested after the dialog. Too many plants reject the whole choice, and the former assignment
    // stays.
    if (chosen.size() > kMaxReferences) {
        MyWin().ShowError(Format(Tr("A contact person can be responsible for at most %d plants."), kMaxReferences));
        return;
    }
    plants_->clear();
    for (const ListEntry& entry : chosen) {
        auto* item = new QListWidgetItem(Q(entry.text));
        // The cast throws if an entry carries any other type, so both lists given to the dialog
        // have to hold this integer type.
        item->setData(Qt::UserRole, std::any_cast<std::int32_t>(entry.object));
        plants_->addItem(item);
    }
}

// File formats

EngpartFormatsPage::EngpartFormatsPage() : remove_(NamedButton("ButtonRemoveFormat", TrNoop("Remove"))) {
    auto* list = NamedList("ListExchForm");
    auto* add = NamedButton("ButtonNeuFormat", TrNoop("Add"));
    auto* form = new QFormLayout;
    // Built before the list below, which takes field 0 as its name field.
    fields_.Build<Datenformat3>(*form, kFormatRows);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(ListColumn(list, add, remove_), 1);
    layout->addLayout(form, 2);

    // Follows the same pattern as the contacts, except that removing a record also notifies the
    // owner.
    list_ = std::make_unique<RecordList>(
        *list, *add, *remove_,
        RecordList::Hooks{
            .count = [this] { return profile_ ? profile_->formats.size() : 0; },
            .line =
                [this](std::size_t i) { return NameLine(profile_->formats[i].ExchForm, TrNoop("<New file format>")); },
            .show = [this](std::size_t i) { Show(i); },
            .store = [this](std::size_t i) { fields_.Store(profile_->formats[i]); },
            .add = [this] { return AddFormat(*profile_).has_value(); },
            .remove =
                [this](std::size_t i) {
                    // Runs before the format goes, even if the removal is then refused, so an
                    // owner can still work with the old numbers. References are positions counted
                    // from 1: when the second of three formats is erased, the third becomes number
                    // 2.
                    if (beforeRemove)
                        beforeRemove();
                    const bool removed = RemoveFormat(*profile_, i);
                    // Called only when a format has really gone, so beforeRemove is not
                    // necessarily followed by it.
                    if (removed && afterRemove)
                        afterRemove();
                    return removed;
                },
            .enable =
                [this](bool enabled) {
                    // Emptying the fields keeps the values of the last removed format from staying
                    // visible.
                    if (!enabled)
                        fields_.Clear();
                    fields_.SetEnabled(enabled);
                },
            .nameField = &fields_.Edit(0),
        });
    connect(&fields_.Edit(0), &QLineEdit::textChanged, this,
            [this](const QString& text) { list_->Rename(text.toStdString()); });
    std::vector<const char*> textFormats{"CLDATA", "DXF",  "HPGL", "HPGL2", "HTML", "IGES",  "POSTSCRIPT",
                                         "ROBCAD", "STEP", "STL",  "TEXT",  "TIFF", "VDAFS", "VDAIS"};
    ShowTermsOn(fields_.Edit(0),
                TermsMenu(*this, {{TrNoop("Recommended terms"), textFormats}, {TrNoop("Binary Formats"), kCadTerms}},
                          [this](const QString& term) { TermChosen(term); }));
}

EngpartFormatsPage::~EngpartFormatsPage() = default;

// Keeps a pointer to the caller's profile and edits it in place; it is set before the reload,
// which counts the formats through it.
void EngpartFormatsPage::Load(Absender& profile) {
    profile_ = &profile;
    list_->Reload();
}

// The pointer is reset last, because clearing the list can still call hooks that need it.
void EngpartFormatsPage::Clear() {
    list_->Clear();
    profile_ = nullptr;
}

void EngpartFormatsPage::Show(std::size_t index) {
    fields_.Show(profile_->formats[index]);
}

// Replaces the whole name, unlike AddFunction, which appends. Setting the text also signals a
// change, so the list row is renamed with it.
void EngpartFormatsPage::TermChosen(const QString& term) {
    if (fields_.Edit(0).isEnabled())
        fields_.Edit(0).setText(term);
}

// Gives other screens the same terms as the binary formats menu here. The list is constant and
// lives as long as the program, so the reference may be kept.
const std::vector<const char*>& CadSystemTerms() {
    return kCadTerms;
}

} // namespace qx5
