#pragma once

#include "gui/partners/oftp_partner_values.h"

#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QSpinBox;

namespace qx5 {

class OftpFormContext;

/// The Special functions page of the OFTP partner form: X.25 and ISDN settings, credits and buffer, the account
/// type, passive connections, the protocol version, and the user groups that may reach the partner.
class OftpSpecialPage final : public QWidget {
public:
    explicit OftpSpecialPage(OftpFormContext& context);

    void Load(const OftpSpecialValues& values);
    OftpSpecialValues Values() const;

    /// Shows the X.25 and ISDN groups for an ISDN partner only.
    void ShowMode(OftpMode mode);
    /// Closes the protocol boxes while an OFTP 2 feature is chosen.
    void ShowProtocolLock(bool anyFeature);
    void SetProtocol(char protocol, bool negotiable);
    char Protocol() const;
    bool Negotiable() const;

    QComboBox& ProtocolList() { return *cbxProtocol_; }
    QCheckBox& NegotiableBox() { return *chbProtNegot_; }
    QCheckBox& SpecialFunctionsBox() { return *chbSpecialFuncsState_; }

private:
    QGroupBox* BuildX25();
    QGroupBox* BuildOdette();
    QGroupBox* BuildAccount();
    QGroupBox* BuildProtocol();
    QGroupBox* BuildUserGroups();
    void ApplySpecialState();
    void ChooseUserGroups();

    OftpFormContext& context_;
    QCheckBox* chbSpecialFuncsState_;
    std::vector<QGroupBox*> specialGroups_; ///< what the special functions box opens
    QGroupBox* x25Group_;
    QGroupBox* isdnGroup_;
    QGroupBox* protocolGroup_;
    QLineEdit* edtX25Address_;
    QLineEdit* edtUserDataL1_;
    QLineEdit* edtUserDataL2_;
    QSpinBox* sedtOFTPCredits_;
    QSpinBox* sedtOFTPBufferSize_;
    QCheckBox* cbBlindEERP_;
    QCheckBox* chbV42bis_;
    QButtonGroup* ragrAccountType_;
    QCheckBox* cbPassiveConn_;
    QComboBox* cbxProtocol_;
    char storedProtocol_ = '1'; ///< as loaded or last set
    QCheckBox* chbProtNegot_;
    QLineEdit* sedtClientServerGroups_;
};

} // namespace qx5
