#pragma once

#include "gui/partners/oftp_partner_values.h"

#include <QWidget>
#include <functional>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace qx5 {

class OftpFormContext;
class TfrOdetteCodes;

/// The General page of the OFTP partner form: the partner's name, address, passwords, Odette IDs, SSID group and
/// folders. Its boxes are checked as the operator leaves them.
class OftpGeneralPage final : public QWidget {
public:
    explicit OftpGeneralPage(OftpFormContext& context);

    void Load(const OftpGeneralValues& values);
    /// What the page holds, for a partner of the connection type.
    OftpGeneralValues Values(OftpMode mode) const;

    /// Lays the address boxes out for the connection type.
    void ShowMode(OftpMode mode);
    /// Empties the number and the incoming numbers, which mean nothing to another connection type.
    void ClearAddress();
    void SetPort(int port);
    void SetName(const std::string& name);
    /// The SSID as the Odette codes read it.
    AnsiString SSID() const;
    /// Selects the SSID group of that name, listing it first where it is new.
    void SelectGroup(const std::string& name);
    /// The row of the notes' first line, shown while the list shows it; what the operator types there goes to
    /// `edited`.
    void ShowFirstLine(bool show, const std::string& first);
    void OnFirstLineEdited(std::function<void(const std::string& first)> edited) {
        firstLineEdited_ = std::move(edited);
    }

    /// The box that a check of OK names, if it is on this page.
    QWidget* Box(std::string_view id) const;
    QLineEdit& NameBox() { return *edtBeschreib_; }
    QLineEdit& HostBox() { return *aedNum1_; }
    QLineEdit& PortBox() { return *aedPort_; }
    QLineEdit& OutgoingBox() { return *edtOutgoingDir_; }
    QLineEdit& IncomingBox() { return *edtIncomingDir_; }
    QLineEdit& OwnPasswordBox() { return *edtPwSend_; }
    QComboBox& GroupList() { return *cbxGroup_; }

private:
    QWidget* BuildName();
    QWidget* BuildOftp();
    QWidget* BuildFolders();

    OftpFormContext& context_;
    std::function<void(const std::string&)> firstLineEdited_;
    QCheckBox* chbPartnerEnabled_;
    QLineEdit* edtBeschreib_;
    QLabel* firstLineCaption_;
    QLineEdit* edtFirstNotesLine_;
    QLabel* numberCaption_;
    QLineEdit* aedNum1_;
    QLabel* portCaption_;
    QLineEdit* aedPort_;
    QLabel* incomingCaption_;
    QLineEdit* edtISDNNrInGoing_;
    QCheckBox* chxIsVIP_;
    QLineEdit* edtPwSend_;
    QLineEdit* edtPwReceive_;
    TfrOdetteCodes* frOdetteCodes1_;
    QComboBox* cbxGroup_;
    QLineEdit* edtIncomingDir_;
    QLineEdit* edtOutgoingDir_;
};

} // namespace qx5
