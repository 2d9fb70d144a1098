#pragma once

#include "ftp/ftp_partner.h"
#include "gui/partner_edit/edit_page_registry.h"
#include "gui/transports/ftp_shared_data.h"
#include "gui/transports/partner_rows.h"
#include "gui/transports/remote_folder_fields.h"
#include "platform/pki/certificate.h"

#include <QComboBox>

class QCheckBox;

namespace qx5 {

/// "General": name, local folders and role of the partner; an FTP partner is a client only.
class TfrFTPPartner_Main final : public TfrPartnerEditPage {
public:
    explicit TfrFTPPartner_Main(QWidget* parent = nullptr);
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void UpdateSharedData() override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    PartnerGeneralRows& Rows() { return *rows_; }
    PartnerModeButtons& Mode() { return *mode_; }

private:
    std::unique_ptr<PartnerGeneralRows> rows_;
    std::unique_ptr<PartnerModeButtons> mode_;
};

/// "File transfer": what is fetched from the server and what is uploaded to it.
class TfrFTPPartner_FileTransfer final : public TfrPartnerEditPage {
public:
    explicit TfrFTPPartner_FileTransfer(QWidget* parent = nullptr);
    void BeforeShow() override { Refresh(); }
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QCheckBox& Download() { return *folders_.download; }
    QCheckBox& Upload() { return *folders_.upload; }
    QLineEdit& RemoteSource() { return folders_.source; }
    QLineEdit& Mask() { return folders_.mask; }
    QComboBox& AfterDownload() { return folders_.afterDownload; }
    QLineEdit& MoveTarget() { return folders_.moveTarget; }
    QLineEdit& RemoteTarget() { return folders_.target; }
    QComboBox& UploadName() { return folders_.uploadNameMode; }
    QLineEdit& UploadNameEdit() { return folders_.uploadName; }

private:
    void Refresh();
    /// The remote folder chooser, connected as the client page's values say; gives the folder to show.
    std::string BrowseRemoteFolder(const std::string& initial, const std::string& title);

    std::string storedPassword_;
    RemoteFolderFields folders_;
};

/// The FTP pages, and the notes page, for FTP/S partners.
void RegisterFTPPartnerPages(TPartnerEditPages& pages);

} // namespace qx5
