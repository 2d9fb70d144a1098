#include "gui/transports/ftp_partner_pages.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/partner_edit/partner_notes.h"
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
constexpr int kNameWidth = 70, kFolderWidth = 80, kServerWidth = 50, kRemoteFolderWidth = 80, kMaskWidth = 40;

/// The rows of the encryption list, in the order of the list.
TFTPSSLMode FtpTlsModeOfRow(int row) {
    switch (row) {
    case 1: return TFTPSSLMode::sslmExplicit;
    case 2: return TFTPSSLMode::sslmExplicitCMDOnly;
    case 3: return TFTPSSLMode::sslmImplicit;
    default: return TFTPSSLMode::sslmNone;
    }
}

int RowOfFtpTlsMode(TFTPSSLMode mode) {
    switch (mode) {
    case TFTPSSLMode::sslmExplicit: return 1;
    case TFTPSSLMode::sslmExplicitCMDOnly: return 2;
    case TFTPSSLMode::sslmImplicit: return 3;
    case TFTPSSLMode::sslmNone: break;
    }
    return 0;
}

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

// Client connection

TfrFTPPartner_Client::TfrFTPPartner_Client(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* remote = Group(*layout, Tr("Remote server"));
    remote->addRow(Q(Tr("Host / IP address")), &server_);
    port_.setRange(1, 65535);
    port_.setValue(21);
    remote->addRow(Q(Tr("Port")), &port_);
    ftpMode_.addItems({Q(Tr("Active")), Q(Tr("Passive"))});
    remote->addRow(Q(Tr("FTP mode")), &ftpMode_);
    encryption_.addItems(
        {Q(Tr("<none>")), Q(Tr("Explicit TLS")), Q(Tr("Explict TLS (only command channel)")), Q(Tr("Implicit TLS"))});
    remote->addRow(Q(Tr("Encryption")), &encryption_);
    frSimpleCertList1_ = new TfrSimpleCertList;
    frSimpleCertList1_->setMinimumHeight(110);
    frSimpleCertList1_->onChange = [this] { UpdateSharedData(); };
    // Under its caption, across the group: the common names need the room beside the three dates.
    remote->addRow(new QLabel(Q(Tr("Server certificates"))));
    remote->addRow(frSimpleCertList1_);
    noDomainCheck_ = new QCheckBox(Q(Tr("Disable domain check for FTPS connection")));
    remote->addRow(noDomainCheck_);
    auto* login = Group(*layout, Tr("Login"));
    loginMethod_.addItem(Q(Tr("Username / Password")));
    login->addRow(Q(Tr("Method")), &loginMethod_);
    login->addRow(Q(Tr("Username")), &user_);
    password_.setEchoMode(QLineEdit::Password);
    ClearPlaceholderOnFirstKey(password_, kStoredPasswordPlaceholder);
    login->addRow(Q(Tr("Password")), &password_);
    test_ = new QPushButton(Q(Tr("Test connection")));
    auto* testRow = new QHBoxLayout;
    testRow->addStretch();
    testRow->addWidget(test_);
    login->addRow(testRow);
    layout->addStretch();
    CompactLists(*this);
    connect(test_, &QPushButton::clicked, this, [this] {
        const TestResult result = TestConnection();
        if (result.success)
            MyWin().ShowMessage(result.text, result.detail);
        else
            MyWin().ShowError(result.text, result.detail);
    });
    for (QLineEdit* edit : {&user_, &password_})
        connect(edit, &QLineEdit::textChanged, this, [this] { UpdateSharedData(); });
    connect(&server_, &QLineEdit::textChanged, this, [this] { ConnectionChanged(); });
    connect(&port_, &QSpinBox::valueChanged, this, [this] { ConnectionChanged(); });
    connect(&encryption_, &QComboBox::currentIndexChanged, this, [this] { ConnectionChanged(); });
}

void TfrFTPPartner_Client::ConnectionChanged() {
    frSimpleCertList1_->gdHost = Trimmed(server_);
    frSimpleCertList1_->gdPort = static_cast<std::uint32_t>(port_.value());
    // The wizard cannot fetch from a server that wants an FTP dialogue before its handshake.
    const int row = encryption_.currentIndex();
    frSimpleCertList1_->gdFlags = row == 1 || row == 2 ? 1 : 0;
    UpdateSharedData();
}

std::string TfrFTPPartner_Client::TreeTitle() const {
    return Tr("Client connection");
}

void TfrFTPPartner_Client::InitPage(bool isNewPartner) {
    if (!isNewPartner)
        return;
    loginMethod_.setCurrentIndex(0);
    ftpMode_.setCurrentIndex(1);
    encryption_.setCurrentIndex(0);
    frSimpleCertList1_->InitFrame(TSimpleCertListMode::sclmFTPSPartner, std::string());
}

void TfrFTPPartner_Client::LoadFromDB(TPartnerDB& partner) {
    auto& ftp = static_cast<TFTPPartner&>(partner);
    server_.setText(Q(ftp.GetServer()));
    port_.setValue(ftp.GetPort());
    ftpMode_.setCurrentIndex(ftp.GetPassiveMode() ? 1 : 0);
    user_.setText(Q(ftp.GetUserName()));
    storedPassword_ = ftp.GetPassword();
    password_.setText(storedPassword_.empty() ? QString() : Q(std::string(kStoredPasswordPlaceholder)));
    loginMethod_.setCurrentIndex(0);
    encryption_.setCurrentIndex(RowOfFtpTlsMode(ftp.GetSSLMode()));
    noDomainCheck_->setChecked(!ftp.GetDomainValidation());
    frSimpleCertList1_->InitFrame(TSimpleCertListMode::sclmFTPSPartner, ftp.GetKeyCode());
    ConnectionChanged();
}

void TfrFTPPartner_Client::SaveToDB(TPartnerDB& partner) {
    auto& ftp = static_cast<TFTPPartner&>(partner);
    ftp.SetServer(Trimmed(server_));
    ftp.SetPort(port_.value());
    ftp.SetPassiveMode(ftpMode_.currentIndex() == 1);
    if (Trimmed(user_) != ftp.GetUserName())
        ftp.SetUserName(Trimmed(user_));
    if (password_.text().toStdString() != kStoredPasswordPlaceholder)
        ftp.SetPassword(password_.text().toStdString());
    ftp.SetSSLMode(FtpTlsModeOfRow(encryption_.currentIndex()));
    ftp.SetDomainValidation(!noDomainCheck_->isChecked());
    if (frSimpleCertList1_->Modified()) {
        // A new partner has its key code only now.
        frSimpleCertList1_->SetKeyCode(ftp.GetKeyCode());
        frSimpleCertList1_->Save();
    }
}

void TfrFTPPartner_Client::UpdateSharedData() {
    auto* shared = GetSharedData<TFTPSharedData>();
    if (!shared)
        return;
    shared->server = Trimmed(server_);
    shared->port = port_.value();
    shared->tlsMode = FtpTlsModeOfRow(encryption_.currentIndex());
    shared->domainCheck = !noDomainCheck_->isChecked();
    shared->user = Trimmed(user_);
    shared->password = password_.text().toStdString();
    shared->passive = ftpMode_.currentIndex() == 1;
    shared->serverCertificates = frSimpleCertList1_->CertificatesFor(TCertUsage::cuOFTP2_TLS);
}

void TfrFTPPartner_Client::BeforeShow() {
    const auto* shared = GetSharedData<TFTPSharedData>();
    if (shared && shared->mode == TFTPPartnerMode::pmServer)
        DisableAll();
    else
        EnableAll();
    ConnectionChanged();
}

void TfrFTPPartner_Client::ValidateInput(EditProblems& errors, EditProblems& warnings) {
    const auto* shared = GetSharedData<TFTPSharedData>();
    if (shared && shared->mode == TFTPPartnerMode::pmServer)
        return;
    if (Trimmed(server_).empty())
        errors.push_back({Tr("Missing Host / IP address."), &server_});
    CheckFits(errors, server_, kServerWidth, Tr("Host / IP address"));
    if (encryption_.currentIndex() > 0) {
        switch (CertGapFor(*frSimpleCertList1_, TCertUsage::cuOFTP2_TLS)) {
        case CertGap::empty: errors.push_back({Tr("Encryption requires a valid partner certificate!"), nullptr}); break;
        case CertGap::noUsage:
            errors.push_back({Tr("There is no of partner certificates for Encryption in the list!"), nullptr});
            break;
        case CertGap::noneValid:
            errors.push_back({Tr("There is no valid partner certificate for Encryption in the list!"), nullptr});
            break;
        case CertGap::none: break;
        }
    }
    if (Trimmed(user_).empty())
        warnings.push_back({Tr("Missing username."), &user_});
}

TfrFTPPartner_Client::TestResult TfrFTPPartner_Client::TestConnection() {
    using enum FtpTrial::Reached;
    const std::string password =
        password_.text().toStdString() == kStoredPasswordPlaceholder ? storedPassword_ : password_.text().toStdString();
    const FtpTrial trial =
        TryFtpLogin(*this, {.host = Trimmed(server_),
                            .port = port_.value(),
                            .user = Trimmed(user_),
                            .password = password,
                            .passive = true,
                            .tlsMode = FtpTlsModeOfRow(encryption_.currentIndex()),
                            .domainCheck = !noDomainCheck_->isChecked(),
                            .serverCertificates = frSimpleCertList1_->CertificatesFor(TCertUsage::cuOFTP2_TLS)});
    if (trial.cancelled)
        return {false, Tr("FTP connection error."), Tr("Cancelled")};
    switch (trial.reached) {
    case nothing: return {false, Tr("FTP connection error."), trial.detail};
    case connection: return {false, Tr("FTP connection successful, login failed."), trial.detail};
    case login: return {false, Tr("FTP connection and login successful, data connection failed."), trial.detail};
    case dataConnection: break;
    }
    return {true, Tr("FTP connection, login and data connection successful."), {}};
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
    if (folders_.download->isChecked()) {
        if (Trimmed(folders_.mask).empty())
            errors.push_back({Tr("A remote file mask must be specified in order to download files. Use * to "
                                 "download all files from the remote directory"),
                              &folders_.mask});
        if (folders_.afterDownload.currentIndex() == 2) {
            if (Trimmed(folders_.moveTarget).empty())
                warnings.push_back(
                    {Tr("the remote target directory for downloaded files is empty."), &folders_.moveTarget});
            if (Trimmed(folders_.moveTarget) == Trimmed(folders_.source))
                errors.push_back({Tr("The remote source directory and remote target directory for downloaded files "
                                     "must be different."),
                                  &folders_.moveTarget});
        }
    }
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
