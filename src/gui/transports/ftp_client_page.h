#pragma once

#include "gui/certificates/simple_cert_list.h"
#include "gui/partner_edit/partner_edit_page.h"
#include "gui/transports/partner_rows.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <string>

class QCheckBox;
class QPushButton;

namespace qx5 {

/// "Client connection": the partner's server, its encryption and certificates, the login, and the connection test.
class TfrFTPPartner_Client final : public TfrPartnerEditPage {
public:
    explicit TfrFTPPartner_Client(QWidget* parent = nullptr);
    void BeforeShow() override;
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void UpdateSharedData() override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QLineEdit& Server() { return server_; }
    QSpinBox& Port() { return port_; }
    QComboBox& FtpMode() { return ftpMode_; }
    QComboBox& Encryption() { return encryption_; }
    QLineEdit& User() { return user_; }
    QLineEdit& Password() { return password_; }
    TfrSimpleCertList& Certificates() { return *frSimpleCertList1_; }
    /// The connection test: what it would show, and whether that is a success.
    struct TestResult {
        bool success;
        std::string text, detail;
    };
    TestResult TestConnection();

private:
    /// Tells the certificate list where the wizard can fetch the server's certificate, and the other pages the values.
    void ConnectionChanged();

    std::string storedPassword_; ///< of the loaded record, for the placeholder
    QLineEdit server_;
    QSpinBox port_;
    QComboBox ftpMode_;
    QComboBox encryption_;
    TfrSimpleCertList* frSimpleCertList1_;
    QCheckBox* noDomainCheck_;
    QComboBox loginMethod_;
    QLineEdit user_;
    QLineEdit password_;
    QPushButton* test_;
};

} // namespace qx5
