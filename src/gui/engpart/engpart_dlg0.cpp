/*
 * Edits one Absender profile in a tabbed dialog, working on the caller's object through AB_ from
 * ShowEngpart1 until CloseEngpart1. Companies and their sites are run by two RecordLists, the
 * second of which depends on the current company of the first; contacts, formats, CAD systems and
 * departments have pages of their own. Those pages refer to plants and formats held elsewhere in
 * the profile, so the dialog stores them before such an entry is removed and refreshes them
 * afterwards. The chosen sheet version decides what may be edited, and RgVersionClick passes it on
 * to the lists and pages.
 */
#include "gui/engpart/engpart_dlg0.h"

#include "common/dialogs/my_windows.h"
#include "engdat/engpart/engpart_edit.h"
#include "gui/engpart/engpart_controls.h"
#include "gui/engpart/engpart_record_pages.h"
#include "gui/partner_widgets/list_dialogs.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qx5 {

using namespace engpart;

namespace {

// Shared by both forms and by the prompt for a new name, so that a name accepted there also fits
// the field it is shown in later.
constexpr int kBezWidth = 20;

// These fields belong to a site, not to a company, although they have a page of their own. Bez has
// to stay first: PageChanged takes the site's list line from Edit(0).
const FieldRow<Anschrift3> kAddressRows[] = {
    {"EditAbsBez", TrNoop("Company (short)"), &Anschrift3::Bez, kBezWidth, "3.1.1  M"},
    {"EditAbsPartnerNr", TrNoop("Internal Trading Partner ID"), &Anschrift3::PartnerNr, 17, "3.1.2"},
    {"EditAbsFirma", TrNoop("Company"), &Anschrift3::Firma, 35, "3.2.1  M"},
    {"EditAbsWerk", TrNoop("Plant"), &Anschrift3::Werk, 35, "3.2.2"},
    {"EditAbsStr", TrNoop("Street"), &Anschrift3::Str, 35, "3.2.3  M"},
    {"EditAbsPLZOrt", TrNoop("ZIP code / postcode"), &Anschrift3::PLZOrt, 10, "3.2.4"},
    {"EditAbsOrt", TrNoop("City"), &Anschrift3::Ort, 35, "3.2.5  M"},
    {"EditAbsPFach", TrNoop("PO box"), &Anschrift3::PFach, 35, "3.2.6"},
    {"EditAbsPLZPFach", TrNoop("ZIP code (PO box)"), &Anschrift3::PLZPFach, 10, "3.2.7"},
    {"EditAbsOrtPFach", TrNoop("City (PO box)"), &Anschrift3::OrtPFach, 35, "3.2.8"},
    {"EditAbsLand", TrNoop("Country"), &Anschrift3::Land, 3, "3.2.9"},
    {"EditAbsLandCode", TrNoop("Country code"), &Anschrift3::LandCode, 2, "3.2.10"},
};

// Bez comes first here too, as the company's list line follows Edit(0) while it is typed.
const FieldRow<Firma3> kCompanyRows[] = {
    {"EditWerkBez", TrNoop("Company (short)"), &Firma3::Bez, kBezWidth, "3.1.1  M"},
    {"EditWerkPartnerNr", TrNoop("Partner number"), &Firma3::Partnernr, 17, "3.1.2"},
    {"EditWerkFirma", TrNoop("Company"), &Firma3::Name, 35, "3.2.1  M"},
};

/// Asks for the short name of a new company or location; none when cancelled.
std::optional<AnsiString> AskShortName(QWidget& parent, const char* caption) {
    QInputDialog ask(&parent);
    ask.setWindowTitle(Q(Tr(caption)));
    ask.setLabelText(Q(Tr("Short identifier")));
    ask.setTextValue(Q(Tr("Plant")));
    ask.setObjectName("AskShortName");
    // QInputDialog has no length setting, so the limit is put on the edit inside it. It also cuts
    // a prefilled text longer than 20 characters.
    if (auto* edit = ask.findChild<QLineEdit*>())
        edit->setMaxLength(kBezWidth);
    // Cancelling is what gives no name; an accepted empty text is returned as an empty name.
    if (ask.exec() != QDialog::Accepted)
        return std::nullopt;
    return ToAnsi(ask.textValue().toStdString());
}

// Anything but an explicit Yes counts as a refusal, including a box that is closed in another way.
bool AskWarning(const std::string& text) {
    return MyWin().MessageDialog(
               {.text = text, .buttons = {TModalResult::mrYes, TModalResult::mrNo}, .type = TMsgDlgType::mtWarning}) ==
           TModalResult::mrYes;
}

} // namespace

TEngpartDlg0::TEngpartDlg0(QWidget* parent)
    : QDialog(parent), pages_(new QTabWidget),
      version2_(new QRadioButton(Q(Tr("Version 2: One plant, multiple departments")))),
      version3_(new QRadioButton(Q(Tr("Version 3: Mulitiple plants, no departments")))),
      listWerke_(NamedList("ListWerke")), listStandort_(NamedList("ListStandort")),
      buttonWerkNeu_(NamedButton("ButtonWerkNeu", TrNoop("Add"))),
      buttonWerkDelete_(NamedButton("ButtonWerkDelete", TrNoop("Remove"))),
      buttonStandortNeu_(NamedButton("ButtonStandortNeu", TrNoop("Add"))),
      buttonStandortDelete_(NamedButton("ButtonStandortDelete", TrNoop("Remove"))), contacts_(new EngpartContactsPage),
      formats_(new EngpartFormatsPage), cad_(new EngpartCadPage), departments_(new EngpartDepartmentsPage(*this)) {
    setWindowTitle(Q(Tr("ENGPART - Preferences")));
    pages_->setUsesScrollButtons(false); // every page's tab in sight
    // The two Build calls create the edits of address_ and company_, so they must come before the
    // lists below, which take Edit(0) as their name field.
    pages_->addTab(BuildAddressPage(), Q(Tr("Address")));
    pages_->addTab(BuildPlantsPage(), Q(Tr("Plants")));
    pages_->addTab(contacts_, Q(Tr("Contact persons")));
    pages_->addTab(formats_, Q(Tr("File formats")));
    pages_->addTab(cad_, Q(Tr("Generating systems")));
    pages_->addTab(departments_, Q(Tr("Departments")));

    auto* buttons = OkCancelButtons(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addWidget(buttons);
    resize(720, 520);

    // The store hook ignores its index, because CopyScreenToFirma works on the current company.
    // There is no enable hook; the company fields are switched by the sheet version in
    // RgVersionClick.
    companies_ = std::make_unique<RecordList>(*listWerke_, *buttonWerkNeu_, *buttonWerkDelete_,
                                              RecordList::Hooks{
                                                  .count = [this] { return AB_ ? AB_->firmen.size() : 0; },
                                                  .line = [this](std::size_t i) { return ToUtf8(AB_->firmen[i].Bez); },
                                                  .show = [this](std::size_t i) { CopyFirmaToScreen(i); },
                                                  .store = [this](std::size_t) { CopyScreenToFirma(); },
                                                  .add = [this] { return AskNewCompany(); },
                                                  .remove = [this](std::size_t i) { return RemoveCompany(i); },
                                                  .enable = {},
                                                  .nameField = &company_.Edit(0),
                                              });
    // Created after companies_, which currFirma() uses without a null check. Without a current
    // company count gives 0, so line and show are not asked for a site.
    sites_ =
        std::make_unique<RecordList>(*listStandort_, *buttonStandortNeu_, *buttonStandortDelete_,
                                     RecordList::Hooks{
                                         .count = [this] { return currFirma() ? currFirma()->werke.size() : 0; },
                                         .line = [this](std::size_t i) { return ToUtf8(currFirma()->werke[i].Bez); },
                                         .show = [this](std::size_t i) { CopyStandortToScreen(i); },
                                         .store = [this](std::size_t) { CopyScreenToStandort(); },
                                         .add = [this] { return AskNewSite(); },
                                         .remove = [this](std::size_t i) { return RemoveSite(i); },
                                         .enable = {},
                                         .nameField = &address_.Edit(0),
                                     });
    connect(&company_.Edit(0), &QLineEdit::textChanged, this,
            [this](const QString& text) { companies_->Rename(text.toStdString()); });
    // One connection is enough: the two buttons exclude each other, so choosing either of them
    // toggles version3_.
    connect(version3_, &QRadioButton::toggled, this, [this] { RgVersionClick(); });
    connect(pages_, &QTabWidget::currentChanged, this, [this](int index) { PageChanged(index); });
    // The CAD and receiver screens hold format numbers. They are stored before a format goes, so
    // that the removal works on current records and no outdated numbers are written back later.
    formats_->beforeRemove = [this] {
        cad_->Store();
        departments_->Store();
    };
    formats_->afterRemove = [this] { RefreshFormats(); };
}

TEngpartDlg0::~TEngpartDlg0() = default;

QWidget* TEngpartDlg0::BuildAddressPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    address_.Build<Anschrift3>(*form, kAddressRows);
    return page;
}

QWidget* TEngpartDlg0::BuildPlantsPage() {
    auto* version = new QGroupBox(Q(Tr("ENGPART version")));
    version->setObjectName("rgVersion");
    auto* versionLayout = new QVBoxLayout(version);
    // Both buttons need the same parent, since radio buttons exclude each other among siblings.
    versionLayout->addWidget(version2_);
    versionLayout->addWidget(version3_);

    auto* companyForm = new QFormLayout;
    company_.Build<Firma3>(*companyForm, kCompanyRows);
    auto* companies = new QGroupBox(Q(Tr("Company / Plant")));
    auto* companiesLayout = new QHBoxLayout(companies);
    companiesLayout->addLayout(ListColumn(listWerke_, buttonWerkNeu_, buttonWerkDelete_), 1);
    companiesLayout->addLayout(companyForm, 2);

    auto* sites = new QGroupBox(Q(Tr("Plant / Site")));
    auto* sitesLayout = new QHBoxLayout(sites);
    sitesLayout->addLayout(ListColumn(listStandort_, buttonStandortNeu_, buttonStandortDelete_), 1);
    // The space beside the list stays empty because a site's fields are on the address page.
    sitesLayout->addStretch(2);

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(version);
    layout->addWidget(companies, 1);
    layout->addWidget(sites, 1);
    return page;
}

// Gives 0 for version 2 and 1 for version 3, so adding 2 yields the sheet version that
// CloseEngpart1 writes.
int TEngpartDlg0::VersionChoice() const {
    return version3_->isChecked() ? 1 : 0;
}

void TEngpartDlg0::SetVersionChoice(int choice) {
    (choice == 0 ? version2_ : version3_)->setChecked(true);
}

int TEngpartDlg0::aktFirma() const {
    return companies_->Current();
}

int TEngpartDlg0::aktStandort() const {
    return sites_->Current();
}

// Null without a profile, without a current company, or with an index past the end. The pointer
// leads into the profile and should not be kept over an addition or removal.
Firma3* TEngpartDlg0::currFirma() const {
    const int index = aktFirma();
    return AB_ && index >= 0 && static_cast<std::size_t>(index) < AB_->firmen.size()
               ? &AB_->firmen[static_cast<std::size_t>(index)]
               : nullptr;
}

// The site index counts within the current company, so without a company there is no site either.
Anschrift3* TEngpartDlg0::currStandort() const {
    Firma3* company = currFirma();
    const int index = aktStandort();
    return company && index >= 0 && static_cast<std::size_t>(index) < company->werke.size()
               ? &company->werke[static_cast<std::size_t>(index)]
               : nullptr;
}

void TEngpartDlg0::ShowEngpart1(Absender& profile) {
    AB_ = &profile;
    // No choice has the value -1, so the RgVersionClick at the end takes effect even when the last
    // profile shown had the same version.
    lastVersion_ = -1;
    {
        // A profile that never had a sheet version (0) is treated as version 3 everywhere, and so it shows.
        const QSignalBlocker quiet(version3_);
        // With the signal let through, RgVersionClick would run here, before the lists and pages
        // have been given the new profile.
        SetVersionChoice(profile.header.EngVersion == 2 ? 0 : 1);
    }
    companies_->Reload();
    contacts_->Load(profile);
    formats_->Load(profile);
    cad_->Load(profile);
    departments_->Load(profile);
    // The tab is reset after the loading, because leaving the formats page runs PageChanged, which
    // stores the pages into their profile.
    pages_->setCurrentIndex(0);
    lastPage_ = 0;
    RgVersionClick();
}

// Stores what is still on the screen when ok is set, then lets go of the profile either way.
// Records left earlier have already been copied, as the lists do that whenever another one is
// shown.
void TEngpartDlg0::CloseEngpart1(bool ok) {
    if (ok && AB_) {
        // Choice 1 becomes version 3. A profile that came with version 0 therefore leaves with 3
        // unless version 2 was picked.
        AB_->header.EngVersion = VersionChoice() + 2;
        // This covers the current site as well, since CopyScreenToFirma ends by storing it.
        companies_->StoreCurrent();
        contacts_->Store();
        cad_->Store();
        formats_->Store();
        departments_->Store();
    }
    ClearAll();
}

// AB_ is reset last because the hooks read it. Once companies_ is cleared no company is current,
// so currStandort() is null and a late store of a site does nothing.
void TEngpartDlg0::ClearAll() {
    companies_->Clear();
    sites_->Clear();
    contacts_->Clear();
    formats_->Clear();
    cad_->Clear();
    departments_->Clear();
    AB_ = nullptr;
}

void TEngpartDlg0::CopyFirmaToScreen(std::size_t index) {
    const Firma3& company = AB_->firmen[index];
    company_.Show(company);
    // The site hooks read currFirma(), so the company being shown must already be the current one
    // in companies_.
    sites_->Reload();
}

void TEngpartDlg0::CopyScreenToFirma() {
    Firma3* company = currFirma();
    if (!company)
        return;
    company_.Store(*company);
    companies_->Rename(ToUtf8(company->Bez));
    // The address page shows a site of this company. It has to be stored while the company is
    // still current, or its edits would be lost on a change of company.
    CopyScreenToStandort();
}

void TEngpartDlg0::CopyScreenToStandort() {
    if (Anschrift3* site = currStandort())
        address_.Store(*site);
}

void TEngpartDlg0::CopyStandortToScreen(std::size_t index) {
    address_.Show(currFirma()->werke[index]);
}

// Version 2 locks the company fields and bars adding or removing companies and sites, while the
// address fields stay editable. An unchanged choice returns early; lastVersion_ is set at the end,
// once the lists and pages have been told.
void TEngpartDlg0::RgVersionClick() {
    const int choice = VersionChoice();
    if (choice == lastVersion_)
        return;
    const bool version3 = choice == 1;
    company_.SetEnabled(version3);
    companies_->SetAddAllowed(version3);
    companies_->SetRemoveAllowed(version3);
    sites_->SetAddAllowed(version3);
    sites_->SetRemoveAllowed(version3);
    contacts_->SetVersion3(version3);
    cad_->SetVersion3(version3);
    departments_->SetVersion3(version3);
    lastVersion_ = choice;
}

// False both when the prompt is cancelled and when AddCompany adds nothing, which tells the list
// that there is no new record to show.
bool TEngpartDlg0::AskNewCompany() {
    const std::optional<AnsiString> bez = AskShortName(*this, TrNoop("New company or plant"));
    return bez && AddCompany(*AB_, *bez).has_value();
}

bool TEngpartDlg0::AskNewSite() {
    Firma3* company = currFirma();
    if (!company)
        return false;
    const std::optional<AnsiString> bez = AskShortName(*this, TrNoop("New plant or site"));
    return bez && AddSite(*company, *bez).has_value();
}

// The question comes first, so that a No leaves everything untouched. Contacts and departments are
// stored before the removal, because the refresh that follows it shows them from the profile and
// would drop unsaved edits.
bool TEngpartDlg0::RemoveCompany(std::size_t index) {
    if (!AskWarning(Tr("Delete Company / Plant?")))
        return false;
    contacts_->Store();
    departments_->Store();
    // The namespace is needed, since the member of the same name hides the function that changes
    // the profile.
    if (!engpart::RemoveCompany(*AB_, index))
        return false;
    // These sites belonged to the removed company. After removing company 0 of three, the former
    // company 1 has index 0, and a site still current could be stored into it.
    sites_->Clear();
    RefreshReferences();
    return true;
}

bool TEngpartDlg0::RemoveSite(std::size_t index) {
    if (!AskWarning(Tr("Delete plant / site?")))
        return false;
    contacts_->Store();
    departments_->Store();
    // The cast needs a current company. That holds because the site list has entries just while
    // there is one.
    if (!engpart::RemoveSite(*AB_, static_cast<std::size_t>(aktFirma()), index))
        return false;
    RefreshReferences();
    return true;
}

// Follows the removal of a company or site, after which plant references on these pages may no
// longer match what they show.
void TEngpartDlg0::RefreshReferences() {
    contacts_->Refresh();
    departments_->RefreshReceiver();
}

void TEngpartDlg0::RefreshFormats() {
    cad_->Refresh();
    departments_->RefreshReceiver();
}

void TEngpartDlg0::PageChanged(int index) {
    // The site's short name is edited on the address page; its line in the plants list follows it.
    if (lastPage_ == 0 && index != 0)
        sites_->Rename(address_.Edit(0).text().toStdString());
    // The other pages name formats as the format list does, so what was typed there counts from now on.
    if (lastPage_ == pages_->indexOf(formats_) && index != lastPage_) {
        // The order counts: the screens are stored first, because the refresh takes its data from
        // the records. Formats are stored before it as well, so that the other pages pick up the
        // new names.
        cad_->Store();
        departments_->Store();
        formats_->Store();
        RefreshFormats();
    }
    // The signal carries just the new index, so the page being left has to be remembered here for
    // the next change.
    lastPage_ = index;
}

void TEngpartDlg0::AllPlantsToList(const Absender& profile, QListWidget& list) {
    for (const PlantEntry& plant : AllPlants(profile)) {
        auto* item = new QListWidgetItem(Q(ToUtf8(plant.name)));
        // The reference travels with the item as one number, so two plants with the same name can
        // still be told apart.
        item->setData(Qt::UserRole, PackPlant(plant.plant));
        list.addItem(item);
    }
}

// None when the dialog is cancelled or no line is selected. Otherwise the name is the line's text
// and the reference is unpacked from the item; nothing is written to the profile here, which is
// left to the caller.
std::optional<PlantEntry> TEngpartDlg0::SelectAPlant() {
    TfmSelectFromList select(this);
    select.setWindowTitle(Q(Tr("Plant")));
    AllPlantsToList(*AB_, select.List());
    if (select.exec() != QDialog::Accepted || select.SelectedIndex() < 0)
        return std::nullopt;
    const QListWidgetItem& item = *select.List().item(select.SelectedIndex());
    return PlantEntry{ToAnsi(item.text().toStdString()), UnpackPlant(item.data(Qt::UserRole).toInt())};
}

} // namespace qx5
