#pragma once

#include "gui/widgets/accept_edit.h"
#include "partners/sx_id.h"

#include <QWidget>

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace qx5 {

/// Edits one pair of Odette IDs (RFC 5024, 5.4): the SSID and, where it differs, the SFID. A simple view has a box
/// per ID, a split view boxes for ICD, organisation code and sub-address. The boxes are the frame's only data; the
/// getters read the view that is shown. Texts are Windows-1252.
class TfrOdetteCodes final : public QWidget {
public:
    explicit TfrOdetteCodes(QWidget* parent = nullptr);
    ~TfrOdetteCodes() override;

    /// Shows the simple view. With `ssidOnly` the SFID is hidden, reads as the SSID and cannot be set.
    void Init(bool ssidOnly);

    AnsiString GetSSID() const;
    AnsiString GetSFID() const;
    /// The IDs in their parts, without trailing blanks.
    TSxID SSIDParts() const { return TSxID(GetSSID()); }
    TSxID SFIDParts() const { return TSxID(GetSFID()); }
    /// "O" where the SFID begins with a blank.
    char GetSFID_OdetChar() const;

    // Set the SSID first: while the SFID does not differ, it follows the SSID.
    void SetSSID_ICD(AnsiView value);
    void SetSSID_Code(AnsiView value);
    void SetSSID_CSA(AnsiView value);
    void SetOdetChar(char value);
    void SetSFID_ICD(AnsiView value);
    void SetSFID_Code(AnsiView value);
    void SetSFID_CSA(AnsiView value);

    void SetBoldCaptions();
    /// Lines the boxes of both views up with the caller's other boxes.
    void SetFirstColWidth(int width);

    bool SplitViewShown() const;
    void SwitchToSplitView();
    void SwitchToSimpleView();
    bool DifferentSFID() const;
    /// As a click on "Different SFID" does.
    void SetDifferentSFID(bool on);

    TAcceptEdit& SSIDSimple() { return *aedSSIDSimple_; }
    TAcceptEdit& SFIDSimple() { return *aedSFIDSimple_; }
    TAcceptEdit& SSID_ICD() { return *edtSSID_ICD_; }
    TAcceptEdit& SFID_ICD() { return *aedtSFID_ICD_; }
    QCheckBox& EnableSFIDSimple() { return *chbEnableSFID1_; }
    QCheckBox& EnableSFIDSplit() { return *chbEnableSFID2_; }

private:
    void BuildSimpleView(QWidget& page);
    void BuildSplitView(QWidget& page);
    void AcceptSSID(TAcceptEdit& ssidBox, TAcceptEdit& sfidBox);
    void DifferentClicked(bool simpleView);
    void SetSplitSSIDPart(TAcceptEdit& box, AnsiView value, bool icd);
    void SetSplitSFIDPart(TAcceptEdit& box, AnsiView value, bool icd);
    void SetSimpleSFID(const AnsiString& text);

    bool ssidOnly_ = false;
    QStackedWidget* pages_;
    TAcceptEdit* aedSSIDSimple_;
    TAcceptEdit* aedSFIDSimple_;
    TAcceptEdit* edtSSID_ICD_;
    TAcceptEdit* edtSSID_Code_;
    TAcceptEdit* edtSSID_CSA_;
    TAcceptEdit* aedtSFID_ICD_;
    TAcceptEdit* aedtSFID_Code_;
    TAcceptEdit* aedtSFID_CSA_;
    QCheckBox* chbEnableSFID1_;
    QCheckBox* chbEnableSFID2_;
    QPushButton* sbtnSwitchToNormalCode_;
    QPushButton* sbtnSwitchToSimpleCode_;
    QGridLayout* simpleGrid_ = nullptr;
    QGridLayout* splitGrid_ = nullptr;
    std::vector<QLabel*> ssidCaptions_;
    std::vector<QLabel*> simpleSfidCaptions_;
    std::vector<QLabel*> splitSfidCaptions_;
};

} // namespace qx5
