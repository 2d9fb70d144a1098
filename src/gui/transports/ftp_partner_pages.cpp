#include "gui/transports/ftp_partner_pages.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_edit/partner_notes.h"
#include "gui/transports/ftp_client_page.h"
#include "gui/transports/ftp_login.h"
#include "platform/format.h"
#include "security/certdb/cert_usage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Widths of the fields of FTPPartner.dbf.
constexpr int kNameWidth = 70, kFolderWidth = 80, kRemoteFolderWidth = 80, kMaskWidth = 40;

} // namespace

// General

TfrFTPPartner_Main::TfrFTPPartner_Main(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* form = new QFormLayout(this);
    rows_ = std::make_unique<PartnerGeneralRows>(*this, *form, PartnerGeneralRows::Widths{kNameWidth, kFolderWidth});
    mode_ = std::make_unique<PartnerModeButtons>(*form);
    form->addRow(&rows_->enabled);
}

std::string TfrFTPPartner_Main::TreeTitle() const {
    return Tr("General");
}

void TfrFTPPartner_Main::InitPage(bool isNewPartner) {
    // The FTP transport is a client only: the two server roles are shown but cannot be chosen.
    mode_->client.setChecked(true);
    mode_->server.setEnabled(false);
    mode_->clientServer.setEnabled(false);
    if (isNewPartner)
        rows_->InitNew("FTP Partner");
}

void TfrFTPPartner_Main::LoadFromDB(TPartnerDB& partner) {
    auto& ftp = static_cast<TFTPPartner&>(partner);
    rows_->Load(ftp);
    mode_->Show(ftp.GetSFTPPartnerMode());
}

void TfrFTPPartner_Main::SaveToDB(TPartnerDB& partner) {
    auto& ftp = static_cast<TFTPPartner&>(partner);
    rows_->Save(ftp);
    ftp.SetSFTPPartnerMode(mode_->Chosen<TFTPPartnerMode>());
}

void TfrFTPPartner_Main::UpdateSharedData() {
    if (auto* shared = GetSharedData<TFTPSharedData>())
        shared->mode = mode_->Chosen<TFTPPartnerMode>();
}

void TfrFTPPartner_Main::ValidateInput(EditProblems& errors, EditProblems&) {
    rows_->Validate(errors, Tr("The partner name must not be empty!"));
}

// File transfer

TfrFTPPartner_FileTransfer::TfrFTPPartner_FileTransfer(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    folders_.Build(
        *this, *layout, Tr("Select remote source folder"),
        [this](QLineEdit& edit, const std::string& title) {
            edit.setText(Q(BrowseRemoteFolder(edit.text().toStdString(), title)));
        },
        [this] { Refresh(); });
    layout->addStretch();
    CompactLists(*this);
}

std::string TfrFTPPartner_FileTransfer::TreeTitle() const {
    return Tr("File transfer");
}

std::string TfrFTPPartner_FileTransfer::BrowseRemoteFolder(const std::string& initial, const std::string& title) {
    const auto* shared = GetSharedData<TFTPSharedData>();
    if (!shared)
        return initial;
    return BrowseFtpFolder(
        *this,
        {.host = shared->server,
         .port = shared->port,
         .user = shared->user,
         .password = shared->password == kStoredPasswordPlaceholder ? storedPassword_ : shared->password,
         .passive = shared->passive,
         .tlsMode = shared->tlsMode,
         .domainCheck = shared->domainCheck,
         .serverCertificates = shared->serverCertificates},
        initial, title);
}

void TfrFTPPartner_FileTransfer::Refresh() {
    folders_.Refresh();
}

void TfrFTPPartner_FileTransfer::InitPage(bool isNewPartner) {
    if (isNewPartner)
        folders_.ResetLists();
    Refresh();
}

void TfrFTPPartner_FileTransfer::LoadFromDB(TPartnerDB& partner) {
    auto& ftp = static_cast<TFTPPartner&>(partner);
    storedPassword_ = ftp.GetPassword();
    folders_.Load(ftp);
    Refresh();
}

void TfrFTPPartner_FileTransfer::SaveToDB(TPartnerDB& partner) {
    auto& ftp = static_cast<TFTPPartner&>(partner);
    folders_.Save(ftp);
    ftp.SetUploadName(folders_.UploadNameShown());
}

void TfrFTPPartner_FileTransfer::ValidateInput(EditProblems& errors, EditProblems& warnings) {
    if (!folders_.download->isChecked() && !folders_.upload->isChecked())
        errors.push_back({Tr("Neither upload nor downlowd is activated!"), folders_.download});
    folders_.CheckDownload(RemoteDownloadWording::ftp, errors, warnings);
    if (folders_.upload->isChecked() && folders_.uploadNameMode.currentIndex() == 1 &&
        Trimmed(folders_.uploadName).empty())
        errors.push_back({Tr("The upload name must not be empty!"), &folders_.uploadName});
    CheckFits(errors, folders_.source, kRemoteFolderWidth, Tr("Remote source directory"));
    CheckFits(errors, folders_.mask, kMaskWidth, Tr("Remote file mask"));
    CheckFits(errors, folders_.moveTarget, kRemoteFolderWidth, Tr("After download..."));
    CheckFits(errors, folders_.target, kRemoteFolderWidth, Tr("Remote target directory"));
}

void RegisterFTPPartnerPages(TPartnerEditPages& pages) {
    using Page = TPartnerEditPageClass;
    const auto shared = TSharedDataClass::Of<TFTPSharedData>("TFTPSharedData");
    pages.RegisterEditPage(TPartnerType::ptFTP, Page::Of<TfrFTPPartner_Main>("TfrFTPPartner_Main"), 0, shared);
    pages.RegisterEditPage(TPartnerType::ptFTP, Page::Of<TfrPartnerNotes>("TfrPartnerNotes"), 1);
    pages.RegisterEditPage(TPartnerType::ptFTP, Page::Of<TfrFTPPartner_Client>("TfrFTPPartner_Client"), 2, shared);
    pages.RegisterEditPage(TPartnerType::ptFTP, Page::Of<TfrFTPPartner_FileTransfer>("TfrFTPPartner_FileTransfer"), 3,
                           shared);
}

} // namespace qx5
