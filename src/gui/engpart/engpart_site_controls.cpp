/*
 * Edits a location's ENGDAT settings and the compression and encryption data in controls that a
 * dialog places on its pages. Show copies a record into the controls, forcing numbers without a
 * matching button or line into range, and Store writes the controls back. The forwarding choice
 * decides whether the file ID can be edited, and an ID the operator typed is padded when editing
 * ends. KompressionControls has null pointers until Build has run, so Build comes before its other
 * methods.
 */
#include "gui/engpart/engpart_site_controls.h"

#include "foundation/numbers.h"
#include "gui/engpart/engpart_controls.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace qx5 {

using namespace engpart;

namespace {

constexpr int kMethodWidth = 40;
constexpr int kKeyWidth = 40;
constexpr int kFileIdWidth = 5;

/// The forwarding codes whose package names keep room for the file ID.
bool FileIdUsed(int forwarding) {
    // The codes are button positions in `forwarding_`: "No forwarding" (0) and the header address
    // (2) use the ID, while 1 and 3 disable it.
    return forwarding == 0 || forwarding == 2;
}

QComboBox* MethodBox(const char* name, const char* item) {
    auto* box = new QComboBox;
    box->setObjectName(name);
    box->setEditable(true);
    box->addItem(item);
    box->lineEdit()->setMaxLength(kMethodWidth);
    return box;
}

// The box is editable, so a method that is not in its list is shown as well; blocking keeps the
// box from signalling a change when a record is merely loaded.
void SetMethod(QComboBox& box, const AnsiString& text) {
    const QSignalBlocker quiet(box);
    box.setEditText(Q(ToUtf8(text)));
}

} // namespace

// Button ids count up from 0 in the order of `items`, so an index is both the position on screen
// and the code stored in a record. No button is checked at first.
RadioChoice::RadioChoice(const char* name, const char* caption, std::initializer_list<const char*> items)
    : box_(new QGroupBox(Q(Tr(caption)))), group_(new QButtonGroup(box_)) {
    box_->setObjectName(name);
    auto* layout = new QVBoxLayout(box_);
    int id = 0;
    for (const char* item : items) {
        auto* button = new QRadioButton(Q(Tr(item)));
        group_->addButton(button, id++);
        layout->addWidget(button);
    }
}

// Yields -1 while no button is checked, which is why EngdatSiteControls::Store raises the result
// to at least 0.
int RadioChoice::Index() const {
    return group_->checkedId();
}

// An index without a button leaves the present choice as it is.
void RadioChoice::SetIndex(int index) {
    if (QAbstractButton* button = group_->button(index))
        button->setChecked(true);
}

void KompressionControls::Build(QFormLayout& form, QWidget* besideCompression) {
    compression_ = MethodBox("ComboCompression", "GZIP");
    keyMode_ = MethodBox("ComboKeyMode", "DES3");
    keys_ = new QPlainTextEdit;
    keys_->setObjectName("MemoKey");
    keys_->setToolTip("5.4.2");
    keys_->setMaximumHeight(keys_->fontMetrics().lineSpacing() * 5);
    // 26 keys of 40 characters with their line breaks: 1090 characters at most.
    LimitLines(*keys_, kMaxKeys, kKeyWidth);
    auto* compressionRow = new QHBoxLayout;
    compressionRow->addWidget(compression_, 1);
    if (besideCompression)
        compressionRow->addWidget(besideCompression);
    form.addRow(Q(Tr("Compression (Method)")), compressionRow);
    form.addRow(Q(Tr("Encryption (Method)")), keyMode_);
    form.addRow(Q(Tr("Encryption (Key)")), keys_);
}

void KompressionControls::Show(const Kompression& kompression) {
    SetMethod(*compression_, kompression.Compression);
    SetMethod(*keyMode_, kompression.KeyMode);
    // The count comes from the record and is bounded first, because a span longer than the array
    // would be undefined: -1 shows no key, 30 shows 26.
    SetMemoLines(
        *keys_,
        std::span(kompression.Keys).first(static_cast<std::size_t>(std::clamp(kompression.numKeys, 0, kMaxKeys))));
}

void KompressionControls::Store(Kompression& kompression) const {
    kompression.Compression = ToAnsi(compression_->currentText().toStdString());
    kompression.KeyMode = ToAnsi(keyMode_->currentText().toStdString());
    const std::vector<AnsiString> keys = MemoLines(*keys_);
    // Emptying all slots first keeps old keys from surviving a shorter list: going from five keys
    // to three would otherwise leave two behind the new count.
    kompression.Keys.fill({});
    kompression.numKeys = static_cast<std::int32_t>(std::min<std::size_t>(keys.size(), kMaxKeys));
    std::copy_n(keys.begin(), kompression.numKeys, kompression.Keys.begin());
}

// "3" and "003" give 2; "4" and text that is no number give 0.
int EngdatVersionIndex(const AnsiString& verEngDat) {
    const std::optional<int> version = TryStrToInt(AsBytes(verEngDat));
    return version && *version >= 1 && *version <= 3 ? *version - 1 : 0;
}

EngdatSiteControls::EngdatSiteControls()
    : font_("RadioFont", TrNoop("Character set"), {"UNOA", "UNOB", "UNOC"}),
      version_("rgEngVersion", TrNoop("ENGDAT version"),
               {TrNoop("Version 1"), TrNoop("Version 2"), TrNoop("Version 3")}),
      forwarding_("ForwardingFileName", TrNoop("Forwarding / file name"),
                  {TrNoop("No forwarding"), TrNoop("Virtual file name (5 characters)"),
                   TrNoop("Address in ENGDAT header (UNB0014) (14 characters)"), TrNoop("Both (5 characters)")}),
      dataKey_(new QLineEdit), dataKeyCaption_(new QLabel(Q(Tr("5 character file ID")))) {
    const char* names[] = {"rbtnENGDATNoForwarding", "rbtnENGDATVirtualName", "rbtnENGDATHeaderAddress",
                           "rbtnENGDATBoth"};
    for (int i = 0; i < 4; ++i)
        forwarding_.Group().button(i)->setObjectName(names[i]);
    // Preselects "UNOC" until a location is shown.
    font_.SetIndex(2);
    // Set before the signal is connected, so EnableDataKey does not run here; the field starts
    // enabled, which already suits choice 0.
    forwarding_.SetIndex(0);
    dataKey_->setObjectName("EditDataKey");
    dataKey_->setMaxLength(kFileIdWidth);
    dataKey_->setToolTip(Q(Tr("MUST be filled")));
    dataKeyCaption_->setBuddy(dataKey_);
    connect(&forwarding_.Group(), &QButtonGroup::idToggled, this, [this] { EnableDataKey(); });
    // textEdited reports only the operator's typing, not setText, so neither Show nor the padding
    // marks the ID as edited.
    connect(dataKey_, &QLineEdit::textEdited, this, [this] { dataKeyEdited_ = true; });
    connect(dataKey_, &QLineEdit::editingFinished, this, [this] { PadDataKey(); });
}

// The page's layouts make the page the parent of the controls, which are then deleted with it, so
// this is meant to run once per object.
QWidget* EngdatSiteControls::BuildPage(const PageExtras& extras) {
    auto* left = new QVBoxLayout;
    left->addWidget(font_.Box());
    if (extras.beforeVersion)
        left->addWidget(extras.beforeVersion);
    left->addWidget(version_.Box());
    if (extras.belowVersion)
        left->addWidget(extras.belowVersion, 0, Qt::AlignLeft);
    left->addStretch();
    auto* key = new QFormLayout;
    key->addRow(dataKeyCaption_, dataKey_);
    auto* right = new QVBoxLayout;
    if (extras.above)
        right->addLayout(extras.above);
    right->addWidget(forwarding_.Box());
    right->addLayout(key);
    right->addStretch();
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    layout->addLayout(left);
    layout->addLayout(right, 1);
    return page;
}

void EngdatSiteControls::Show(const Anschrift3& site) {
    font_.SetIndex(std::clamp(site.CodeEngDatCodiert, 0, 2));
    version_.SetIndex(EngdatVersionIndex(site.VerEngDat));
    forwarding_.SetIndex(std::clamp(site.Forwarding, 0, 3));
    RecordFields::SetTextOf(*dataKey_, site.EngDatName);
    // Drops the mark left by the previous location, whose edit must not cause this one's ID to be
    // padded.
    dataKeyEdited_ = false;
    // Called directly because idToggled stays silent when the new location has the same forwarding
    // as the last.
    EnableDataKey();
}

void EngdatSiteControls::Store(Anschrift3& site) const {
    site.CodeEngDatCodiert = std::max(font_.Index(), 0);
    // Text that is no version is displayed as version 1 and also stays untouched until another
    // version is chosen.
    const int version = std::max(version_.Index(), 0);
    if (version != EngdatVersionIndex(site.VerEngDat)) // "001" and "1" are the same version: keep what is stored
        site.VerEngDat = IntToAnsi(version + 1);
    site.Forwarding = std::max(forwarding_.Index(), 0);
    site.EngDatName = RecordFields::TextOf(*dataKey_);
}

void EngdatSiteControls::PadDataKey() {
    // Package names hold the ID in five places; an ID left as it was stays as it was.
    if (!dataKeyEdited_)
        return;
    dataKeyEdited_ = false;
    QString text = dataKey_->text();
    // The zeros go on the right: "AB" becomes "AB000", and an ID the operator emptied becomes
    // "00000".
    if (text.size() < kFileIdWidth)
        dataKey_->setText(text.leftJustified(kFileIdWidth, '0'));
}

void EngdatSiteControls::EnableDataKey() {
    const bool used = FileIdUsed(forwarding_.Index());
    dataKey_->setEnabled(used);
    dataKeyCaption_->setEnabled(used);
}

} // namespace qx5
