/*
 * Edits the ENGDAT settings of one set: version, sender and receiver contacts, envelope details,
 * file naming and files. SetEngDatSet takes a set that this widget does not own and loads it into
 * the controls, the version box switches sheets, and SaveData writes the controls back. Versions 1
 * and 2 share one sheet, version 3 has its own. Writing goes by difference: loadedVersion_,
 * writeAll_ and shownUserPart_ record what was shown, so that untouched values stay as stored.
 */
#include "gui/engdat/engdat_edit_frame.h"

#include "engdat/engdat_set_abstract.h"
#include "gui/engdat/engdat_files_frame.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// The routing field is shown and saved for version 2 but not for version 1, which ends at field
// 15. On the version 3 sheet the same number is the routing code.
constexpr int kRouting = 16;
constexpr int kLastV1Field = 15;

// Settings that name no kind of identification take the stations' Odette IDs, as the package's envelope does. Shown
// as the partner's own choice, they would be saved so, with an empty identification.
TUNHSenderType ShownSenderType(const TEngDatEnhancedV1V2* enhanced) {
    return enhanced && !enhanced->GetField(EnhancedField::UnhSenderType).empty() ? enhanced->UNHSenderType()
                                                                                 : TUNHSenderType::sndSSID;
}

// Also takes null, which LoadEngdatV1 passes when the enhanced settings are not of the version 1
// and 2 type; the receiver is then shown as SSID.
TUNHReceiverType ShownReceiverType(const TEngDatEnhancedV1V2* enhanced) {
    return enhanced && !enhanced->GetField(EnhancedField::UnhReceiverType).empty() ? enhanced->UNHReceiverType()
                                                                                   : TUNHReceiverType::rcvSSID;
}
constexpr std::string_view kNoUserPart = "00000";

// The rows stand in display order, and the number is the field index in the contact's field group.
// An empty caption marks a continuation line, such as the second to fourth address lines.
const std::vector<TfrEngContact::Row>& V1V2Rows() {
    static const std::vector<TfrEngContact::Row> rows{
        {"Edit_V1V2SDEPartyname", TrNoop("Party name"), 0},
        {"Edit_V1V2SDEPartyNCoded", TrNoop("Party name (coded)"), 1},
        {"Edit_V1V2SDE_InternalID", TrNoop("Internal ID"), 6},
        {"Edit_V1V2SDE_Adr1", TrNoop("Address"), 2},
        {"Edit_V1V2SDE_Adr2", "", 3},
        {"Edit_V1V2SDE_Adr3", "", 4},
        {"Edit_V1V2SDE_Adr4", "", 5},
        {"Edit_V1V2SDECountryCode", TrNoop("Country code"), 7},
        {"Edit_V1V2SDEPersonalRouting", TrNoop("Personal routing"), kRouting},
        {"Edit_V1V2SDE_Department1", TrNoop("Department"), 8},
        {"Edit_V1V2SDE_Department2", "", 9},
        {"Edit_V1V2SDE_Phone", TrNoop("Phone"), 10},
        {"Edit_V1V2SDE_PhoneExt", TrNoop("Phone ext."), 11},
        {"Edit_V1V2SDE_Fax", TrNoop("Fax"), 13},
        {"Edit_V1V2SDE_Mail", TrNoop("Email"), 15},
        {"Edit_V1V2SDE_Telex", TrNoop("Telex"), 12},
        {"Edit_V1V2SDE_Teletex", TrNoop("Teletex"), 14},
    };
    return rows;
}

// The numbers index the same field groups as in V1V2Rows, partly with another meaning: field 3 is
// the second address line there and the street number here, field 11 the phone extension there and
// the cell phone here. Fields 1, 9, 12 and 14 have no row, so a save from this sheet leaves them
// alone.
const std::vector<TfrEngContact::Row>& V3Rows() {
    static const std::vector<TfrEngContact::Row> rows{
        {"Edit_V3SDE_Partyname", TrNoop("Party name"), 0},
        {"Edit_V3SDE_RoutingCode", TrNoop("Routing code"), 16},
        {"Edit_V3SDE_InternalID", TrNoop("Internal ID"), 6},
        {"Edit_V3SDE_AdrStreetName", TrNoop("Street"), 2},
        {"Edit_V3SDE_AdrStreetNr", TrNoop("Street number"), 3},
        {"Edit_V3SDE_AdrPostal", TrNoop("ZIP code / postcode"), 4},
        {"Edit_V3SDE_AdrCity", TrNoop("City"), 5},
        {"Edit_V3SDE_CountryC", TrNoop("Country code"), 7},
        {"Edit_V3SDE_Department", TrNoop("Department"), 8},
        {"Edit_V3SDE_ContactSurename", TrNoop("Contact surname"), 17},
        {"Edit_V3SDE_ContactGivenN", TrNoop("Contact given name"), 18},
        {"Edit_V3SDE_Phone", TrNoop("Phone"), 10},
        {"Edit_V3SDE_CellPhone", TrNoop("Cell phone"), 11},
        {"Edit_V3SDE_Fax", TrNoop("Fax"), 13},
        {"Edit_V3SDE_Mail", TrNoop("Email"), 15},
    };
    return rows;
}

// Registers the caption in `sections` as well, because InitFrame sets the captions in bold from
// these lists.
QLabel* Section(const char* caption, std::vector<QLabel*>& sections) {
    auto* label = new QLabel(Q(Tr(caption)));
    sections.push_back(label);
    return label;
}

void AddItems(QComboBox& box, std::initializer_list<const char*> items) {
    for (const char* item : items)
        box.addItem(Q(Tr(item)));
}

/// The user part of file names as the edit shows it: five characters, filled up with zeros.
std::string PaddedUserPart(const std::string& text) {
    // Zeros are added on the right and the result is cut to five: "AB" becomes "AB00000" and then
    // "AB000", while "ABCDEFG" becomes "ABCDE".
    return text.empty() ? std::string(kNoUserPart) : (text + std::string(kNoUserPart)).substr(0, kNoUserPart.size());
}

QWidget* Scrolled(QWidget* content) {
    auto* scroll = new QScrollArea;
    // The content follows the width of the area; with the horizontal bar switched off, a wider
    // form could not be scrolled into view.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership of the content.
    scroll->setWidget(content);
    return scroll;
}

} // namespace

// Builds one label and edit per row. fields_, edits_ and labels_ grow together, so one position in
// all three belongs to the same row; Edit and ShowField rely on that.
TfrEngContact::TfrEngContact(const std::vector<Row>& rows, QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    for (const Row& row : rows) {
        auto* edit = new QLineEdit;
        edit->setObjectName(row.name);
        auto* label = new QLabel(*row.caption ? Q(Tr(row.caption)) : QString());
        label->setBuddy(edit);
        form->addRow(label, edit);
        fields_.push_back(row.field);
        edits_.push_back(edit);
        labels_.push_back(label);
    }
}

// Returns null for a field this form has no row for. Callers either take the number from Fields()
// or, for the routing, use a form built from V1V2Rows.
QLineEdit* TfrEngContact::Edit(int field) const {
    const auto found = std::ranges::find(fields_, field);
    return found == fields_.end() ? nullptr : edits_[found - fields_.begin()];
}

// Hides or shows the label with the edit; a field without a row is ignored. The text stays in a
// hidden edit.
void TfrEngContact::ShowField(int field, bool visible) {
    const auto found = std::ranges::find(fields_, field);
    if (found == fields_.end())
        return;
    edits_[found - fields_.begin()]->setVisible(visible);
    labels_[found - fields_.begin()]->setVisible(visible);
}

// Fills the boxes before connecting them, so that adding items calls no handler, and then runs the
// three handlers once to hide what does not fit the first items. The handlers reach the rows
// through layout(), so the form has to be installed by then.
TfrEngEnhancedV1V2::TfrEngEnhancedV1V2(QWidget* parent) : QWidget(parent) {
    AddItems(ComboBox_V1V2A_AbsenderID, {TrNoop("Sender SSID"), TrNoop("Defined by partner")});
    AddItems(ComboBox_V1V2A_EmpfaengerID,
             {TrNoop("Receiver SSID"), TrNoop("Receiver SFID"), TrNoop("Defined by partner")});
    // The shown text is also the stored value: LoadEngdatV1 looks the code up by text, and
    // SaveEngDatV1 writes the current text back.
    AddItems(ComboBox_V1V2A_CharEncoding, {"UNOA", "UNOB", "UNOC"});
    AddItems(ComboBox_V1V2A_Compression, {TrNoop("no compression"), TrNoop("GZIP (VDA4951)")});
    AddItems(ComboBox_V1V2A_Stempel, {TrNoop("Time stamp"), TrNoop("Odette/GALIA format")});
    Edit_V1V2A_FreieStellen.setMaxLength(5);
    Label_GaliaStartwert.setText(Q(Tr("Start value")));

    // The panel wraps the edit without margins and serves as the form row, so the handlers can
    // switch the whole row by its panel.
    const auto partnerPanel = [](QWidget& panel, QLineEdit& edit) {
        auto* row = new QHBoxLayout(&panel);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(&edit);
    };
    partnerPanel(GridPanel4, Edit_V1V2a_AbsenderPartnervorgabe);
    partnerPanel(GridPanel5, Edit_V1V2a_EmpfaengerPartnervorgabe);

    auto* form = new QFormLayout(this);
    form->addRow(Section(TrNoop("Sender"), sections));
    form->addRow(Q(Tr("Sender ID")), &ComboBox_V1V2A_AbsenderID);
    form->addRow(Q(Tr("Defined by partner")), &GridPanel4);
    form->addRow(Q(Tr("Reply address")), &Edit_V1V2A_RuecksendeAdr);
    form->addRow(Section(TrNoop("Receiver"), sections));
    form->addRow(Q(Tr("Receiver ID")), &ComboBox_V1V2A_EmpfaengerID);
    form->addRow(Q(Tr("Defined by partner")), &GridPanel5);
    form->addRow(Q(Tr("Forwarding address")), &Edit_V1V2a_WeiterleitungsAdr);
    form->addRow(Section(TrNoop("Details"), sections));
    form->addRow(Q(Tr("Character set")), &ComboBox_V1V2A_CharEncoding);
    form->addRow(Q(Tr("Compression")), &ComboBox_V1V2A_Compression);
    form->addRow(Section(TrNoop("File naming"), sections));
    form->addRow(Q(Tr("User filename (5 chars)")), &Edit_V1V2A_FreieStellen);
    form->addRow(Q(Tr("File stamp")), &ComboBox_V1V2A_Stempel);
    form->addRow(&Label_GaliaStartwert, &Edit_V1V2A_GaliaStartwert);

    connect(&ComboBox_V1V2A_AbsenderID, &QComboBox::currentIndexChanged, this, [this] { SenderIDChange(); });
    connect(&ComboBox_V1V2A_EmpfaengerID, &QComboBox::currentIndexChanged, this, [this] { ReceiverIDChange(); });
    connect(&ComboBox_V1V2A_Stempel, &QComboBox::currentIndexChanged, this, [this] { StempelChange(); });
    for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {&ComboBox_V1V2A_AbsenderID, "ComboBox_V1V2A_AbsenderID"},
             {&Edit_V1V2a_AbsenderPartnervorgabe, "Edit_V1V2a_AbsenderPartnervorgabe"},
             {&Edit_V1V2A_RuecksendeAdr, "Edit_V1V2A_RuecksendeAdr"},
             {&ComboBox_V1V2A_EmpfaengerID, "ComboBox_V1V2A_EmpfaengerID"},
             {&Edit_V1V2a_EmpfaengerPartnervorgabe, "Edit_V1V2a_EmpfaengerPartnervorgabe"},
             {&Edit_V1V2a_WeiterleitungsAdr, "Edit_V1V2a_WeiterleitungsAdr"},
             {&ComboBox_V1V2A_CharEncoding, "ComboBox_V1V2A_CharEncoding"},
             {&ComboBox_V1V2A_Compression, "ComboBox_V1V2A_Compression"},
             {&Edit_V1V2A_FreieStellen, "Edit_V1V2A_FreieStellen"},
             {&ComboBox_V1V2A_Stempel, "ComboBox_V1V2A_Stempel"},
             {&Edit_V1V2A_GaliaStartwert, "Edit_V1V2A_GaliaStartwert"}})
        widget->setObjectName(name);
    SenderIDChange();
    ReceiverIDChange();
    StempelChange();
}

// Item 1 is the partner's own sender ID. Any other choice hides its row and empties the edit, so
// switching away and back does not bring a typed ID back.
void TfrEngEnhancedV1V2::SenderIDChange() {
    const bool byPartner = ComboBox_V1V2A_AbsenderID.currentIndex() == 1;
    static_cast<QFormLayout*>(layout())->setRowVisible(&GridPanel4, byPartner);
    if (!byPartner)
        Edit_V1V2a_AbsenderPartnervorgabe.clear();
}

// Works as for the sender, but the partner's own ID is item 2 here, since this list has the SFID
// in between.
void TfrEngEnhancedV1V2::ReceiverIDChange() {
    const bool byPartner = ComboBox_V1V2A_EmpfaengerID.currentIndex() == 2;
    static_cast<QFormLayout*>(layout())->setRowVisible(&GridPanel5, byPartner);
    if (!byPartner)
        Edit_V1V2a_EmpfaengerPartnervorgabe.clear();
}

// The start value belongs to the Odette/GALIA stamp alone; returning to the time stamp discards
// it.
void TfrEngEnhancedV1V2::StempelChange() {
    const bool galia = ComboBox_V1V2A_Stempel.currentIndex() != 0;
    Label_GaliaStartwert.setVisible(galia);
    Edit_V1V2A_GaliaStartwert.setVisible(galia);
    if (!galia)
        Edit_V1V2A_GaliaStartwert.clear();
}

TfrEngdatEdit::TfrEngdatEdit(QWidget* parent)
    : QWidget(parent), ComboBox_EngDatVersion(new QComboBox), frSDEV1(new TfrEngContact(V1V2Rows())),
      frRDEV1(new TfrEngContact(V1V2Rows())), frEngEnhancedV1V21(new TfrEngEnhancedV1V2),
      frEngdatFiles1(new TfrEngdatFiles), frSDEV3(new TfrEngContact(V3Rows())), frRDEV3(new TfrEngContact(V3Rows())),
      frEngdatFiles2(new TfrEngdatFiles), detailsV3_(new QWidget) {
    // The index is cast directly to TEngDatVersion and back, so the items have to stay in the
    // order of its values, 0 to 3.
    AddItems(*ComboBox_EngDatVersion, {TrNoop("no ENGDAT"), TrNoop("ENGDAT version 1"), TrNoop("ENGDAT version 2"),
                                       TrNoop("ENGDAT version 3 (XML)")});
    auto* head = new QHBoxLayout(&Panel_EngDatHead);
    head->setContentsMargins(0, 0, 0, 0);
    head->addWidget(ComboBox_EngDatVersion);
    head->addStretch();
    BuildV1V2();
    BuildV3();
    // As the first page added, the sheet for versions 1 and 2 is the current one from the start.
    // ComboBox_EngDatVersionChange compares with the current page to see whether it has to switch.
    PageControl1.addWidget(&TabSheet_EngDatV1V2);
    PageControl1.addWidget(&TabSheet_EngDatV3);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&Panel_EngDatHead);
    layout->addWidget(&PageControl1, 1);
    // Takes up the free height while PageControl1 is hidden, so that the version box stays at the
    // top.
    layout->addStretch();
    for (auto [widget, name] : std::initializer_list<std::pair<QWidget*, const char*>>{
             {ComboBox_EngDatVersion, "ComboBox_EngDatVersion"},
             {&PageControl1, "PageControl1"},
             {&PageControl_EngV1V2, "PageControl_EngV1V2"},
             {&PageControl_EngV3, "PageControl_EngV3"},
             {frSDEV1, "frSDEV1"},
             {frRDEV1, "frRDEV1"},
             {frSDEV3, "frSDEV3"},
             {frRDEV3, "frRDEV3"},
             {frEngdatFiles1, "frEngdatFiles1"},
             {frEngdatFiles2, "frEngdatFiles2"},
             {&Edit_V3a_CharSet, "Edit_V3a_CharSet"},
             {&Edit_V3a_Language, "Edit_V3a_Language"},
             {&ComboBox_V3a_FileCompression, "ComboBox_V3a_FileCompression"},
             {&Edit_V3_FreieStellen, "Edit_V3_FreieStellen"},
             {&ComboBox_V3_Stempel, "ComboBox_V3_Stempel"},
             {&Edit_V3_GaliaStartwert, "Edit_V3_GaliaStartwert"}})
        widget->setObjectName(name);
    connect(ComboBox_EngDatVersion, &QComboBox::currentIndexChanged, this, [this] { ComboBox_EngDatVersionChange(); });
    // Comes last because it needs the tabs and section captions that BuildV1V2 and BuildV3 create.
    InitFrame(true);
}

// The files tab has to stay the fourth one, since InitFrame shows or hides it by index 3.
void TfrEngdatEdit::BuildV1V2() {
    PageControl_EngV1V2.addTab(Scrolled(frSDEV1), Q(Tr("Sender (SDE)")));
    PageControl_EngV1V2.addTab(Scrolled(frRDEV1), Q(Tr("Receiver (RDE)")));
    PageControl_EngV1V2.addTab(Scrolled(frEngEnhancedV1V21), Q(Tr("Details")));
    PageControl_EngV1V2.addTab(Scrolled(frEngdatFiles1), Q(Tr("Files (EFC,DSD)")));
    auto* layout = new QVBoxLayout(&TabSheet_EngDatV1V2);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&PageControl_EngV1V2);
    connect(&PageControl_EngV1V2, &QTabWidget::currentChanged, this, [this] {
        if (QWidget* sheet = PageControl_EngV1V2.currentWidget())
            sheet->setFocus();
    });
}

void TfrEngdatEdit::BuildV3() {
    Edit_V3a_CharSet.setText(Q(Tr("Unicode (ISO 10646)")));
    AddItems(ComboBox_V3a_FileCompression, {TrNoop("no compression"), TrNoop("GZIP")});
    AddItems(ComboBox_V3_Stempel, {TrNoop("Time stamp"), TrNoop("Odette/GALIA format")});
    Edit_V3_FreieStellen.setMaxLength(5);
    Label_V3_GaliaStartwert.setText(Q(Tr("Start value:")));
    auto* form = new QFormLayout(detailsV3_);
    form->addRow(Q(Tr("Character set:")), &Edit_V3a_CharSet);
    form->addRow(Q(Tr("Language:")), &Edit_V3a_Language);
    form->addRow(Q(Tr("Compression:")), &ComboBox_V3a_FileCompression);
    form->addRow(Section(TrNoop("File naming"), sectionsV3_));
    form->addRow(Q(Tr("User filename (5 chars):")), &Edit_V3_FreieStellen);
    form->addRow(Q(Tr("File stamp:")), &ComboBox_V3_Stempel);
    form->addRow(&Label_V3_GaliaStartwert, &Edit_V3_GaliaStartwert);
    PageControl_EngV3.addTab(Scrolled(frSDEV3), Q(Tr("Sender (SDE)")));
    PageControl_EngV3.addTab(Scrolled(frRDEV3), Q(Tr("Receiver (RDE)")));
    PageControl_EngV3.addTab(Scrolled(detailsV3_), Q(Tr("Details")));
    PageControl_EngV3.addTab(Scrolled(frEngdatFiles2), Q(Tr("Files (EFC, DSD)")));
    auto* layout = new QVBoxLayout(&TabSheet_EngDatV3);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(&PageControl_EngV3);
    connect(&ComboBox_V3_Stempel, &QComboBox::currentIndexChanged, this, [this] { ComboBox_V3_StempelChange(); });
    // The box was filled before it was connected, so the start value is hidden by this direct
    // call.
    ComboBox_V3_StempelChange();
}

// Puts the frame back to a state without a set. With showFiles false, the files tabs are hidden,
// the version box is locked, and the load and save methods skip the files frames.
void TfrEngdatEdit::InitFrame(bool showFiles) {
    EngDat = nullptr;
    frEngEnhancedV1V21->Edit_V1V2A_FreieStellen.setText(Q(std::string(kNoUserPart)));
    Edit_V3_FreieStellen.setText(Q(std::string(kNoUserPart)));
    std::vector<QLabel*> sections = frEngEnhancedV1V21->sections;
    sections.insert(sections.end(), sectionsV3_.begin(), sectionsV3_.end());
    for (QLabel* section : sections) {
        QFont bold = section->font();
        bold.setBold(true);
        section->setFont(bold);
    }
    const QSignalBlocker quiet(ComboBox_EngDatVersion);
    ComboBox_EngDatVersion->setCurrentIndex(0);
    ComboBox_EngDatVersion->setEnabled(showFiles);
    PageControl1.setVisible(false);
    fShowFiles = showFiles;
    PageControl_EngV1V2.setTabVisible(3, showFiles);
    PageControl_EngV3.setTabVisible(3, showFiles);
}

// Shows another set, or detaches the frame when given null. Pending full writes are dropped,
// because the controls are about to match this set.
void TfrEngdatEdit::SetEngDatSet(TEngDatSetAbstract* aEngDat) {
    EngDat = aEngDat;
    writeAll_ = false;
    if (!EngDat)
        return;
    if (fShowFiles) {
        frEngdatFiles1->InitFrame(EngDat, TEngDatVersion::EngDatNotActive);
        frEngdatFiles2->InitFrame(EngDat, TEngDatVersion::EngDatNotActive);
    }
    // A version outside 0 to 3 is brought to the nearest end, so that it is a valid index of the
    // box.
    const int version = std::clamp(static_cast<int>(EngDat->Version()), 0, 3);
    loadedVersion_ = static_cast<TEngDatVersion>(version);
    {
        // The signal is held back so that the handler does not run in the middle; the load and the
        // handler follow below in a fixed order.
        const QSignalBlocker quiet(ComboBox_EngDatVersion);
        ComboBox_EngDatVersion->setCurrentIndex(version);
    }
    LoadData();
    // Called directly because the signal was blocked. It opens the sheet of the version and sets
    // the visibility of the routing field.
    if (version != 0)
        ComboBox_EngDatVersionChange();
}

// Swaps the set under the controls without loading it, so the operator's input stays. The new set
// need not hold what the controls show, so writeAll_ makes the next save write without comparing.
void TfrEngdatEdit::ReplaceEngDatSet(TEngDatSetAbstract* aEngDat) {
    EngDat = aEngDat;
    writeAll_ = true;
    if (fShowFiles && EngDat) {
        frEngdatFiles1->Rebind(EngDat);
        frEngdatFiles2->Rebind(EngDat);
    }
}

void TfrEngdatEdit::LoadData() {
    if (!EngDat)
        return;
    // Goes by the version box, so the box has to be set before the call.
    switch (ComboBox_EngDatVersion->currentIndex()) {
    case 1: LoadEngdatV1(); break;
    case 2: LoadEngdatV2(); break;
    case 3: LoadEngdatV3(); break;
    default: LoadEngdatV0(); break;
    }
    // The controls now equal the set, so no sender input is pending.
    senderWritten_ = false;
}

// Version 1 passes false to leave the routing out. Fields() yields only fields with an edit, so
// the lookup finds one for each.
void TfrEngdatEdit::LoadContact(const TfrEngContact& frame, const TEngDatFieldGroup& contact, bool withRouting) {
    for (int field : frame.Fields())
        if (withRouting || field != kRouting)
            frame.Edit(field)->setText(Q(contact.GetField(field)));
}

// Without ENGDAT only the sender is loaded, into both kinds of sheet; the receiver and the details
// are loaded once a version is chosen.
void TfrEngdatEdit::LoadEngdatV0() {
    LoadContact(*frSDEV1, EngDat->SDE(), false);
    LoadContact(*frSDEV3, EngDat->SDE(), true);
}

// Serves both detail sheets. Switching the box from the GALIA stamp to the time stamp also empties
// the start value through the box's handler.
void TfrEngdatEdit::LoadNaming(QComboBox& stamp, QLineEdit& start, QLineEdit& userPart) {
    const TEngDatEnhanced& enhanced = EngDat->Enhanced();
    if (enhanced.UseGalia()) {
        stamp.setCurrentIndex(1);
        start.setText(Q(enhanced.GetField(EnhancedField::GaliaPrefix)));
    } else {
        stamp.setCurrentIndex(0);
    }
    // Remembers the padded text, not the stored one: a stored "7" is shown as "70000", and
    // SaveNaming takes "70000" as untouched.
    shownUserPart_ = PaddedUserPart(enhanced.GetField(EnhancedField::UserFilePart));
    userPart.setText(Q(shownUserPart_));
}

void TfrEngdatEdit::LoadEngdatV1() {
    // For a set that is not initialized only the files frame is prepared; contacts and details
    // keep what they showed.
    if (!EngDat->isInitialized()) {
        if (fShowFiles)
            frEngdatFiles1->InitFrame(EngDat, EngDat->Version());
        return;
    }
    TfrEngEnhancedV1V2& details = *frEngEnhancedV1V21;
    LoadContact(*frSDEV1, EngDat->SDE(), false);
    LoadContact(*frRDEV1, EngDat->RDE(), false);
    auto* enhanced = dynamic_cast<TEngDatEnhancedV1V2*>(&EngDat->Enhanced());
    const std::string font = EngDat->Enhanced().GetField(EnhancedField::Font);
    const int fontIndex = details.ComboBox_V1V2A_CharEncoding.findText(Q(font));
    // A character set outside the list is replaced in the set during loading, to match the first
    // item that the box then shows. With fontIndex -1, max gives index 0, "UNOA".
    if (fontIndex < 0)
        EngDat->Enhanced().SetField(EnhancedField::Font, "UNOA");
    details.ComboBox_V1V2A_CharEncoding.setCurrentIndex(std::max(fontIndex, 0));
    const TUNHReceiverType receiver = ShownReceiverType(enhanced);
    details.ComboBox_V1V2A_EmpfaengerID.setCurrentIndex(receiver == TUNHReceiverType::rcvSSID   ? 0
                                                        : receiver == TUNHReceiverType::rcvSFID ? 1
                                                                                                : 2);
    // The stored receiver text is shown only for the partner's own choice; for the two station IDs
    // the edit is hidden.
    if (receiver == TUNHReceiverType::rcvUser)
        details.Edit_V1V2a_EmpfaengerPartnervorgabe.setText(Q(EngDat->Enhanced().GetField(EnhancedField::UnhReceiver)));
    LoadNaming(details.ComboBox_V1V2A_Stempel, details.Edit_V1V2A_GaliaStartwert, details.Edit_V1V2A_FreieStellen);
    details.ComboBox_V1V2A_Compression.setCurrentIndex(EngDat->Enhanced().UseGZip() ? 1 : 0);
    const TUNHSenderType sender = ShownSenderType(enhanced);
    details.ComboBox_V1V2A_AbsenderID.setCurrentIndex(sender == TUNHSenderType::sndUser ? 1 : 0);
    if (sender == TUNHSenderType::sndUser)
        details.Edit_V1V2a_AbsenderPartnervorgabe.setText(Q(EngDat->Enhanced().GetField(EnhancedField::UnhSender)));
    details.Edit_V1V2a_WeiterleitungsAdr.setText(Q(EngDat->Enhanced().GetField(EnhancedField::UnhForward)));
    details.Edit_V1V2A_RuecksendeAdr.setText(Q(EngDat->Enhanced().GetField(EnhancedField::UnhReplyTo)));
    if (fShowFiles) {
        frEngdatFiles1->InitFrame(EngDat, EngDat->Version());
        frEngdatFiles1->LoadFile(0);
    }
}

void TfrEngdatEdit::LoadEngdatV2() {
    LoadEngdatV1();
    // The early return in LoadEngdatV1 ends only that method, so the check is needed again here.
    if (!EngDat->isInitialized())
        return;
    frSDEV1->Edit(kRouting)->setText(Q(EngDat->SDE().GetField(kRouting)));
    frRDEV1->Edit(kRouting)->setText(Q(EngDat->RDE().GetField(kRouting)));
}

void TfrEngdatEdit::LoadEngdatV3() {
    LoadContact(*frSDEV3, EngDat->SDE(), true);
    LoadContact(*frRDEV3, EngDat->RDE(), true);
    const TEngDatEnhanced& enhanced = EngDat->Enhanced();
    ComboBox_V3a_FileCompression.setCurrentIndex(enhanced.UseGZip() ? 1 : 0);
    Edit_V3a_CharSet.setText(Q(enhanced.GetField(EnhancedField::Charset)));
    Edit_V3a_Language.setText(Q(enhanced.GetField(EnhancedField::Language)));
    LoadNaming(ComboBox_V3_Stempel, Edit_V3_GaliaStartwert, Edit_V3_FreieStellen);
    if (fShowFiles) {
        frEngdatFiles2->InitFrame(EngDat, EngDat->Version());
        frEngdatFiles2->LoadFile(0);
    }
}

void TfrEngdatEdit::ComboBox_EngDatVersionChange() {
    if (!EngDat)
        return;
    const int chosen = ComboBox_EngDatVersion->currentIndex();
    // Read before SetVersion overwrites it, as the steps below depend on the version that is being
    // left.
    const TEngDatVersion old = EngDat->Version();
    EngDat->SetVersion(static_cast<TEngDatVersion>(chosen));
    if (chosen <= 0) {
        PageControl1.setVisible(false);
        return;
    }
    PageControl1.setVisible(true);
    const bool v3 = chosen == 3;
    QWidget& sheet = v3 ? TabSheet_EngDatV3 : TabSheet_EngDatV1V2;
    if (!v3) {
        frSDEV1->ShowField(kRouting, chosen == 2);
        frRDEV1->ShowField(kRouting, chosen == 2);
    }
    (v3 ? PageControl_EngV3 : PageControl_EngV1V2).setCurrentIndex(0);
    // Versions 1 and 2 use the same controls, so a switch between them stops here and keeps
    // unsaved input; loading would replace it with the stored values. SetEngDatSet ends here too
    // when this sheet is already current, having just loaded the data.
    const bool between1And2 = !v3 && (old == TEngDatVersion::V1Type || old == TEngDatVersion::V2Type);
    if (between1And2 && PageControl1.currentWidget() == &sheet)
        return;
    PageControl1.setCurrentWidget(&sheet);
    // Applies when a version is chosen for a set that had none; the set reloads before LoadData
    // reads from it.
    if (old == TEngDatVersion::EngDatNotActive)
        EngDat->ReloadData();
    // The set carries its fields over to the other version's sheets, which show them, so that a save keeps them.
    LoadData();
    (v3 ? frEngdatFiles2 : frEngdatFiles1)->VersionChange();
}

// The counterpart of StempelChange for the version 3 sheet, with the same clearing of the start
// value.
void TfrEngdatEdit::ComboBox_V3_StempelChange() {
    const bool galia = ComboBox_V3_Stempel.currentIndex() == 1;
    Label_V3_GaliaStartwert.setVisible(galia);
    Edit_V3_GaliaStartwert.setVisible(galia);
    if (!galia)
        Edit_V3_GaliaStartwert.clear();
}

// Writes one field if it differs from the stored text, if writeAll_ is set, or if the version is
// no longer the loaded one. A set loaded as version 1 and saved as version 2 thus gets its fields
// written even where the texts agree.
void TfrEngdatEdit::Put(TEngDatFieldGroup& group, int index, const std::string& text) {
    // A field shown and left as it was is not written, so that opening and saving stores nothing new: not the own
    // default sender that a partner without one is shown, and no emptied element.
    if (writeAll_ || EngDat->Version() != loadedVersion_ || group.GetField(index) != text)
        group.SetField(index, text);
}

// Goes through the fields that have an edit and that `which` accepts, so that each version writes
// just its own.
void TfrEngdatEdit::SaveContact(const TfrEngContact& frame, TEngDatFieldGroup& contact,
                                const std::function<bool(int)>& which) {
    for (int field : frame.Fields()) {
        if (!which(field))
            continue;
        const std::string text = frame.Edit(field)->text().toStdString();
        // The sender is recognized by its address in the set. The comparison has to come before
        // Put, after which the texts would be equal; the flag later makes SaveData store the
        // sender as the default.
        if (&contact == &EngDat->SDE() && text != contact.GetField(field))
            senderWritten_ = true;
        Put(contact, field, text);
    }
}

// With the time stamp the start value is emptied and the user part is written if edited. With the
// GALIA stamp the start value is written and the stored user part is left as it is.
void TfrEngdatEdit::SaveNaming(const QComboBox& stamp, const QLineEdit& start, const QLineEdit& userPart) {
    TEngDatEnhanced& enhanced = EngDat->Enhanced();
    if (stamp.currentIndex() == 0) {
        if (enhanced.UseGalia() || writeAll_)
            enhanced.SetUseGalia(false);
        Put(enhanced, static_cast<int>(EnhancedField::GaliaPrefix), "");
        // A stored part shorter than five characters keeps its value until the operator edits it: the package
        // names pad it on the left, the edit on the right.
        const std::string typed = userPart.text().toStdString();
        if (typed != shownUserPart_ || writeAll_)
            Put(enhanced, static_cast<int>(EnhancedField::UserFilePart), PaddedUserPart(typed));
    } else {
        if (!enhanced.UseGalia() || writeAll_)
            enhanced.SetUseGalia(true);
        Put(enhanced, static_cast<int>(EnhancedField::GaliaPrefix), start.text().toStdString());
    }
}

void TfrEngdatEdit::SaveEngDatV1() {
    TfrEngEnhancedV1V2& details = *frEngEnhancedV1V21;
    // Keeps the routing, field 16, out of a version 1 save although the shared form holds it,
    // hidden.
    const auto v1Fields = [](int field) { return field <= kLastV1Field; };
    SaveContact(*frSDEV1, EngDat->SDE(), v1Fields);
    SaveContact(*frRDEV1, EngDat->RDE(), v1Fields);
    TEngDatEnhanced& enhanced = EngDat->Enhanced();
    const auto field = [](EnhancedField f) { return static_cast<int>(f); };
    Put(enhanced, field(EnhancedField::Font), details.ComboBox_V1V2A_CharEncoding.currentText().toStdString());
    // Null when the settings are of another type; the two identification types are then skipped,
    // while the text fields are still written.
    auto* typed = dynamic_cast<TEngDatEnhancedV1V2*>(&enhanced);
    const int receiver = details.ComboBox_V1V2A_EmpfaengerID.currentIndex();
    const TUNHReceiverType receiverType = receiver == 0   ? TUNHReceiverType::rcvSSID
                                          : receiver == 1 ? TUNHReceiverType::rcvSFID
                                                          : TUNHReceiverType::rcvUser;
    // Compares with the type as it was shown, not as stored. Settings that name no type are shown
    // as SSID, so leaving item 0 selected writes no type into them.
    if (typed && (writeAll_ || EngDat->Version() != loadedVersion_ || ShownReceiverType(typed) != receiverType))
        typed->SetUNHReceiverType(receiverType);
    // For SSID and SFID the text is emptied, so that no earlier partner value stays behind the new
    // type.
    Put(enhanced, field(EnhancedField::UnhReceiver),
        receiverType == TUNHReceiverType::rcvUser ? details.Edit_V1V2a_EmpfaengerPartnervorgabe.text().toStdString()
                                                  : "");
    Put(enhanced, field(EnhancedField::UnhForward), details.Edit_V1V2a_WeiterleitungsAdr.text().toStdString());
    SaveNaming(details.ComboBox_V1V2A_Stempel, details.Edit_V1V2A_GaliaStartwert, details.Edit_V1V2A_FreieStellen);
    Put(enhanced, field(EnhancedField::UnhReplyTo), details.Edit_V1V2A_RuecksendeAdr.text().toStdString());
    const bool gzip = details.ComboBox_V1V2A_Compression.currentIndex() == 1;
    if (writeAll_ || enhanced.UseGZip() != gzip)
        enhanced.SetUseGZip(gzip);
    const TUNHSenderType senderType =
        details.ComboBox_V1V2A_AbsenderID.currentIndex() == 1 ? TUNHSenderType::sndUser : TUNHSenderType::sndSSID;
    if (typed && (writeAll_ || EngDat->Version() != loadedVersion_ || ShownSenderType(typed) != senderType))
        typed->SetUNHSenderType(senderType);
    Put(enhanced, field(EnhancedField::UnhSender),
        senderType == TUNHSenderType::sndUser ? details.Edit_V1V2a_AbsenderPartnervorgabe.text().toStdString() : "");
    if (fShowFiles)
        frEngdatFiles1->SaveFile();
}

// The version 1 save covers fields 0 to 15, and the second pass adds the routing alone, so no
// contact field is written twice.
void TfrEngdatEdit::SaveEngDatV2() {
    SaveEngDatV1();
    const auto routing = [](int field) { return field == kRouting; };
    SaveContact(*frSDEV1, EngDat->SDE(), routing);
    SaveContact(*frRDEV1, EngDat->RDE(), routing);
}

// Accepts each field of the version 3 forms, including the routing code and the two contact names
// above 15.
void TfrEngdatEdit::SaveEngdatV3() {
    const auto all = [](int) { return true; };
    SaveContact(*frSDEV3, EngDat->SDE(), all);
    SaveContact(*frRDEV3, EngDat->RDE(), all);
    TEngDatEnhanced& enhanced = EngDat->Enhanced();
    Put(enhanced, static_cast<int>(EnhancedField::Charset), Edit_V3a_CharSet.text().toStdString());
    Put(enhanced, static_cast<int>(EnhancedField::Language), Edit_V3a_Language.text().toStdString());
    const bool gzip = ComboBox_V3a_FileCompression.currentIndex() == 1;
    if (writeAll_ || enhanced.UseGZip() != gzip)
        enhanced.SetUseGZip(gzip);
    SaveNaming(ComboBox_V3_Stempel, Edit_V3_GaliaStartwert, Edit_V3_FreieStellen);
    if (fShowFiles)
        frEngdatFiles2->SaveFile();
}

void TfrEngdatEdit::SaveData() {
    if (!EngDat)
        return;
    const int chosen = ComboBox_EngDatVersion->currentIndex();
    // Set before the fields are saved, because Put compares this version with loadedVersion_ to
    // decide whether to write everything.
    EngDat->SetVersion(static_cast<TEngDatVersion>(chosen));
    switch (chosen) {
    case 1: SaveEngDatV1(); break;
    case 2: SaveEngDatV2(); break;
    case 3: SaveEngdatV3(); break;
    // With no ENGDAT the version is all that is stored. loadedVersion_ and writeAll_ stay as they
    // are, so a later save with a version still knows what it has to write.
    default: return;
    }
    // The sender last entered becomes the default of every partner; a save without a change leaves it.
    if (senderWritten_ || writeAll_ || EngDat->Version() != loadedVersion_)
        EngDat->SaveDefault();
    // Updated only after the fields and SaveDefault have used the old values. From here the
    // controls and the set agree, so a second save without input writes no contact field again.
    loadedVersion_ = EngDat->Version();
    writeAll_ = false;
    senderWritten_ = false;
}

} // namespace qx5
