#pragma once

#include "gui/partner_edit/edit_page_registry.h"
#include "gui/transports/partner_rows.h"
#include "gui/transports/sftp_shared_data.h"
#include "sftp/sftp_partner.h"

#include <QComboBox>

namespace qx5 {

/// "General": name, local folders and role of the partner, which the other pages follow.
class TfrSFTPPartner_Main final : public TfrPartnerEditPage {
public:
    explicit TfrSFTPPartner_Main(QWidget* parent = nullptr);
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    PartnerGeneralRows& Rows() { return *rows_; }
    PartnerModeButtons& Mode() { return *mode_; }

private:
    std::unique_ptr<PartnerGeneralRows> rows_;
    std::unique_ptr<PartnerModeButtons> mode_;
};

/// "Server": how the partner logs in to our own SFTP server.
class TfrSFTPPartner_Server final : public TfrPartnerEditPage {
public:
    explicit TfrSFTPPartner_Server(QWidget* parent = nullptr);
    void BeforeShow() override;
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QLineEdit& User() { return user_; }
    QLineEdit& Password() { return password_; }

private:
    std::string keyCode_;
    QComboBox method_;
    QLineEdit user_;
    QLineEdit password_;
};

/// The SFTP pages, and the notes page, for SFTP partners.
void RegisterSFTPPartnerPages(TPartnerEditPages& pages);

} // namespace qx5
