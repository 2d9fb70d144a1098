#pragma once

#include "gui/partner_edit/edit_page_registry.h"
#include "gui/transports/partner_rows.h"
#include "sftp/sftp_partner.h"

#include <QComboBox>

namespace qx5 {

/// The role chosen on the general page, which switches the client and the server page on and off.
struct TSFTPSharedData final : TPartnerSharedData {
    TSFTPPartnerMode mode = TSFTPPartnerMode::pmClient;
};

/// The role that the general page of `page`'s dialog has chosen; both roles for a page outside a dialog.
TSFTPPartnerMode SharedSftpMode(const TfrPartnerEditPage& page);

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
