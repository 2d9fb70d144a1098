/*
 * Edits a pair of Odette identifiers, SSID and SFID, in either of two views: one box for the whole
 * code, or separate boxes for ICD, code and CSA. The shown view holds the current values; the
 * other is refilled from it on switching. While "Different SFID" is off, the SFID reads as the
 * SSID and accepted SSID input is copied into its boxes. Setters for single parts work on the
 * shown view and switch that option by comparing the whole identifiers, so a caller sets the SSID
 * parts before the SFID parts.
 */
#include "gui/partner_widgets/odette_codes.h"

#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "partners/sx_id.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace qx5 {
namespace {

AnsiString Fit(AnsiView text, int width) {
    return FitString(AnsiString(text), width);
}

/// `length` characters from position `from` (counted from 1), padded with blanks.
AnsiString Part(AnsiView text, std::size_t from, int length) {
    // The test avoids the exception substr throws for a start beyond the end. Part("O0013ABC", 6,
    // 14) gives "ABC" and eleven blanks, and from position 20 it gives blanks alone.
    return Fit(from - 1 < text.size() ? text.substr(from - 1, static_cast<std::size_t>(length)) : AnsiView(), length);
}

AnsiString Trimmed(AnsiView text) {
    return Trim(AnsiString(text));
}

// The positions written out below follow from these widths: the leading character is at 1, the ICD
// at 2 to 5, the code at 6 to 19 and the CSA at 20 to 25. Changing a width means changing those
// positions and the masks of the boxes too.
constexpr int kICD = TSxID::kICDWidth;
constexpr int kCode = TSxID::kCodeWidth;
constexpr int kCSA = TSxID::kCSAWidth;

} // namespace

TfrOdetteCodes::TfrOdetteCodes(QWidget* parent)
    : QWidget(parent), pages_(new QStackedWidget), aedSSIDSimple_(new TAcceptEdit("O########################")),
      aedSFIDSimple_(new TAcceptEdit("#########################")), edtSSID_ICD_(new TAcceptEdit("O####")),
      edtSSID_Code_(new TAcceptEdit("##############")), edtSSID_CSA_(new TAcceptEdit("######")),
      aedtSFID_ICD_(new TAcceptEdit("#####")), aedtSFID_Code_(new TAcceptEdit("##############")),
      aedtSFID_CSA_(new TAcceptEdit("######")), chbEnableSFID1_(new QCheckBox(Q(Tr("Different SFID")))),
      chbEnableSFID2_(new QCheckBox(Q(Tr("Different SFID")))),
      sbtnSwitchToNormalCode_(new QPushButton(Q(Tr("Switch to ICD / Code / CSA view")))),
      sbtnSwitchToSimpleCode_(new QPushButton(Q(Tr("Switch to simple view")))) {
    auto* simple = new QWidget;
    auto* split = new QWidget;
    BuildSimpleView(*simple);
    BuildSplitView(*split);
    // The order counts: index 0 is the simple view and 1 the split one, as SplitViewShown and the
    // switches assume.
    pages_->addWidget(simple);
    pages_->addWidget(split);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);

    edtSSID_ICD_->SetNext(edtSSID_Code_);
    edtSSID_Code_->SetNext(edtSSID_CSA_);
    aedtSFID_ICD_->SetNext(aedtSFID_Code_);
    aedtSFID_Code_->SetNext(aedtSFID_CSA_);
    const std::pair<TAcceptEdit*, TAcceptEdit*> counterparts[] = {{aedSSIDSimple_, aedSFIDSimple_},
                                                                  {edtSSID_ICD_, aedtSFID_ICD_},
                                                                  {edtSSID_Code_, aedtSFID_Code_},
                                                                  {edtSSID_CSA_, aedtSFID_CSA_}};
    // Only the SSID boxes get a handler. The SSID setters call it themselves after changing a box,
    // so that the SFID follows as it does after typing.
    for (const auto& [ssid, sfid] : counterparts)
        ssid->onAccept = [this, ssid, sfid] { AcceptSSID(*ssid, *sfid); };
    // Connected to clicked, not toggled: DifferentClicked sets both check boxes itself, and
    // setChecked does not emit clicked, so it is not entered again.
    connect(chbEnableSFID1_, &QCheckBox::clicked, this, [this] { DifferentClicked(true); });
    connect(chbEnableSFID2_, &QCheckBox::clicked, this, [this] { DifferentClicked(false); });
    connect(sbtnSwitchToNormalCode_, &QPushButton::clicked, this, [this] { SwitchToSplitView(); });
    connect(sbtnSwitchToSimpleCode_, &QPushButton::clicked, this, [this] { SwitchToSimpleView(); });
    // Unlike the SSID boxes, the SFID boxes count only with "Different SFID", in both views.
    for (QWidget* box : std::initializer_list<QWidget*>{aedSFIDSimple_, aedtSFID_ICD_, aedtSFID_Code_, aedtSFID_CSA_})
        box->setEnabled(false);
    for (QLabel* caption : simpleSfidCaptions_)
        caption->setEnabled(false);
    for (QLabel* caption : splitSfidCaptions_)
        caption->setEnabled(false);
}

// The boxes are child widgets, deleted by the QWidget destructor after this body, so the pointers
// still hold here.
TfrOdetteCodes::~TfrOdetteCodes() {
    // A box that loses the focus while the frame is destroyed must not copy into the half-destroyed frame.
    for (TAcceptEdit* box : {aedSSIDSimple_, aedSFIDSimple_, edtSSID_ICD_, edtSSID_Code_, edtSSID_CSA_, aedtSFID_ICD_,
                             aedtSFID_Code_, aedtSFID_CSA_})
        box->onAccept = nullptr;
}

void TfrOdetteCodes::BuildSimpleView(QWidget& page) {
    simpleGrid_ = new QGridLayout(&page);
    simpleGrid_->setContentsMargins(0, 0, 0, 0);
    auto* ssid = new QLabel(Q(Tr("SSID:")));
    auto* sfid = new QLabel(Q(Tr("SFID:")));
    ssidCaptions_.push_back(ssid);
    simpleSfidCaptions_.push_back(sfid);
    simpleGrid_->addWidget(ssid, 0, 0);
    simpleGrid_->addWidget(aedSSIDSimple_, 0, 1);
    simpleGrid_->addWidget(chbEnableSFID1_, 1, 1);
    simpleGrid_->addWidget(sfid, 2, 0);
    simpleGrid_->addWidget(aedSFIDSimple_, 2, 1);
    simpleGrid_->addWidget(sbtnSwitchToNormalCode_, 3, 1, Qt::AlignLeft);
    simpleGrid_->setColumnStretch(1, 1);
}

void TfrOdetteCodes::BuildSplitView(QWidget& page) {
    splitGrid_ = new QGridLayout(&page);
    splitGrid_->setContentsMargins(0, 0, 0, 0);
    const auto row = [this](int at, const char* caption, TAcceptEdit* icd, TAcceptEdit* code, TAcceptEdit* csa,
                            bool isSfid) {
        std::vector<QLabel*> labels{new QLabel(Q(Tr(caption))), new QLabel(Q(Tr("ICD:"))), new QLabel(Q(Tr("Code:"))),
                                    new QLabel(Q(Tr("CSA:")))};
        splitGrid_->addWidget(labels[0], at, 0);
        splitGrid_->addWidget(labels[1], at, 1);
        splitGrid_->addWidget(icd, at, 2);
        splitGrid_->addWidget(labels[2], at, 3);
        splitGrid_->addWidget(code, at, 4);
        splitGrid_->addWidget(labels[3], at, 5);
        splitGrid_->addWidget(csa, at, 6);
        // All four SFID captions are kept, as they are greyed and hidden together. Of the SSID row
        // only the first is needed later, for the bold font.
        if (isSfid)
            splitSfidCaptions_ = labels;
        else
            ssidCaptions_.push_back(labels[0]);
    };
    row(0, TrNoop("SSID:"), edtSSID_ICD_, edtSSID_Code_, edtSSID_CSA_, false);
    splitGrid_->addWidget(chbEnableSFID2_, 1, 2, 1, 5);
    row(2, TrNoop("SFID:"), aedtSFID_ICD_, aedtSFID_Code_, aedtSFID_CSA_, true);
    splitGrid_->addWidget(sbtnSwitchToSimpleCode_, 3, 2, 1, 5, Qt::AlignLeft);
    splitGrid_->setColumnStretch(4, 1);
    // ICD and sub-address are as wide as their few characters; the organisation code takes the rest.
    for (TAcceptEdit* box : {edtSSID_ICD_, edtSSID_CSA_, aedtSFID_ICD_, aedtSFID_CSA_})
        box->setMaximumWidth(box->minimumSizeHint().width() + box->Edit().fontMetrics().horizontalAdvance("WW"));
}

// Starts in the simple view. Hiding the SFID widgets is one-way: a later call with false resets
// the flag but shows none of them again.
void TfrOdetteCodes::Init(bool ssidOnly) {
    ssidOnly_ = ssidOnly;
    pages_->setCurrentIndex(0);
    if (!ssidOnly)
        return;
    std::vector<QWidget*> sfid{chbEnableSFID1_, chbEnableSFID2_, aedSFIDSimple_,
                               aedtSFID_ICD_,   aedtSFID_Code_,  aedtSFID_CSA_};
    sfid.insert(sfid.end(), simpleSfidCaptions_.begin(), simpleSfidCaptions_.end());
    sfid.insert(sfid.end(), splitSfidCaptions_.begin(), splitSfidCaptions_.end());
    for (QWidget* widget : sfid)
        widget->hide();
}

bool TfrOdetteCodes::SplitViewShown() const {
    return pages_->currentIndex() == 1;
}

// One check box answers for both views, because DifferentClicked keeps the two equal.
bool TfrOdetteCodes::DifferentSFID() const {
    return chbEnableSFID1_->isChecked();
}

AnsiString TfrOdetteCodes::GetSSID() const {
    if (!SplitViewShown())
        return aedSSIDSimple_->Text();
    // Each part is padded to its width so that the next starts at its fixed position. ICD "0013",
    // code "ABC" and no CSA give "O0013ABC" and 17 blanks, 25 characters in all.
    return "O" + Fit(edtSSID_ICD_->FreeText(), kICD) + Fit(edtSSID_Code_->FreeText(), kCode) +
           Fit(edtSSID_CSA_->FreeText(), kCSA);
}

AnsiString TfrOdetteCodes::GetSFID() const {
    // Without the option the SFID boxes are ignored, whatever they hold.
    if (ssidOnly_ || !DifferentSFID())
        return GetSSID();
    if (!SplitViewShown())
        return aedSFIDSimple_->Text();
    // The SFID's leading character is free and sits in the ICD box, so that box gives five
    // characters and no "O" is put in front.
    return Fit(aedtSFID_ICD_->Text(), 1 + kICD) + Fit(aedtSFID_Code_->Text(), kCode) + Fit(aedtSFID_CSA_->Text(), kCSA);
}

char TfrOdetteCodes::GetSFID_OdetChar() const {
    const AnsiString sfid = GetSFID();
    // An SFID that is empty or starts with a blank counts as starting with "O".
    return sfid.empty() || sfid[0] == ' ' ? 'O' : sfid[0];
}

// Copies the full text with its leading "O", which the SFID boxes take as an ordinary character.
// Just the box of the same view follows; the other view catches up on switching.
void TfrOdetteCodes::AcceptSSID(TAcceptEdit& ssidBox, TAcceptEdit& sfidBox) {
    if (!DifferentSFID() && !ssidOnly_)
        sfidBox.SetText(ssidBox.Text());
}

// The argument names the check box that holds the new state; the other one is set to match. Code
// that changes the state sets that box first and then calls this.
void TfrOdetteCodes::DifferentClicked(bool simpleView) {
    if (ssidOnly_)
        return;
    const bool on = (simpleView ? chbEnableSFID1_ : chbEnableSFID2_)->isChecked();
    chbEnableSFID1_->setChecked(on);
    chbEnableSFID2_->setChecked(on);
    // Both views follow, so that the SFID boxes that are shown always say whether they count.
    for (QWidget* widget :
         std::initializer_list<QWidget*>{aedSFIDSimple_, aedtSFID_ICD_, aedtSFID_Code_, aedtSFID_CSA_})
        widget->setEnabled(on);
    for (QLabel* caption : simpleSfidCaptions_)
        caption->setEnabled(on);
    for (QLabel* caption : splitSfidCaptions_)
        caption->setEnabled(on);
    // Turned on, the SFID boxes keep their text as a starting point. Turned off, they are
    // overwritten with the SSID, and an SFID typed before is lost.
    if (on)
        return;
    aedSFIDSimple_->SetText(aedSSIDSimple_->Text());
    aedtSFID_CSA_->SetText(edtSSID_CSA_->Text());
    aedtSFID_Code_->SetText(edtSSID_Code_->Text());
    aedtSFID_ICD_->SetText(edtSSID_ICD_->Text());
}

void TfrOdetteCodes::SetDifferentSFID(bool on) {
    QCheckBox& box = SplitViewShown() ? *chbEnableSFID2_ : *chbEnableSFID1_;
    box.setChecked(on);
    // setChecked does not emit clicked, so the boxes and captions are updated by this call.
    DifferentClicked(!SplitViewShown());
}

void TfrOdetteCodes::SetSplitSSIDPart(TAcceptEdit& box, AnsiView value, bool icd) {
    // The ICD box's text includes the fixed "O", so the value gets one for the comparison: "0013 "
    // becomes "O0013". An equal value leaves the box alone and copies nothing to the SFID.
    const AnsiString wanted = icd ? "O" + Trimmed(value) : Trimmed(value);
    if (wanted == Trimmed(box.Text()))
        return;
    box.SetFreeText(value);
    box.onAccept();
}

void TfrOdetteCodes::SetSSID_ICD(AnsiView value) {
    if (SplitViewShown())
        return SetSplitSSIDPart(*edtSSID_ICD_, value, true);
    const AnsiString old = aedSSIDSimple_->Text();
    // Only positions 2 to 5 change; the 20 characters of code and CSA are taken over from the old
    // text. A short old text is filled with blanks, so that they stay in place.
    aedSSIDSimple_->SetText("O" + Fit(value, kICD) + Part(old, 6, 20));
    aedSSIDSimple_->onAccept();
}

void TfrOdetteCodes::SetSSID_Code(AnsiView value) {
    if (SplitViewShown())
        return SetSplitSSIDPart(*edtSSID_Code_, value, false);
    const AnsiString old = aedSSIDSimple_->Text();
    // Keeps the ICD before the code and the CSA from position 20 after it.
    aedSSIDSimple_->SetText("O" + Part(old, 2, kICD) + Fit(value, kCode) + Part(old, 20, kCSA));
    aedSSIDSimple_->onAccept();
}

void TfrOdetteCodes::SetSSID_CSA(AnsiView value) {
    if (SplitViewShown())
        return SetSplitSSIDPart(*edtSSID_CSA_, value, false);
    const AnsiString old = aedSSIDSimple_->Text();
    // The 18 characters from position 2 are the ICD and the code together.
    aedSSIDSimple_->SetText("O" + Part(old, 2, 18) + Fit(value, kCSA));
    aedSSIDSimple_->onAccept();
}

// Changes the first character of the SFID in both views but not the option, so GetSFID shows it
// only while "Different SFID" is on. Called before the SFID part setters, it is included in their
// comparison with the SSID.
void TfrOdetteCodes::SetOdetChar(char value) {
    for (TAcceptEdit* box : {aedSFIDSimple_, aedtSFID_ICD_}) {
        AnsiString text = box->Text();
        text[0] = value;
        box->SetText(text);
    }
}

void TfrOdetteCodes::SetSimpleSFID(const AnsiString& text) {
    aedSFIDSimple_->SetText(text);
    // Compares what the two boxes give back, not the passed text, so that both sides have gone
    // through a box.
    chbEnableSFID1_->setChecked(aedSFIDSimple_->Text() != aedSSIDSimple_->Text());
    // Brings the split view's check box and the enabled states in line; for an equal SFID it also
    // refills the split SFID boxes.
    DifferentClicked(true);
}

void TfrOdetteCodes::SetSplitSFIDPart(TAcceptEdit& box, AnsiView value, bool icd) {
    // Leaves out the leading character that the ICD box also holds: "O0013" gives "0013". The new
    // ICD is later put behind that character, so one set by SetOdetChar survives.
    const AnsiString current = icd ? Part(box.Text(), 2, kICD) : box.Text();
    if (Trimmed(value) != Trimmed(current))
        box.SetText(icd ? box.Text().substr(0, 1) + Fit(value, kICD) : Fit(value, static_cast<int>(current.size())));
    // The whole SFID decides, so that a difference in one part is not undone by the next part's setter.
    const AnsiString sfid =
        Fit(aedtSFID_ICD_->Text(), 1 + kICD) + Fit(aedtSFID_Code_->Text(), kCode) + Fit(aedtSFID_CSA_->Text(), kCSA);
    // Built from the split boxes, as the simple SSID box may still hold the text from before the
    // last switch.
    const AnsiString ssid = "O" + Fit(edtSSID_ICD_->FreeText(), kICD) + Fit(edtSSID_Code_->FreeText(), kCode) +
                            Fit(edtSSID_CSA_->FreeText(), kCSA);
    chbEnableSFID2_->setChecked(sfid != ssid);
    DifferentClicked(false);
}

void TfrOdetteCodes::SetSFID_ICD(AnsiView value) {
    if (ssidOnly_)
        return;
    if (SplitViewShown())
        return SetSplitSFIDPart(*aedtSFID_ICD_, value, true);
    const AnsiString old = aedSFIDSimple_->Text();
    // The leading character is carried over from the old SFID, unlike in the SSID setters, which
    // write an "O".
    SetSimpleSFID(old.substr(0, 1) + Fit(value, kICD) + Part(old, 6, 20));
}

void TfrOdetteCodes::SetSFID_Code(AnsiView value) {
    if (ssidOnly_)
        return;
    if (SplitViewShown())
        return SetSplitSFIDPart(*aedtSFID_Code_, value, false);
    const AnsiString old = aedSFIDSimple_->Text();
    // The first five characters are the leading one and the ICD.
    SetSimpleSFID(Part(old, 1, 5) + Fit(value, kCode) + Part(old, 20, kCSA));
}

void TfrOdetteCodes::SetSFID_CSA(AnsiView value) {
    if (ssidOnly_)
        return;
    if (SplitViewShown())
        return SetSplitSFIDPart(*aedtSFID_CSA_, value, false);
    const AnsiString old = aedSFIDSimple_->Text();
    SetSimpleSFID(Part(old, 1, 19) + Fit(value, kCSA));
}

void TfrOdetteCodes::SetBoldCaptions() {
    std::vector<QLabel*> captions = ssidCaptions_;
    captions.insert(captions.end(), simpleSfidCaptions_.begin(), simpleSfidCaptions_.end());
    // Of the split SFID row only the first caption, "SFID:", becomes bold; its ICD, Code and CSA
    // captions stay plain, as in the SSID row.
    if (!splitSfidCaptions_.empty())
        captions.push_back(splitSfidCaptions_.front());
    for (QLabel* caption : captions) {
        QFont font = caption->font();
        font.setBold(true);
        caption->setFont(font);
        // The grid measured the caption in the plain font; bold it needs a little more.
        caption->setMinimumWidth(caption->sizeHint().width());
    }
}

void TfrOdetteCodes::SetFirstColWidth(int width) {
    simpleGrid_->setColumnMinimumWidth(0, width);
    const int second = splitSfidCaptions_.empty() ? 0 : splitSfidCaptions_[1]->sizeHint().width();
    // The split view has the "ICD:" caption between the first column and the box. Its width and
    // one spacing are taken off, so that the first boxes of both views line up: 120 with a caption
    // of 30 and a spacing of 6 leaves 84.
    splitGrid_->setColumnMinimumWidth(0, std::max(0, width - second - splitGrid_->horizontalSpacing()));
}

void TfrOdetteCodes::SwitchToSplitView() {
    // Has to come before the boxes are read, so that input still being typed is accepted and
    // copied to the SFID first.
    TAcceptEdit::AcceptAnyActive();
    const AnsiString ssid = aedSSIDSimple_->Text();
    // The SSID's ICD is read from position 2 because its box supplies the "O"; the SFID's is read
    // from 1, with its own leading character.
    edtSSID_ICD_->SetFreeText(Part(ssid, 2, kICD));
    edtSSID_Code_->SetFreeText(Part(ssid, 6, kCode));
    edtSSID_CSA_->SetFreeText(Part(ssid, 20, kCSA));
    if (!ssidOnly_) {
        const AnsiString sfid = aedSFIDSimple_->Text();
        aedtSFID_ICD_->SetText(Part(sfid, 1, 1 + kICD));
        aedtSFID_Code_->SetText(Part(sfid, 6, kCode));
        aedtSFID_CSA_->SetText(Part(sfid, 20, kCSA));
    }
    pages_->setCurrentIndex(1);
}

void TfrOdetteCodes::SwitchToSimpleView() {
    TAcceptEdit::AcceptAnyActive();
    // Joins the parts at full width, the reverse of SwitchToSplitView. Without the padding a short
    // ICD would pull the code and the CSA to the left, and the next split would cut them wrongly.
    aedSSIDSimple_->SetText("O" + Fit(edtSSID_ICD_->FreeText(), kICD) + Fit(edtSSID_Code_->FreeText(), kCode) +
                            Fit(edtSSID_CSA_->FreeText(), kCSA));
    if (!ssidOnly_)
        aedSFIDSimple_->SetText(Fit(aedtSFID_ICD_->Text(), 1 + kICD) + Fit(aedtSFID_Code_->Text(), kCode) +
                                Fit(aedtSFID_CSA_->Text(), kCSA));
    pages_->setCurrentIndex(0);
}

} // namespace qx5
