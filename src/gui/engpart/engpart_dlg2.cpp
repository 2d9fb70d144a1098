/*
 * Runs a three-page dialog over one company, one location and one contact of a partner's profile,
 * together with the own settings used towards that partner. ShowEngpart2 loads the profile into em
 * and the own profile into ownData, cuts em down to what the pages can show, fills the controls
 * and runs the dialog. The edits stay in the controls until OK, when accept has Store copy them
 * into em and then writes the file.
 */
#include "gui/engpart/engpart_dlg2.h"

#include "common/dialogs/my_windows.h"
#include "engdat/engpart/engpart_edit.h"
#include "gui/engpart/engpart_controls.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qx5 {

using namespace engpart;

namespace {

const FieldRow<Firma3> kCompanyRows[] = {
    {"EditAbsBez", TrNoop("Company (short)"), &Firma3::Bez, 20, "2.1.1  M"},
    {"EditAbsPartnerNr", TrNoop("Partner number"), &Firma3::Partnernr, 17,
     "2.1.2 Partner's Customer/Vendor Code at your company"},
    {"EditAbsFirma", TrNoop("Company"), &Firma3::Name, 35, "2.2.1  M"},
};

const FieldRow<Anschrift3> kSiteRows[] = {
    {"EditAbsWerkBez", TrNoop("Plant (short)"), &Anschrift3::Bez, 20, "2.2.2"},
    {"EditAbsWerkPartner", TrNoop("Partner number, plant"), &Anschrift3::PartnerNr, 17, ""},
    {"EditAbsWerk", TrNoop("Plant"), &Anschrift3::Werk, 35, ""},
    {"EditAbsStr", TrNoop("Street"), &Anschrift3::Str, 35, ""},
    {"EditAbsPLZOrt", TrNoop("ZIP code / postcode"), &Anschrift3::PLZOrt, 10, ""},
    {"EditAbsOrt", TrNoop("City"), &Anschrift3::Ort, 35, ""},
    {"EditAbsPFach", TrNoop("PO box"), &Anschrift3::PFach, 35, ""},
    {"EditAbsPLZPFach", TrNoop("ZIP code (PO box)"), &Anschrift3::PLZPFach, 10, ""},
    {"EditAbsOrtPFach", TrNoop("City (PO box)"), &Anschrift3::OrtPFach, 35, ""},
    {"EditAbsLand", TrNoop("Country"), &Anschrift3::Land, 3, ""},
    {"EditAbsLandCode", TrNoop("Country code"), &Anschrift3::LandCode, 2, ""},
};
// Positions in kSiteRows, which EnableVersion3 passes to site_.Edit and site_.Caption. Inserting
// or moving rows above them changes which fields the version choice switches, so these two must be
// changed along with the table.
constexpr std::size_t kPlantShort = 0;
constexpr std::size_t kPlantPartner = 1;

const FieldRow<Ansprech3> kContactRows[] = {
    {"EditAbsAnspr", TrNoop("Contact person"), &Ansprech3::Anspr, 35, ""},
    {"EditAbsAbt", TrNoop("Department"), &Ansprech3::Abt, 35, ""},
    {"EditAbsTelNr", TrNoop("Phone"), &Ansprech3::TelNr, 17, ""},
    {"EditAbsFaxNr", TrNoop("Fax"), &Ansprech3::FaxNr, 17, ""},
    {"EditAbsEMail", TrNoop("Email"), &Ansprech3::EMail, 255, ""},
    {"EditAbsAdrCode", TrNoop("Address code"), &Ansprech3::AdrCode, 14, ""},
};

} // namespace

TEngpartDlg2::TEngpartDlg2(QWidget* parent)
    : QDialog(parent), pages_(new QTabWidget),
      version_("rgVersion", TrNoop("ENGPART version"), {TrNoop("Version 2"), TrNoop("Version 3")}) {
    setWindowTitle(Q(Tr("ENGPART - Partner setup")));
    pages_->addTab(BuildAddressPage(), Q(Tr("Address")));
    pages_->addTab(BuildContactPage(), Q(Tr("Contact person")));
    pages_->addTab(BuildSettingsPage(), Q(Tr("Own settings and ENGDAT")));
    auto* buttons = OkCancelButtons(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_, 1);
    layout->addWidget(buttons);
    // Switching versions emits this signal for the button going off and for the one going on.
    // EnableVersion3 reads the choice afresh, so the repeated call does no harm.
    connect(&version_.Group(), &QButtonGroup::idToggled, this, [this] { EnableVersion3(); });
}

TEngpartDlg2::~TEngpartDlg2() = default;

QWidget* TEngpartDlg2::BuildAddressPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    company_.Build<Firma3>(*form, kCompanyRows);
    site_.Build<Anschrift3>(*form, kSiteRows);
    return page;
}

QWidget* TEngpartDlg2::BuildContactPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    contact_.Build<Ansprech3>(*form, kContactRows);
    form->addRow(Q(Tr("Functions")), new QLabel(Q(Tr("PARTNER DATA"))));
    return page;
}

QWidget* TEngpartDlg2::BuildSettingsPage() {
    partnerId_ = new QLineEdit;
    partnerId_->setObjectName("EditEmpPartnerNr");
    partnerId_->setMaxLength(17);
    partnerId_->setToolTip("3.1.2");
    auto* own = new QFormLayout;
    own->addRow(Q(Tr("Partner number")), partnerId_);
    kompression_.Build(*own);
    return engdat_.BuildPage({.beforeVersion = version_.Box(), .above = own});
}

bool TEngpartDlg2::ShowEngpart2(const Path& file) {
    fileName = file;
    if (!LoadProfiles(fileName, em, ownData))
        return false;
    em.MatchOwnSettings(ownData);
    // contact_.Show below and Store later both take contacts.front(), so there has to be at least
    // one contact.
    if (em.contacts.empty())
        AddContact(em);
    // The reduction comes before the references below are taken; Store later reaches for the same
    // first company and first location.
    em.KeepOneLocation();
    const Firma3& company = em.firmen.front();
    const Anschrift3& site = company.werke.front();
    company_.Show(company);
    site_.Show(site);
    contact_.Show(em.contacts.front());
    // Without an own plant or location the pointer is null: the partner number shows empty, the
    // compression shows its default values, and Store leaves em.plants alone.
    const OwnSettingsLoc* setting = em.plants.empty() || em.plants[0].locs.empty() ? nullptr : &em.plants[0].locs[0];
    RecordFields::SetTextOf(*partnerId_, setting ? AnsiView(setting->partnerID) : AnsiView());
    kompression_.Show(setting ? setting->kompr : Kompression{});
    // A profile that never had a sheet version (0) counts as version 3, and so it shows.
    version_.SetIndex(em.header.EngVersion == 2 ? 0 : 1);
    engdat_.Show(site);
    // The toggle signal comes only when the choice changes, so the enabled state is also set here,
    // for a profile whose version was already selected.
    EnableVersion3();
    pages_->setCurrentIndex(0);
    return exec() == QDialog::Accepted;
}

void TEngpartDlg2::EnableVersion3() {
    const bool version3 = version_.Index() == 1;
    for (std::size_t field : {kPlantShort, kPlantPartner}) {
        site_.Edit(field).setEnabled(version3);
        site_.Caption(field).setEnabled(version3);
    }
}

void TEngpartDlg2::Store() {
    // Index 0 is stored as 2 and index 1 as 3. A profile that came with version 0 is therefore
    // saved as 3 unless the operator picks version 2.
    em.header.EngVersion = version_.Index() + 2;
    Firma3& company = em.firmen.front();
    Anschrift3& site = company.werke.front();
    company_.Store(company);
    site_.Store(site);
    // The location carries the company name too, so it is copied after company_.Store has taken
    // over the name just entered.
    site.Firma = company.Name;
    Ansprech3& contact = em.contacts.front();
    contact_.Store(contact);
    if (contact.numFunkt <= 0) {
        // So that the contact choice for sheets offers it.
        contact.Funkt[0] = ToAnsi(Tr("Partner Data"));
        contact.numFunkt = 1;
    }
    if (!em.plants.empty() && !em.plants[0].locs.empty()) {
        OwnSettingsLoc& setting = em.plants[0].locs[0];
        kompression_.Store(setting.kompr);
        setting.partnerID = RecordFields::TextOf(*partnerId_);
    }
    engdat_.Store(site);
}

// PadDataKey works on the controls and so has to run before Store reads them. If saving fails, the
// error is shown and the dialog closes as cancelled, which makes ShowEngpart2 return false.
void TEngpartDlg2::accept() {
    engdat_.PadDataKey();
    Store();
    try {
        em.SaveToFile(fileName);
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
        return QDialog::reject();
    }
    QDialog::accept();
}

} // namespace qx5
