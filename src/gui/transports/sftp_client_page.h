#pragma once

#include "gui/partner_edit/partner_edit_page.h"
#include "gui/transports/remote_folder_fields.h"
#include "gui/transports/sftp_login.h"
#include "platform/ssh/ssh_key.h"

#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <map>
#include <optional>

class QCheckBox;
class QToolButton;

namespace qx5 {

/// Where and how the system logs in to the partner's server, with the server's host keys and the connection test.
class TfrSFTPPartner_Client final : public TfrPartnerEditPage {
public:
    explicit TfrSFTPPartner_Client(QWidget* parent = nullptr);
    void BeforeShow() override;
    void InitPage(bool isNewPartner) override;
    void LoadFromDB(TPartnerDB& partner) override;
    void SaveToDB(TPartnerDB& partner) override;
    std::string TreeTitle() const override;
    void ValidateInput(EditProblems& errors, EditProblems& warnings) override;

    QLineEdit& Server() { return server_; }
    QSpinBox& Port() { return port_; }
    QListWidget& ServerKeys() { return keys_; }
    QComboBox& LoginMethod() { return loginMethod_; }
    QLineEdit& User() { return user_; }
    QLineEdit& Password() { return password_; }
    QCheckBox& Download() { return *folders_.download; }
    QLineEdit& RemoteSource() { return folders_.source; }
    QLineEdit& Mask() { return folders_.mask; }
    QComboBox& AfterDownload() { return folders_.afterDownload; }
    QLineEdit& MoveTarget() { return folders_.moveTarget; }
    QCheckBox& Upload() { return *folders_.upload; }
    QLineEdit& RemoteTarget() { return folders_.target; }
    QComboBox& UploadName() { return folders_.uploadNameMode; }
    QLineEdit& UploadNameEdit() { return folders_.uploadName; }
    QToolButton& AddKeyButton() { return *addKey_; }

    /// Adds a row for the key's algorithm with its lines. Refused, with a message, when the lines are no key of that
    /// algorithm: a key of another one would replace that algorithm's key.
    bool AddServerKey(int algorithm, const std::vector<std::string>& lines);
    /// The algorithms that have no row yet.
    std::vector<int> MissingAlgorithms() const;
    /// Loads the client key from a key file, asking for its pass phrase when it has one.
    void LoadClientKeyFile(const Path& file);

    struct TestResult {
        bool success;
        std::string text, detail;
    };
    /// Connects and logs in once. A host key that no row has, or that differs from its row's, is offered to the
    /// operator, and taken into the rows when accepted.
    TestResult TestConnection();

private:
    struct KeyRow {
        int algorithm;
        std::optional<std::vector<std::string>> lines; ///< none while the key is the stored one
    };
    void Refresh();
    void AddKeyClicked();
    void EditKeyClicked();
    void DeleteKeyClicked();
    void LoadClientKey();
    void FillKeys();
    KeyRow* SelectedKey();
    /// The client key as a file would give it.
    void SetNewClientKey(SshKey key);
    /// Why the presented key may not be used, or none when it may, asking the operator about a new or changed one.
    std::optional<std::string> AcceptHostKey(const SshKey& key);
    /// Connects and logs in as the page says, asking about the host key as the test does.
    SftpLogin Connect();
    std::string BrowseRemoteFolder(const std::string& initial, const std::string& title);

    std::optional<std::string> keyCode_;
    std::vector<KeyRow> keyRows_;
    std::optional<SshKey> newKey_;
    bool storedClientKey_ = false;
    std::string storedPassword_;
    std::map<int, std::vector<std::string>> storedKeys_; ///< of the loaded record

    QLineEdit server_;
    QSpinBox port_;
    QListWidget keys_;
    QToolButton* addKey_;
    QToolButton* editKey_;
    QToolButton* deleteKey_;
    QComboBox loginMethod_;
    QLineEdit user_;
    QLineEdit password_;
    QLineEdit clientKey_;
    QToolButton* loadClientKey_;
    RemoteFolderFields folders_;
};

} // namespace qx5
