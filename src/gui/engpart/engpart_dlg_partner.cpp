/*
 * Extends the shared profile dialog with the partner's compression and encryption, the own
 * settings used towards the partner, and the ENGDAT choices. The partner's locations travel
 * through the two overridden copy methods, which the base class calls. The own settings take a
 * separate path: aktPlant and aktLocation name the record on screen, SaveOwnSettings writes the
 * fields back to it, and ShowOwnPlant and ShowOwnLocation move on to another. Saving therefore has
 * to come before either index changes. All of it collects in EM, which accept writes to the file.
 */
#include "gui/engpart/engpart_dlg_partner.h"

#include "common/dialogs/my_windows.h"
#include "engdat/engpart/engpart_edit.h"
#include "foundation/numbers.h"
#include "gui/engpart/engpart_record_pages.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qx5 {

using namespace engpart;

namespace {

constexpr int kIdWidth = 17;
constexpr int kMethodWidth = 40;
// Position within CadPage().Fields() of the field whose caption the constructor replaces; it has
// to follow the order of the fields on that page.
constexpr std::size_t kOsVersionField = 3;

// Creates the input without a parent; the layout it is later added to gives it one. An empty hint
// sets no tooltip.
QLineEdit* Field(const char* name, int maxLength, const char* hint = "") {
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    edit->setMaxLength(maxLength);
    if (*hint)
        edit->setToolTip(Q(hint));
    return edit;
}

} // namespace

TEngpartDlgPartner::TEngpartDlgPartner(QWidget* parent)
    : TEngpartDlg0(parent), compPartner_(Field("EditCompPartner", kMethodWidth, "5.3.1")),
      keyModePartner_(Field("EditKeyModePartner", kMethodWidth, "5.4.1")), keysPartner_(new QPlainTextEdit),
      ownPlant_(new QComboBox), ownIdPlant_(Field("EditOwnIDPlant", kIdWidth)),
      ownLocations_(NamedList("ListOwnLocation")), ownId_(Field("EditOwnID", kIdWidth)) {
    setWindowTitle(Q(Tr("ENGPART - Partner company profile")));
    Pages().setTabText(Pages().indexOf(&CadPage()), Q(Tr("CAD systems / Encryption")));
    CadPage().Fields().Caption(kOsVersionField).setText(Q(Tr("Version")));
    keysPartner_->setObjectName("MemoKeyPartner");
    keysPartner_->setToolTip("5.4.2");
    keysPartner_->setMaximumHeight(keysPartner_->fontMetrics().lineSpacing() * 5);
    // The limit matches what CopyScreenToStandort can store: it keeps at most kMaxKeys keys.
    LimitLines(*keysPartner_, kMaxKeys, kMethodWidth);
    CadPage().Extra().addRow(Q(Tr("Compression (Method)")), compPartner_);
    CadPage().Extra().addRow(Q(Tr("Encryption (Method)")), keyModePartner_);
    CadPage().Extra().addRow(Q(Tr("Encryption (Key)")), keysPartner_);
    Pages().addTab(BuildOwnSettingsPage(), Q(Tr("Own settings")));
    Pages().addTab(BuildEngdatPage(), Q(Tr("ENGDAT")));
}

TEngpartDlgPartner::~TEngpartDlgPartner() = default;

QWidget* TEngpartDlgPartner::BuildOwnSettingsPage() {
    ownPlant_->setObjectName("ComboOwnPlant");
    ownIdPlant_->setToolTip(Q(Tr("Own customer or supplier ID assigned by partner")));
    auto* applyIdPlants = NamedButton("ButtonOwnIDPlant", TrNoop("Apply to all plants"));
    auto* plantForm = new QFormLayout;
    plantForm->addRow(Q(Tr("Company / Plant")), ownPlant_);
    auto* idRow = new QHBoxLayout;
    idRow->addWidget(ownIdPlant_, 1);
    idRow->addWidget(applyIdPlants);
    plantForm->addRow(Q(Tr("Customer / supplier ID")), idRow);
    auto* plantBox = new QGroupBox(Q(Tr("Company / Plant settings")));
    plantBox->setLayout(plantForm);

    auto* applyIdSites = NamedButton("ButtonOwnID", TrNoop("Apply to all sites"));
    auto* applyCompression = NamedButton("ButtonAllPlants1", TrNoop("Apply to all plants"));
    auto* locationForm = new QFormLayout;
    auto* locationIdRow = new QHBoxLayout;
    locationIdRow->addWidget(ownId_, 1);
    locationIdRow->addWidget(applyIdSites);
    locationForm->addRow(Q(Tr("Customer / supplier ID")), locationIdRow);
    ownKompression_.Build(*locationForm, applyCompression);
    auto* locationBox = new QGroupBox(Q(Tr("Plant / Site settings")));
    auto* locationLayout = new QHBoxLayout(locationBox);
    auto* listColumn = new QVBoxLayout;
    listColumn->addWidget(new QLabel(Q(Tr("Plant / Site"))));
    listColumn->addWidget(ownLocations_, 1);
    locationLayout->addLayout(listColumn, 1);
    locationLayout->addLayout(locationForm, 2);

    // The order matters, because SaveOwnSettings still finds the old plant through aktPlant. Going
    // from entry 0 to entry 2 first writes the fields to EM.plants[0], then ShowOwnPlant sets
    // aktPlant to 2 and loads that plant's values. The other way round, the old values would land
    // in the new plant.
    connect(ownPlant_, &QComboBox::currentIndexChanged, this, [this](int index) {
        SaveOwnSettings();
        ShowOwnPlant(index);
    });
    // Saves under the old aktLocation before the new row becomes current, for the same reason as
    // with the plants above.
    connect(ownLocations_, &QListWidget::currentRowChanged, this, [this](int row) {
        SaveOwnSettings();
        ShowOwnLocation(row);
    });
    connect(applyIdPlants, &QPushButton::clicked, this, [this] {
        for (OwnSettingsPlant& plant : EM.plants)
            plant.partnerID = RecordFields::TextOf(*ownIdPlant_);
    });
    // Reaches the locations of the current plant alone, whereas the compression button below goes
    // through the locations of all plants.
    connect(applyIdSites, &QPushButton::clicked, this, [this] {
        if (OwnSettingsPlant* plant = OwnPlant())
            for (OwnSettingsLoc& location : plant->locs)
                location.partnerID = RecordFields::TextOf(*ownId_);
    });
    // Copies just the compression method; the other members of each location's kompr stay as they
    // are. The values go straight into EM, so the operator need not visit the locations for them
    // to be saved.
    connect(applyCompression, &QPushButton::clicked, this, [this] {
        const AnsiString compression = ToAnsi(ownKompression_.Compression().currentText().toStdString());
        for (OwnSettingsPlant& plant : EM.plants)
            for (OwnSettingsLoc& location : plant.locs)
                location.kompr.Compression = compression;
    });

    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(plantBox);
    layout->addWidget(locationBox, 1);
    return page;
}

QWidget* TEngpartDlgPartner::BuildEngdatPage() {
    auto* applyAll = NamedButton("ButtonEngDatAlle", TrNoop("Apply to all plants"));
    connect(applyAll, &QPushButton::clicked, this, [this] { ApplyEngdatToAll(); });
    return engdat_.BuildPage({.belowVersion = applyAll});
}

bool TEngpartDlgPartner::ShowEngpartPartner(const Path& file) {
    Filename = file;
    if (!LoadProfiles(Filename, EM, ownData))
        return false;
    ShowEngpart1(EM);
    // One index serves both ownData.firmen and EM.plants from here on, and likewise their
    // locations, so the settings are matched to the own profile before ShowOwnPlant uses them.
    EM.MatchOwnSettings(ownData);
    {
        // Clearing and filling the box would emit currentIndexChanged, and its handler would save
        // leftover field contents into the plants just loaded. With the signal held back,
        // ShowOwnPlant(0) is called by hand below.
        const QSignalBlocker quiet(ownPlant_);
        ownPlant_->clear();
        for (const Firma3& company : ownData.firmen)
            ownPlant_->addItem(Q(ToUtf8(company.Bez)));
        ownPlant_->setCurrentIndex(0);
    }
    aktPlant = aktLocation = -1;
    ShowOwnPlant(0);
    return exec() == QDialog::Accepted;
}

// Both the partner's data and the own settings still on screen have to reach EM before it is
// saved. When saving fails, the base class's reject is called directly, since the one of this
// class would run CloseEngpart1 a second time.
void TEngpartDlgPartner::accept() {
    CloseEngpart1(true);
    SaveOwnSettings();
    try {
        EM.SaveToFile(Filename);
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
        TEngpartDlg0::reject();
        return;
    }
    TEngpartDlg0::accept();
}

// Own settings may already have been changed in EM by then, through a switch of plant or an apply
// button. They stay in memory, as the file is written in accept alone.
void TEngpartDlgPartner::reject() {
    CloseEngpart1(false);
    TEngpartDlg0::reject();
}

// Needs a current company, with index inside its list of locations.
void TEngpartDlgPartner::CopyStandortToScreen(std::size_t index) {
    TEngpartDlg0::CopyStandortToScreen(index);
    const Anschrift3& site = currFirma()->werke[index];
    RecordFields::SetTextOf(*compPartner_, site.KompPartner.Compression);
    RecordFields::SetTextOf(*keyModePartner_, site.KompPartner.KeyMode);
    // The stored count is brought into range before it sizes the span: -1 shows no keys, and a
    // count above kMaxKeys shows the first kMaxKeys.
    SetMemoLines(*keysPartner_,
                 std::span(site.KompPartner.Keys)
                     .first(static_cast<std::size_t>(std::clamp(site.KompPartner.numKeys, 0, kMaxKeys))));
    engdat_.Show(site);
}

void TEngpartDlgPartner::CopyScreenToStandort() {
    TEngpartDlg0::CopyScreenToStandort();
    Anschrift3* site = currStandort();
    if (!site)
        return;
    site->KompPartner.Compression = RecordFields::TextOf(*compPartner_);
    site->KompPartner.KeyMode = RecordFields::TextOf(*keyModePartner_);
    const std::vector<AnsiString> keys = MemoLines(*keysPartner_);
    // Emptying the array first keeps old keys from surviving behind a shorter list: going from
    // three keys to one leaves the second and third empty.
    site->KompPartner.Keys.fill({});
    site->KompPartner.numKeys = static_cast<std::int32_t>(std::min<std::size_t>(keys.size(), kMaxKeys));
    std::copy_n(keys.begin(), site->KompPartner.numKeys, site->KompPartner.Keys.begin());
    engdat_.Store(*site);
}

// Gives null when no plant is current or the index lies beyond EM.plants, as with -1 from an empty
// box. The pointer leads into the vector, so it is good only until EM.plants changes.
OwnSettingsPlant* TEngpartDlgPartner::OwnPlant() {
    return aktPlant >= 0 && static_cast<std::size_t>(aktPlant) < EM.plants.size()
               ? &EM.plants[static_cast<std::size_t>(aktPlant)]
               : nullptr;
}

OwnSettingsLoc* TEngpartDlgPartner::OwnLocation() {
    OwnSettingsPlant* plant = OwnPlant();
    return plant && aktLocation >= 0 && static_cast<std::size_t>(aktLocation) < plant->locs.size()
               ? &plant->locs[static_cast<std::size_t>(aktLocation)]
               : nullptr;
}

// Loads without saving, so callers save the previous plant first. The row signal is blocked while
// the list is rebuilt, which is why ShowOwnLocation(0) is called explicitly; for a plant without
// locations it shows empty values.
void TEngpartDlgPartner::ShowOwnPlant(int index) {
    aktPlant = index;
    aktLocation = -1;
    const OwnSettingsPlant* plant = OwnPlant();
    RecordFields::SetTextOf(*ownIdPlant_, plant ? AnsiView(plant->partnerID) : AnsiView());
    const QSignalBlocker quiet(ownLocations_);
    ownLocations_->clear();
    if (index >= 0 && static_cast<std::size_t>(index) < ownData.firmen.size())
        for (const Anschrift3& site : ownData.firmen[static_cast<std::size_t>(index)].werke)
            ownLocations_->addItem(Q(ToUtf8(site.Bez)));
    ownLocations_->setCurrentRow(0);
    ShowOwnLocation(0);
}

void TEngpartDlgPartner::ShowOwnLocation(int index) {
    aktLocation = index;
    const OwnSettingsLoc* location = OwnLocation();
    RecordFields::SetTextOf(*ownId_, location ? AnsiView(location->partnerID) : AnsiView());
    ownKompression_.Show(location ? location->kompr : Kompression{});
}

// Does nothing for a record that is not there, so it can be called before a plant or location has
// been chosen.
void TEngpartDlgPartner::SaveOwnSettings() {
    if (OwnSettingsLoc* location = OwnLocation()) {
        location->partnerID = RecordFields::TextOf(*ownId_);
        ownKompression_.Store(location->kompr);
    }
    if (OwnSettingsPlant* plant = OwnPlant())
        plant->partnerID = RecordFields::TextOf(*ownIdPlant_);
}

// Reads the controls into a copy of the current location and spreads four ENGDAT members from
// there to all locations of all companies, the current one included. Their addresses, keys and
// other members stay untouched.
void TEngpartDlgPartner::ApplyEngdatToAll() {
    Anschrift3 shown;
    if (const Anschrift3* site = currStandort())
        shown = *site;
    engdat_.Store(shown);
    for (Firma3& company : EM.firmen)
        for (Anschrift3& site : company.werke) {
            site.Forwarding = shown.Forwarding;
            site.CodeEngDatCodiert = shown.CodeEngDatCodiert;
            // Stores the version as its list position counted from 1, so index 0 becomes the text
            // 1.
            site.VerEngDat = IntToAnsi(EngdatVersionIndex(shown.VerEngDat) + 1);
            site.EngDatName = shown.EngDatName;
        }
}

} // namespace qx5
