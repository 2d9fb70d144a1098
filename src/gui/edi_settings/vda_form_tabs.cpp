/*
 * Builds the option pages for the VDA 4902, 4912, 4922 and MANJIS printouts and registers a
 * factory function for each under its message class. Every page is an EdiTab whose constructor
 * lays out a general and a content group and ties the controls to keys of its own section, each
 * with a default for when nothing is stored. Where one control governs others, signal handlers
 * keep them in step while the user edits, and Loaded() does so once the stored values are in. On
 * the 4902 page the order of the bindings matters, because the label type refills the list of
 * formats.
 */
#include "gui/edi_settings/vda_form_tabs.h"

#include "edi/messages/labels/manjis.h"
#include "edi/messages/labels/vda4902.h"
#include "edi/messages/labels/vda4922.h"
#include "edi/messages/vda/vda4912.h"
#include "foundation/text.h"
#include "gui/edi_settings/edi_tab.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx5 {
namespace {

constexpr const char* kGeneral = TrNoop("General print settings");
constexpr const char* kContent = TrNoop("Content specific print settings");

// The box belongs to `parent`, so the returned reference lives as long as that widget does. The
// order of `items` gives the index that the bindings and handlers work with, so entries can't be
// rearranged freely.
QComboBox& Choice(QWidget* parent, std::initializer_list<const char*> items) {
    auto* box = new QComboBox(parent);
    for (const char* item : items)
        box->addItem(Q(Tr(item)));
    return *box;
}

// Kept untranslated and passed through Tr when a list is filled. The choice is bound by position
// with default 0, so inserting or moving an entry changes what an already stored number means.
constexpr const char* kDefaultFormats[] = {TrNoop("DIN A5 - 1 label"), TrNoop("DIN A4 - 1 label"),
                                           TrNoop("DIN A4 - 2 labels")};
// Must stay as long as kDefaultFormats, since a position is carried over between the two lists.
// Position 1 is "DIN A4 - 1 label" there and "DIN A5 - 2 labels" here.
constexpr const char* kKltFormats[] = {TrNoop("DIN A5 - 1 label"), TrNoop("DIN A5 - 2 labels"),
                                       TrNoop("DIN A4 - 4 labels")};

// Page of the transport labels. Two controls govern others: the label type decides which formats
// are offered, and the long recipient address rules out both choices of field 2.
class TVDA4902Frame final : public EdiTab {
public:
    explicit TVDA4902Frame(MessageTypeTab tab) : EdiTab(std::move(tab)) {
        QVBoxLayout& general = Group(kGeneral);
        auto* form = new QFormLayout;
        general.addLayout(form);
        QComboBox& language = Choice(this, {TrNoop("German"), TrNoop("English")});
        form->addRow(Q(Tr("Language:")), &language);
        // Stays empty until FillFormats runs at the end of the constructor, because its entries
        // depend on the label type.
        paper_ = new QComboBox(this);
        form->addRow(Q(Tr("Format:")), paper_);
        PrinterButton(general, TrNoop("Printer settings"), "4902", true);

        QVBoxLayout& content = Group(kContent);
        auto* details = new QFormLayout;
        content.addLayout(details);
        // Entry 1 has to remain the KLT label: the handler below tests for index 1 to pick the KLT
        // formats, and the key is a bool with false for the default label.
        labelType_ = &Choice(this, {TrNoop("Default (VDA4902, version 4)"), TrNoop("KLT label (VDA4902, version 4)")});
        details->addRow(Q(Tr("Label type:")), labelType_);
        auto* barcodes = new QCheckBox(Q(Tr("Print barcodes")), this);
        auto* kltMasters = new QCheckBox(Q(Tr("Don't use KLT for master labels")), this);
        details->addRow(barcodes);
        details->addRow(kltMasters);
        QComboBox& anzPack =
            Choice(this, {TrNoop("Consignment"), TrNoop("Delivery note"), TrNoop("Line No. Delivery Note")});
        details->addRow(Q(Tr("List packages per:")), &anzPack);
        auto* packageNo = new QCheckBox(Q(Tr("Don't print packages without package number")), this);
        details->addRow(packageNo);
        QComboBox& kltAddress = Choice(this, {TrNoop("Name 1"), TrNoop("Name 2")});
        details->addRow(Q(Tr("KLT address line:")), &kltAddress);
        longAdr_ = new QCheckBox(Q(Tr("Use long address of recipient")), this);
        unloading_ = new QRadioButton(Q(Tr("Unloading point")), this);
        consumption_ = new QRadioButton(Q(Tr("Point of internal consumption")), this);
        auto* field2 = new QVBoxLayout;
        for (QWidget* widget : std::initializer_list<QWidget*>{longAdr_, unloading_, consumption_})
            field2->addWidget(widget);
        details->addRow(Q(Tr("Field 2:")), field2);
        auto* removeChars = new QCheckBox(Q(Tr("Remove dots and whitspaces in barcode")), this);
        details->addRow(Q(Tr("Field 8:")), removeChars);
        // Radio buttons exclude each other among the children of one parent. The separate widget
        // keeps this pair apart from the two of field 2; with a shared parent, choosing an item
        // number here would clear the unloading point choice.
        auto* field11Box = new QWidget(this);
        auto* field11 = new QVBoxLayout(field11Box);
        // Without this the extra widget's own margins would indent the pair against the other
        // rows.
        field11->setContentsMargins(0, 0, 0, 0);
        auto* supplier = new QRadioButton(Q(Tr("Item number supplier")), field11Box);
        auto* customer = new QRadioButton(Q(Tr("Item number customer for packing aid")), field11Box);
        field11->addWidget(supplier);
        field11->addWidget(customer);
        details->addRow(Q(Tr("Field 11:")), field11Box);
        auto* arrival = new QCheckBox(Q(Tr("Add planned arrival date/time")), this);
        details->addRow(Q(Tr("Field 14:")), arrival);

        Bind(*barcodes, {VdaKey("4902", "BarCodes"), true});
        Bind(*labelType_, {VdaKey("4902", "LabelTypeKLT"), false}); // bound before the format, which it refills
        Bind(*paper_, {VdaKey("4902", "Format"), 0});
        Bind(anzPack, {VdaKey("4902", "AnzPack"), 0});
        Bind(*longAdr_, {VdaKey("4902", "LongAdr"), false});
        // The order in the vector matters: the default 0 stands for the first button, the
        // unloading point.
        Bind(std::vector<QRadioButton*>{unloading_, consumption_}, {VdaKey("4902", "Field2"), 0});
        // The printout reads the item number choice of field 11 under "Field10".
        Bind(std::vector<QRadioButton*>{supplier, customer}, {VdaKey("4902", "Field10"), 0});
        BindLanguage(language, VdaKey("4902", "Language"), false);
        Bind(*removeChars, {VdaKey("4902", "RemoveChars8"), false});
        Bind(*packageNo, {VdaKey("4902", "PackageNo"), false});
        Bind(*kltMasters, {VdaKey("4902", "KLTNormalMasters"), false});
        Bind(*arrival, {VdaKey("4902", "PrintArrival"), false});
        // "Name 1" is stored as true.
        BindValue<bool>(
            {VdaKey("4902", "KLTAddressName1"), false}, [&kltAddress] { return kltAddress.currentIndex() == 0; },
            [&kltAddress](bool name1) { kltAddress.setCurrentIndex(name1 ? 0 : 1); });
        // BindValue gets only a getter and a setter, not the box, so the page learns of an edit
        // through this connection alone. With nothing stored the value is false and the box shows
        // index 1, "Name 2".
        connect(&kltAddress, &QComboBox::currentIndexChanged, this, [this] { Changed(); });

        // Needed once by hand: a label type that stays at index 0 emits no signal, and a stored
        // format can't be selected in an empty list. A stored KLT type moves the index to 1 and
        // refills the list through the connection below.
        FillFormats(false);
        connect(labelType_, &QComboBox::currentIndexChanged, this, [this](int index) { FillFormats(index == 1); });
        connect(longAdr_, &QCheckBox::toggled, this, [this] { EnableField2(); });
    }

protected:
    // `toggled` fires only when the state changes, so field 2 is also set here, whatever was
    // loaded.
    void Loaded() override { EnableField2(); }

private:
    /// The format keeps its position when the label type changes; its meaning follows the type.
    void FillFormats(bool klt) {
        // Read before clear(), which resets the index to -1.
        const int selected = paper_->currentIndex();
        // Clearing and refilling would otherwise emit a run of index changes, with passing values
        // such as -1. The blocker also swallows the final change, which is why Changed() is called
        // explicitly at the end.
        const QSignalBlocker blocker(paper_);
        paper_->clear();
        for (const char* format : klt ? kKltFormats : kDefaultFormats)
            paper_->addItem(Q(Tr(format)));
        // A position beyond the end of the new list would leave nothing selected; with three
        // entries in both lists this can't happen. On the first call the list was empty, so -1 is
        // restored and no entry is selected yet.
        paper_->setCurrentIndex(selected);
        Changed();
    }

    // Only locks the buttons; the choice made in them is kept and is there again when the long
    // address is switched off.
    void EnableField2() {
        unloading_->setEnabled(!longAdr_->isChecked());
        consumption_->setEnabled(!longAdr_->isChecked());
    }

    // These are held as members because handlers and Loaded() need them after the constructor has
    // ended. The Qt parents own them, so nothing is deleted here.
    QComboBox* paper_;
    QComboBox* labelType_;
    QCheckBox* longAdr_;
    QRadioButton* unloading_;
    QRadioButton* consumption_;
};

// Page of the delivery note form. Besides plain options it has three partner lists, each stored as
// one string of key codes under its own key.
class TVDA4912Frame final : public EdiTab {
public:
    explicit TVDA4912Frame(MessageTypeTab tab) : EdiTab(std::move(tab)) {
        QVBoxLayout& general = Group(kGeneral);
        auto* form = new QFormLayout;
        general.addLayout(form);
        QComboBox& language = Choice(this, {TrNoop("German"), TrNoop("English")});
        form->addRow(Q(Tr("Language:")), &language);
        auto* copies = new QSpinBox(this);
        // Zero can't be entered, so printing is not turned off here; the default is a single copy.
        copies->setRange(1, 999);
        form->addRow(Q(Tr("Copies:")), copies);
        PrinterButton(general, TrNoop("Printer settings"), "4912", true);

        QVBoxLayout& content = Group(kContent);
        auto& packageNo = Check(content, TrNoop("Don't print packages without package number"));
        auto& arrival = Check(content, TrNoop("Print arrival date and time for each transport"));
        auto& carrier = Check(content, TrNoop("Use transport partner number as carrier number."));
        Bind(*copies, {VdaKey("4912", "Copies"), 1});
        BindLanguage(language, VdaKey("4912", "Language"), true);
        PartnerList(content, TrNoop("The following partners require the production no. instead of the order no:"),
                    "ProdNr");
        PartnerList(content, TrNoop("Print annex to VDA 4912 for following partners:"), "Annex4912");
        PartnerList(content, TrNoop("Print production numbers in field 40 for following partners:"), "Field40");
        Bind(packageNo, {VdaKey("4912", "PackageNo"), false});
        Bind(arrival, {VdaKey("4912", "PrintArrival"), false});
        Bind(carrier, {VdaKey("4912", "TransportAsCarrier"), false});
    }

private:
    // Adds a caption and a partner field to the group and ties the field to `key` in section 4912.
    // The caption serves twice, as the label above the field and as a text handed to the field
    // itself, and has to be marked with TrNoop by the caller since Tr is applied here.
    void PartnerList(QVBoxLayout& group, const char* caption, const char* key) {
        group.addWidget(new QLabel(Q(Tr(caption)), group.parentWidget()));
        auto* field = new PartnerListField(group.parentWidget(), Tr("Select partners"), Tr(caption));
        group.addWidget(field);
        BindValue<std::string>(
            {VdaKey("4912", key), std::string()}, [field] { return field->KeyCodes(); },
            [field](const std::string& keyCodes) { field->SetKeyCodes(keyCodes); });
        // The field is no standard control that Bind takes, so its callback has to report an edit.
        // The lambdas hold the raw pointer, which is valid while the group's widget, its parent,
        // exists.
        field->onChosen = [this] { Changed(); };
    }
};

// Page of the freight order. No control here depends on another, so it needs neither members nor
// Loaded().
class TVDA4922Frame final : public EdiTab {
public:
    explicit TVDA4922Frame(MessageTypeTab tab) : EdiTab(std::move(tab)) {
        QVBoxLayout& general = Group(kGeneral);
        general.addWidget(new QLabel(Q(Tr("Print additional copies for:")), this));
        // The keys start at Copy2, and all four copies are on while nothing is stored.
        Bind(Check(general, TrNoop("Copy for forwarder (Receipt)")), {VdaKey("4922", "Copy2"), true});
        Bind(Check(general, TrNoop("Copy for forwarder (Accounting)")), {VdaKey("4922", "Copy3"), true});
        Bind(Check(general, TrNoop("Copy for forwarder")), {VdaKey("4922", "Copy4"), true});
        Bind(Check(general, TrNoop("Copy for sender/supplier")), {VdaKey("4922", "Copy5"), true});
        PrinterButton(general, TrNoop("Printer settings"), "4922", true);

        QVBoxLayout& content = Group(kContent);
        Bind(Check(content, TrNoop("Do not print empty packages")), {VdaKey("4922", "NoEmpty"), false});
        Bind(Check(content, TrNoop("Print barcodes")), {VdaKey("4922", "PrintBarcodes"), true});
        Bind(Check(content, TrNoop("Weights using two decimals")), {VdaKey("4922", "DecimalWeights"), false});
        content.addWidget(new QLabel(Q(Tr("Field 18:")), this));
        // Both parts of field 18 are included by default and can be switched off independently.
        Bind(Check(content, TrNoop("Include delivery note number")), {VdaKey("4922", "LieferInZeichen"), true});
        Bind(Check(content, TrNoop("Include place of unloading")), {VdaKey("4922", "WerkInZeichen"), true});
        content.addWidget(new QLabel(Q(Tr("Field 43 additional title line:")), this));
        auto* title = new QLineEdit(this);
        content.addWidget(title);
        Bind(*title, {VdaKey("4922", "AdditionalTitle43"), std::string()});
    }
};

// Page of the JIS labels. It has no label type, so the formats are filled once from
// kDefaultFormats and position 1 always means "DIN A4 - 1 label".
class TMANJISFrame final : public EdiTab {
public:
    explicit TMANJISFrame(MessageTypeTab tab) : EdiTab(std::move(tab)) {
        QVBoxLayout& general = Group(kGeneral);
        auto* form = new QFormLayout;
        general.addLayout(form);
        auto* paper = new QComboBox(this);
        for (const char* format : kDefaultFormats)
            paper->addItem(Q(Tr(format)));
        form->addRow(Q(Tr("Format:")), paper);
        PrinterButton(general, TrNoop("Printer settings"), "MANJIS", true);
        Bind(*paper, {VdaKey("MANJIS", "Format"), 0});
        Bind(Check(Group(kContent), TrNoop("Don't print packages without package number.")),
             {VdaKey("MANJIS", "PackageNo"), false});
    }
};

// Gives each page class a plain function of the same signature, which the factory can keep. The
// tab is copied into the constructor's parameter, so the page doesn't depend on the caller's
// object.
template <typename Frame>
std::unique_ptr<OptionPage> Make(const MessageTypeTab& tab) {
    return std::make_unique<Frame>(tab);
}

} // namespace

// Only functions are handed over; a page is built when its function is called. The JIS labels are
// registered under their own message class, while their settings are kept in section "MANJIS".
void RegisterVdaFormTabs(SettingsTabSheetFactory& tabs) {
    tabs.RegisterTabSheet(MessageTypeClassOf<TMessage4902>, Make<TVDA4902Frame>);
    tabs.RegisterTabSheet(MessageTypeClassOf<TMessage4912>, Make<TVDA4912Frame>);
    tabs.RegisterTabSheet(MessageTypeClassOf<TMessage4922>, Make<TVDA4922Frame>);
    tabs.RegisterTabSheet(MessageTypeClassOf<TMessage4913_MANJIS>, Make<TMANJISFrame>);
}

} // namespace qx5
