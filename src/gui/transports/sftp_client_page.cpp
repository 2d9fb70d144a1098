/*
 * Shows and edits how the system logs in to a partner's SFTP server, and tries that login out.
 * LoadFromDB copies a partner record into the widgets, keyRows_ and the stored values beside them,
 * and SaveToDB writes the page back. The server keys live in keyRows_, and FillKeys rebuilds the
 * visible list from it after a change. The connection test and the folder browser both go through
 * Connect, which reads the widgets as they stand, so an unsaved page can be tried. A host key
 * accepted on the way enters keyRows_ and reaches the record with the next SaveToDB.
 */
#include "gui/transports/sftp_client_page.h"

#include "common/dialogs/my_windows.h"
#include "foundation/text.h"
#include "gui/transports/sftp_shared_data.h"
#include "gui/transports/ssh_key_edit.h"
#include "platform/file_stream.h"
#include "platform/format.h"
#include "sftp/sftp_partner.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qx5 {
namespace {

// Widths of the fields of SFTPPartner.dbf that the client page edits.
constexpr int kServerWidth = 50, kRemoteFolderWidth = 80, kMaskWidth = 40, kMoveTargetWidth = 40;
// The list sorts its items by text, so a row number in the list is no index into keyRows_. Each
// item carries its algorithm number under this role instead.
constexpr int kAlgorithmRole = Qt::UserRole + 1;
// Algorithm numbers run from 0 to 3. AddServerKey and AcceptHostKey get the same numbers by
// casting an SshKeyAlgorithm to int, so the two numberings have to agree.
constexpr int kAlgorithms = 4;

std::string KeyRowText(int algorithm) {
    return Format(Tr("%s algorithm key"), TSFTPPartner::SSHAlgorithmToString(algorithm));
}

// The button has no parent yet. The layout that takes it in gives it one, and Qt then deletes it
// with the page.
QToolButton* ToolButton(const char* icon, const std::string& hint) {
    auto* button = new QToolButton;
    button->setIcon(QIcon::fromTheme(icon));
    button->setToolTip(Q(hint));
    return button;
}

} // namespace

// The input fields are members, while the buttons and layouts come from new. Both end up as
// children of the page, but the members are destroyed before the base class deletes the children
// that are left, so Qt does not delete them a second time.
TfrSFTPPartner_Client::TfrSFTPPartner_Client(QWidget* parent) : TfrPartnerEditPage(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* remote = Group(*layout, Tr("Remote server"));
    remote->addRow(Q(Tr("Host / IP")), &server_);
    port_.setRange(1, 65535);
    port_.setValue(22);
    remote->addRow(Q(Tr("Port")), &port_);
    keys_.setSortingEnabled(true);
    keys_.setMaximumHeight(90);
    addKey_ = ToolButton("list-add", Tr("Add new key"));
    editKey_ = ToolButton("document-edit", Tr("Edit selected key"));
    deleteKey_ = ToolButton("list-remove", Tr("Delete selected key"));
    auto* keyRow = new QHBoxLayout;
    keyRow->addWidget(&keys_, 1);
    auto* keyButtons = new QVBoxLayout;
    for (QToolButton* button : {addKey_, editKey_, deleteKey_})
        keyButtons->addWidget(button);
    keyButtons->addStretch();
    keyRow->addLayout(keyButtons);
    remote->addRow(Q(Tr("Server key(s)")), keyRow);

    auto* login = Group(*layout, Tr("Login"));
    loginMethod_.addItems({Q(Tr("Username / Password")), Q(Tr("Username / Public-Key"))});
    login->addRow(Q(Tr("Method")), &loginMethod_);
    login->addRow(Q(Tr("Username")), &user_);
    password_.setEchoMode(QLineEdit::Password);
    // The field holds a fixed placeholder instead of the stored password. SaveToDB and Connect
    // compare the text with it to tell an untouched field from a typed password.
    ClearPlaceholderOnFirstKey(password_, kStoredPasswordPlaceholder);
    login->addRow(Q(Tr("Password")), &password_);
    clientKey_.setReadOnly(true);
    loadClientKey_ = ToolButton("document-open", Tr("Select key file"));
    auto* clientKeyRow = new QHBoxLayout;
    clientKeyRow->addWidget(&clientKey_, 1);
    clientKeyRow->addWidget(loadClientKey_);
    login->addRow(Q(Tr("Client key")), clientKeyRow);
    auto* test = new QPushButton(Q(Tr("Test connection / Get server key")));
    auto* testRow = new QHBoxLayout;
    testRow->addStretch();
    testRow->addWidget(test);
    login->addRow(testRow);

    folders_.Build(
        *this, *layout, Tr("Select remote move target folder"),
        [this](QLineEdit& edit, const std::string& title) {
            // After Cancel the browser gives back the text it started with, so the field keeps its
            // value.
            edit.setText(Q(BrowseRemoteFolder(edit.text().toStdString(), title)));
        },
        [this] { Refresh(); });
    layout->addStretch();
    CompactLists(*this);

    // The signals are connected last because Refresh dereferences the buttons. Adding the login
    // methods to the empty combo box already moved its index from -1 to 0, at a point where
    // loadClientKey_ was not yet set.
    connect(&loginMethod_, &QComboBox::currentIndexChanged, this, [this] { Refresh(); });
    connect(&keys_, &QListWidget::currentRowChanged, this, [this] { Refresh(); });
    connect(&keys_, &QListWidget::itemDoubleClicked, this, [this] { EditKeyClicked(); });
    connect(addKey_, &QToolButton::clicked, this, [this] { AddKeyClicked(); });
    connect(editKey_, &QToolButton::clicked, this, [this] { EditKeyClicked(); });
    connect(deleteKey_, &QToolButton::clicked, this, [this] { DeleteKeyClicked(); });
    connect(loadClientKey_, &QToolButton::clicked, this, [this] { LoadClientKey(); });
    connect(test, &QPushButton::clicked, this, [this] {
        const TestResult result = TestConnection();
        if (result.success)
            MyWin().ShowMessage(result.text, result.detail);
        else
            MyWin().ShowError(result.text, result.detail);
    });
}

std::string TfrSFTPPartner_Client::TreeTitle() const {
    return Tr("Client");
}

// Derives what is enabled from the selected key, the number of key rows and the login method. It
// keeps no state of its own, so code that changes one of these just calls it again.
void TfrSFTPPartner_Client::Refresh() {
    editKey_->setEnabled(keys_.currentRow() >= 0);
    deleteKey_->setEnabled(keys_.currentRow() >= 0);
    // With a row for each of the four algorithms there is nothing left to add.
    addKey_->setEnabled(keyRows_.size() < kAlgorithms);
    const bool byKey = loginMethod_.currentIndex() == 1;
    password_.setEnabled(!byKey);
    clientKey_.setEnabled(byKey);
    loadClientKey_->setEnabled(byKey);
    folders_.Refresh();
}

void TfrSFTPPartner_Client::BeforeShow() {
    const TSFTPPartnerMode mode = SharedSftpMode(*this);
    if (mode == TSFTPPartnerMode::pmServer) {
        DisableAll();
    } else {
        EnableAll();
        // EnableAll also switches on what the login method or a missing selection rules out, so
        // Refresh has to follow it.
        Refresh();
    }
}

void TfrSFTPPartner_Client::InitPage(bool isNewPartner) {
    if (isNewPartner) {
        loginMethod_.setCurrentIndex(0);
        folders_.ResetLists();
    }
    // Called in both cases: setting an index that is already 0 emits no signal, so the connected
    // Refresh cannot be relied on here.
    Refresh();
}

// Clearing the list drops the current item, so the closing Refresh turns Edit and Delete off until
// the operator selects a row again.
void TfrSFTPPartner_Client::FillKeys() {
    keys_.clear();
    for (const KeyRow& row : keyRows_) {
        auto* item = new QListWidgetItem(Q(KeyRowText(row.algorithm)));
        item->setData(kAlgorithmRole, row.algorithm);
        keys_.addItem(item);
    }
    Refresh();
}

// The partner must be a TSFTPPartner, as the cast is not checked. The rows and stored keys of a
// record loaded before are dropped, so that two records do not mix.
void TfrSFTPPartner_Client::LoadFromDB(TPartnerDB& partner) {
    auto& sftp = static_cast<TSFTPPartner&>(partner);
    keyCode_ = sftp.GetKeyCode();
    server_.setText(Q(sftp.GetServer()));
    // The spin box clamps to its range, so a stored 0 would show as 1.
    port_.setValue(sftp.GetPort());
    keyRows_.clear();
    storedKeys_.clear();
    for (int algorithm = 0; algorithm < kAlgorithms; ++algorithm)
        if (sftp.HasServerKey(algorithm)) {
            // A row without lines stands for the key already in the record, whose lines go to
            // storedKeys_. SaveToDB leaves such a row alone, and EditKeyClicked and AcceptHostKey
            // look its lines up there.
            keyRows_.push_back({algorithm, std::nullopt});
            storedKeys_[algorithm] = sftp.GetServerKey(algorithm);
        }
    FillKeys();
    user_.setText(Q(sftp.GetUserName()));
    storedPassword_ = sftp.GetPassword();
    // The field tells only whether a password is stored: it shows the placeholder for one and
    // stays empty for none.
    password_.setText(storedPassword_.empty() ? QString() : Q(std::string(kStoredPasswordPlaceholder)));
    loginMethod_.setCurrentIndex(sftp.GetLoginMethod() == TSFTPLoginMethod::lmKey ? 1 : 0);
    // A client key that cannot be read must not stop the rest of the record from loading.
    try {
        const auto key = sftp.GetClientKey();
        storedClientKey_ = key.has_value();
        clientKey_.setText(key && key->IsPrivate() ? Q(Tr("Key loaded and valid")) : QString());
    } catch (const std::exception&) {
        storedClientKey_ = true; // kept as it is unless the operator loads another
        clientKey_.setText(Q(Tr("Error loading private key.")));
    }
    folders_.Load(sftp);
    Refresh();
}

void TfrSFTPPartner_Client::SaveToDB(TPartnerDB& partner) {
    auto& sftp = static_cast<TSFTPPartner&>(partner);
    sftp.SetServer(Trimmed(server_));
    sftp.SetPort(port_.value());
    // There are three cases: no row deletes a stored key, a row with lines writes them, and a row
    // without lines leaves the record as it is. If the record holds keys 0 and 2 and the operator
    // deletes 0 and adds 1, then 0 is deleted, 1 is written and 2 is not touched.
    for (int algorithm = 0; algorithm < kAlgorithms; ++algorithm) {
        const auto row = std::find_if(keyRows_.begin(), keyRows_.end(),
                                      [algorithm](const KeyRow& r) { return r.algorithm == algorithm; });
        if (row == keyRows_.end()) {
            if (sftp.HasServerKey(algorithm))
                sftp.DeleteServerKey(algorithm);
        } else if (row->lines) {
            sftp.SetSeverKey(algorithm, *row->lines);
        }
    }
    // Secrets are encrypted afresh on every write: they are written only when they change.
    if (Trimmed(user_) != sftp.GetUserName())
        sftp.SetUserName(Trimmed(user_));
    // An emptied field differs from the placeholder, so it saves an empty password.
    if (password_.text().toStdString() != kStoredPasswordPlaceholder)
        sftp.SetPassword(password_.text().toStdString());
    // A newly loaded key wins. Otherwise an empty text together with a stored key clears that key.
    // The error text that LoadFromDB shows for an unreadable key is not empty, so such a key stays
    // in the record.
    if (newKey_)
        sftp.SetClientKey(&*newKey_);
    else if (clientKey_.text().isEmpty() && storedClientKey_)
        sftp.SetClientKey(nullptr);
    // Index 1 is the public-key entry, by the order in which the constructor adds the items.
    const auto method = loginMethod_.currentIndex() == 1 ? TSFTPLoginMethod::lmKey : TSFTPLoginMethod::lmNormal;
    if (method != sftp.GetLoginMethod())
        sftp.SetLoginMethod(method);
    folders_.Save(sftp);
    const std::string uploadName = folders_.UploadNameShown();
    if (uploadName != sftp.GetUploadName())
        sftp.SetUploadName(uploadName);
}

void TfrSFTPPartner_Client::ValidateInput(EditProblems& errors, EditProblems& warnings) {
    // In this mode BeforeShow disables the page, so the operator could not correct a problem
    // reported here.
    if (SharedSftpMode(*this) == TSFTPPartnerMode::pmServer)
        return;
    if (Trimmed(server_).empty())
        errors.push_back({Tr("Missing Host / IP address."), &server_});
    // The limit is the width of the database field, so that the text is not longer than the field
    // can hold.
    CheckFits(errors, server_, kServerWidth, Tr("Host / IP"));
    // Only a warning, as the connection test can still fetch the key from the server and add its
    // row.
    if (keyRows_.empty())
        warnings.push_back(
            {Tr("A server key for at least one algorithm is required in order to be able to connect to the server."),
             &keys_});
    if (Trimmed(user_).empty())
        warnings.push_back({Tr("Missing username."), &user_});
    folders_.CheckDownload(RemoteDownloadWording::sftp, errors, warnings);
    // The name in the edit field is required only when index 1 is chosen.
    if (folders_.uploadNameMode.currentIndex() == 1 && Trimmed(folders_.uploadName).empty())
        errors.push_back({Tr("Upload name cannot be empty!"), &folders_.uploadName});
    CheckFits(errors, folders_.source, kRemoteFolderWidth, Tr("Remote source directory"));
    CheckFits(errors, folders_.mask, kMaskWidth, Tr("Remote file mask"));
    CheckFits(errors, folders_.moveTarget, kMoveTargetWidth, Tr("After download..."));
    CheckFits(errors, folders_.target, kRemoteFolderWidth, Tr("Remote target directory"));
}

// The numbers come in ascending order, so the first one is the lowest without a row. With rows for
// 0 and 2 the result is {1, 3}.
std::vector<int> TfrSFTPPartner_Client::MissingAlgorithms() const {
    std::vector<int> missing;
    for (int algorithm = 0; algorithm < kAlgorithms; ++algorithm)
        if (std::none_of(keyRows_.begin(), keyRows_.end(),
                         [algorithm](const KeyRow& r) { return r.algorithm == algorithm; }))
            missing.push_back(algorithm);
    return missing;
}

// Checks first and changes the rows only afterwards, so a refused key leaves the page as it was.
// Adding and editing both end here: an existing row for the algorithm gets the new lines,
// otherwise a row is appended.
bool TfrSFTPPartner_Client::AddServerKey(int algorithm, const std::vector<std::string>& lines) {
    std::optional<SshKeyAlgorithm> actual;
    try {
        actual = SshKey::ParsePublic(JoinLines(lines)).Algorithm();
    } catch (const std::exception&) {
        // What cannot be read is no key, which the operator is told below.
    }
    // Empty in two cases: the text could not be parsed, or it gave a key that names no algorithm.
    if (!actual) {
        MyWin().ShowError(Tr("The key entered is not a valid key."));
        return false;
    }
    if (static_cast<int>(*actual) != algorithm) {
        MyWin().ShowError(Format(Tr("The key entered is a %s key, not a %s key."),
                                 TSFTPPartner::SSHAlgorithmToString(static_cast<int>(*actual)),
                                 TSFTPPartner::SSHAlgorithmToString(algorithm)));
        return false;
    }
    const auto row = std::find_if(keyRows_.begin(), keyRows_.end(),
                                  [algorithm](const KeyRow& r) { return r.algorithm == algorithm; });
    // Setting the lines of an existing row also marks it as changed, which makes SaveToDB write
    // it.
    if (row == keyRows_.end())
        keyRows_.push_back({algorithm, lines});
    else
        row->lines = lines;
    FillKeys();
    return true;
}

void TfrSFTPPartner_Client::AddKeyClicked() {
    const std::vector<int> missing = MissingAlgorithms();
    if (missing.empty())
        return;
    int algorithm = missing.front();
    // With one candidate left there is nothing to choose, so the question is skipped.
    if (missing.size() > 1) {
        std::vector<TTaskDialogOption> options;
        for (const int candidate : missing)
            options.push_back({.caption = TSFTPPartner::SSHAlgorithmToString(candidate), .value = candidate});
        const auto chosen =
            MyWin().QueryOptions({.title = Tr("Select algorithm?"),
                                  .text = Tr("Select the algorithm for which you want to add a new server key.") +
                                          "\n" + Tr("Only algorithms for which no key is present are shown."),
                                  .buttons = {TModalResult::mrCancel}},
                                 options);
        if (!chosen)
            return;
        algorithm = *chosen;
    }
    if (const auto lines =
            EditSSHKey(this, Format(Tr("Edit %s key"), TSFTPPartner::SSHAlgorithmToString(algorithm)), {}))
        AddServerKey(algorithm, *lines);
}

// Finds the row through the algorithm number kept in the list item. The pointer goes into keyRows_
// and is valid only until a row is added or erased.
TfrSFTPPartner_Client::KeyRow* TfrSFTPPartner_Client::SelectedKey() {
    const QListWidgetItem* item = keys_.currentItem();
    if (!item)
        return nullptr;
    const int algorithm = item->data(kAlgorithmRole).toInt();
    const auto row = std::find_if(keyRows_.begin(), keyRows_.end(),
                                  [algorithm](const KeyRow& r) { return r.algorithm == algorithm; });
    return row == keyRows_.end() ? nullptr : &*row;
}

void TfrSFTPPartner_Client::EditKeyClicked() {
    KeyRow* row = SelectedKey();
    if (!row)
        return;
    const int algorithm = row->algorithm;
    // Rows without lines come from LoadFromDB, which fills storedKeys_ for the same algorithm, so
    // the lookup finds an entry. The copy keeps the text independent of the row that AddServerKey
    // changes.
    const std::vector<std::string> shown = row->lines ? *row->lines : storedKeys_[algorithm];
    if (const auto lines =
            EditSSHKey(this, Format(Tr("Edit %s key"), TSFTPPartner::SSHAlgorithmToString(algorithm)), shown))
        AddServerKey(algorithm, *lines);
}

void TfrSFTPPartner_Client::DeleteKeyClicked() {
    KeyRow* row = SelectedKey();
    if (!row)
        return;
    // The number has to be copied: erase_if moves the rows behind the erased one, and the pointer
    // would then refer to another row or to none.
    const int algorithm = row->algorithm;
    if (!MyWin().Confirm(Format(Tr("Do you really want to delete the server key for the %s algorithm?"),
                                TSFTPPartner::SSHAlgorithmToString(algorithm)),
                         {}, Tr("Delete server key?")))
        return;
    // Only the row goes away here. The key leaves the record when SaveToDB finds no row for its
    // algorithm.
    std::erase_if(keyRows_, [algorithm](const KeyRow& r) { return r.algorithm == algorithm; });
    FillKeys();
}

// From here on newKey_ takes precedence over the stored key, both in SaveToDB and in Connect.
void TfrSFTPPartner_Client::SetNewClientKey(SshKey key) {
    newKey_ = std::move(key);
    clientKey_.setText(Q(Tr("Key loaded and valid")));
}

void TfrSFTPPartner_Client::LoadClientKey() {
    const QString file =
        QFileDialog::getOpenFileName(this, Q(Tr("Select key file")), QString(), Q(Tr("Putty key file (*.ppk)")));
    if (!file.isEmpty())
        LoadClientKeyFile(Path(file.toStdString()));
}

// Parses without a pass phrase first and asks for one only if the library reports that it is
// needed. The key held so far is replaced in the last step, after a private key was read, so a
// failure leaves it as it was.
void TfrSFTPPartner_Client::LoadClientKeyFile(const Path& file) {
    try {
        const Bytes data = ReadFile(file);
        const std::string text(data.begin(), data.end());
        std::optional<SshKey> key;
        try {
            key = SshKey::ParsePrivate(text);
        } catch (const ESshError& error) {
            // Other parse errors go on to the outer handlers, which choose the message.
            if (error.Code() != ssh_error::kNeedsPassphrase)
                throw;
            std::optional<std::string> passphrase =
                MyWin().InputPassword(Tr("Enter private key passphrase"), Tr("Enter private key passphrase"));
            // Cancel is no error: the function ends without a message and the key held so far
            // stays.
            if (!passphrase)
                return;
            try {
                key = SshKey::ParsePrivate(text, *passphrase);
            } catch (const ESshError&) {
                // The characters of the pass phrase are overwritten on this path too, before the
                // error travels on to the outer handler, which tells a wrong pass phrase from
                // other failures.
                std::fill(passphrase->begin(), passphrase->end(), '\0');
                throw;
            }
            std::fill(passphrase->begin(), passphrase->end(), '\0');
        }
        // The key is set by now, as the paths without one have returned or thrown. A file that
        // parses may still lack the private part, which a login needs.
        if (!key->IsPrivate()) {
            MyWin().ShowMessage(Tr("Error loading private key: No private key in file."));
            return;
        }
        SetNewClientKey(std::move(*key));
    } catch (const ESshError& error) {
        MyWin().ShowMessage(error.Code() == ssh_error::kWrongPassphrase
                                ? Tr("Error loading private key: Wrong password.")
                                : Tr("Error loading private key."));
    } catch (const std::exception&) {
        MyWin().ShowMessage(Tr("Error loading private key."));
    }
}

// LoginToSftpServer calls this between connecting and logging in, outside its background tasks, so
// dialogs may be opened here. A returned text ends the login and becomes part of its error
// message.
std::optional<std::string> TfrSFTPPartner_Client::AcceptHostKey(const SshKey& key) {
    const auto algorithm = key.Algorithm();
    if (!algorithm)
        return Tr("Invalid server key received.");
    const int number = static_cast<int>(*algorithm);
    const std::string name = TSFTPPartner::SSHAlgorithmToString(number);
    const std::vector<std::string> received = TSFTPPartner::SSHKeyToStringList(key);
    const auto row =
        std::find_if(keyRows_.begin(), keyRows_.end(), [number](const KeyRow& r) { return r.algorithm == number; });
    if (row != keyRows_.end()) {
        // The key is compared with what the page holds, not with the record, so lines entered but
        // not yet saved count.
        const std::vector<std::string>& present = row->lines ? *row->lines : storedKeys_[number];
        if (TSFTPPartner::SSHKeysMatch(present, key))
            return std::nullopt;
        if (!MyWin().Confirm(Format(Tr("The received server key doesn't match the server key present for the %s "
                                       "algorithm. Replace the present server key with the received one?"),
                                    name),
                             JoinLines(received), Tr("Replace server key?")))
            return Tr("Present server key doesn't match received key.");
        // Taken into the row only. Without a SaveToDB the record keeps its old key.
        row->lines = received;
        FillKeys();
        return std::nullopt;
    }
    if (!MyWin().Confirm(
            Format(Tr("No server key is present for the %s algorithm. Save the recevied server key?"), name),
            JoinLines(received), Tr("Save server key?")))
        return Tr("No server key present for received algorithm.");
    keyRows_.push_back({number, received});
    FillKeys();
    return std::nullopt;
}

SftpLogin TfrSFTPPartner_Client::Connect() {
    SftpLoginValues values{.host = Trimmed(server_), .port = port_.value(), .user = Trimmed(user_)};
    // Declared outside the branch because values.clientKey may point into it, and the key has to
    // live until LoginToSftpServer returns.
    std::optional<SshKey> storedKey;
    if (loginMethod_.currentIndex() == 1) {
        values.clientKey = newKey_ ? &*newKey_ : nullptr;
        // The page keeps only a flag for the stored client key, so the key itself is read again
        // from the record. Without a key code there is no record to read it from.
        if (!values.clientKey && storedClientKey_ && keyCode_) {
            TSFTPPartner stored;
            if (stored.SetPartner(*keyCode_))
                storedKey = stored.GetClientKey();
            values.clientKey = storedKey ? &*storedKey : nullptr;
        }
        if (!values.clientKey)
            return {.error = Tr("Missing client key. Change authentication method or load a client key to be able "
                                "to connect to the SFTP server.")};
    } else {
        // The placeholder is not a password, so it is exchanged for the stored one before the
        // login.
        values.password = password_.text().toStdString() == kStoredPasswordPlaceholder ? storedPassword_
                                                                                       : password_.text().toStdString();
    }
    return LoginToSftpServer(*this, values, [this](const SshKey& key) { return AcceptHostKey(key); });
}

TfrSFTPPartner_Client::TestResult TfrSFTPPartner_Client::TestConnection() {
    const SftpLogin login = Connect();
    if (!login.client)
        return {false, login.error, login.banner};
    // The test only needs to know that the login worked. A host key accepted during it stays in
    // the rows.
    login.client->Disconnect();
    return {true, Tr("SFTP connection and login successful."), login.banner};
}

// The root is labelled after the login: user "ftp", host "example" and port 22 give
// "ftp@example:22", and without a user "example:22". Connect runs when the dialog opens, so
// browsing can ask about the host key too, and an accepted key stays in the rows even after
// Cancel.
std::string TfrSFTPPartner_Client::BrowseRemoteFolder(const std::string& initial, const std::string& title) {
    const std::string host = Trimmed(server_), user = Trimmed(user_);
    const std::string rootName =
        user.empty() ? Format("%s:%d", host, port_.value()) : Format("%s@%s:%d", user, host, port_.value());
    return BrowseSftpFolder(*this, rootName, initial, title, [this] { return Connect(); });
}

} // namespace qx5
