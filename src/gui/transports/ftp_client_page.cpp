#include "gui/transports/ftp_client_page.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/transports/ftp_login.h"
#include "gui/transports/ftp_shared_data.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"
#include "security/certdb/cert_usage.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// The width of the server's field in FTPPartner.dbf.
constexpr int kServerWidth = 50;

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

} // namespace qx5
