/*
 * Provides the option page for the SFTP server: switch, port, timeout and one host key pair per
 * algorithm. Loaded reads the stored pairs into pairs_, and Fill turns these into the tree's rows.
 * Generate and Delete change only pairs_ and refill the tree; Saving turns the changed pairs into
 * setting changes, and Saved clears the marks afterwards. Row numbers of the tree, kRows and
 * pairs_ are the same, so Loaded has to fill the tree before ValidateInput or Saving reads it. The
 * free functions convert a pair between key object, stored text and display.
 */
#include "gui/transports/sftp_option_page.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/options/page_helpers.h"
#include "gui/transports/port_question.h"
#include "gui/widgets/background_task.h"
#include "platform/crypto.h"
#include "platform/encoding.h"
#include "platform/format.h"
#include "platform/ssh/ssh_error.h"
#include "sftp/sftp_settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <ranges>

namespace qx5 {
namespace {

/// The rows in the order of the page, with their place in `kSFTPHostKeys`.
struct KeyRow {
    const char* caption;
    SshKeyAlgorithm algorithm;
    int setting;
};
// RSA is shown in row 0 but kept in entry 1, and DSS in row 2 but in entry 0, so a row number must
// go through `setting` before it indexes kSFTPHostKeys.
constexpr KeyRow kRows[] = {{"RSA", SshKeyAlgorithm::RSA, 1},
                            {"ECDSA", SshKeyAlgorithm::ECDSA, 2},
                            {"DSS", SshKeyAlgorithm::DSS, 0},
                            {"EdDSA", SshKeyAlgorithm::EDDSA, 3}};

// The two Edwards types are named by hand, since the part after their last dash is "ed25519" or
// "ed448" and not the curve. For ECDSA that part is the curve: "ecdsa-sha2-nistp256" gives
// "nistp256".
std::string CurveOf(const SshKey& key) {
    const std::string type = key.TypeName();
    if (type == "ssh-ed25519")
        return "curve25519";
    if (type == "ssh-ed448")
        return "curve448";
    const auto dash = type.rfind('-');
    return dash == std::string::npos ? type : type.substr(dash + 1);
}

// Two hex digits stand for one byte, so i counts bytes: the digest 0A FF becomes "0a:ff". An empty
// digest gives an empty text.
std::string Colons(const Bytes& digest) {
    std::string text;
    for (const std::string hex = ToHex(digest); const std::size_t i : std::views::iota(std::size_t{0}, hex.size() / 2))
        text += (i ? ":" : "") + LowerCase(hex.substr(2 * i, 2));
    return text;
}

// Fingerprints in base64 are usually written without padding. The 20 bytes of a SHA1 digest encode
// to 28 characters, the last one '=', and 27 remain.
std::string Unpadded(std::string text) {
    while (!text.empty() && text.back() == '=')
        text.pop_back();
    return text;
}

class SFTPServerPage final : public OptionPage {
public:
    SFTPServerPage() {
        auto* layout = new QVBoxLayout(this);
        auto* group = new QGroupBox(Q(Tr("Server settings")));
        auto* form = new QFormLayout(group);
        enabled_.setText(Q(Tr("SFTP server enabled")));
        form->addRow(&enabled_);
        port_.setRange(1, 65535);
        form->addRow(Q(Tr("Port")), &port_);
        timeout_.setRange(0, 3600);
        form->addRow(Q(Tr("Timeout (s)")), &timeout_);
        keys_.setHeaderLabels({Q(Tr("Algorithm")), Q(Tr("Key details"))});
        keys_.header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
        keys_.setContextMenuPolicy(Qt::CustomContextMenu);
        keys_.setMinimumHeight(220);
        form->addRow(new QLabel(Q(Tr("Authentication algorithms and keys"))));
        form->addRow(&keys_);
        layout->addWidget(group);
        layout->addStretch();

        // These three settings have one widget each and are bound to it. The tree spans several
        // settings, so Loaded, Saving and the itemChanged handler carry its state instead.
        Bind(enabled_, kSFTPServerEnabled);
        Bind(port_, kSFTPServerPort);
        Bind(timeout_, kSFTPServerTimeout);
        connect(&keys_, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) { Menu(at); });
        connect(&keys_, &QTreeWidget::itemDoubleClicked, this, [this] { View(); });
        // Fill changes items too, and filling_ keeps those changes from marking the page as
        // changed.
        connect(&keys_, &QTreeWidget::itemChanged, this, [this] {
            if (!filling_)
                Changed();
        });
    }

    // The loop asks about each enabled algorithm without keys, even after an earlier question was
    // declined. The later checks run only if none was declined, so the operator is not asked about
    // the port while keys are still missing.
    bool ValidateInput() override {
        bool result = true;
        for (std::size_t row = 0; row < std::size(kRows); ++row) {
            QTreeWidgetItem* item = keys_.topLevelItem(static_cast<int>(row));
            if (item->checkState(0) != Qt::Checked || pairs_[row].present)
                continue;
            const bool disable =
                MyWin().MessageDialog({.title = Tr("Missing keys"),
                                       .text = Format(Tr("The algorithm %s is enabled, but it is missing keys. Disable "
                                                         "algorithm?"),
                                                      kRows[row].caption),
                                       .buttons = {TModalResult::mrYes, TModalResult::mrCancel},
                                       .type = TMsgDlgType::mtWarning}) == TModalResult::mrYes;
            if (disable)
                item->setCheckState(0, Qt::Unchecked);
            else
                result = false;
        }
        // Counted after the questions, since a Yes there may have switched off the last enabled
        // algorithm.
        int checked = 0;
        for (int row = 0; row < keys_.topLevelItemCount(); ++row)
            checked += keys_.topLevelItem(row)->checkState(0) == Qt::Checked;
        if (result && checked == 0 && enabled_.isChecked()) {
            MyWin().ShowError(Tr("At least one authentication algorithm must be enabled in order to enable the SFTP "
                                 "server."));
            result = false;
        }
        // The port is checked only when it is to change, or when the server is being switched on.
        if (result && (port_.value() != Settings().Get(kSFTPServerPort) ||
                       (enabled_.isChecked() && !Settings().Get(kSFTPServerEnabled))))
            result = ConfirmPortForServer(port_.value());
        return result;
    }

    /// For tests and the menu: generates the row's pair with these parameters.
    void Generate(int row, int bits) {
        const KeyRow& key = kRows[row];
        try {
            // A long RSA key takes seconds, and the SSH library cannot stop half-way.
            std::optional<SshKey> pair;
            RunInBackground(
                this, Tr("Generating key."), [&] { pair = SshKey::Generate(key.algorithm, bits); }, nullptr);
            // Assigned inside the try, so a failed generation leaves the old pair and its marks as
            // they were.
            pairs_[row].pending = StoredKeyPair(*pair);
        } catch (const std::exception&) {
            MyWin().ShowError(Tr("Error generating key pair"));
            return;
        }
        // The setting itself changes only when Saving passes the text on. Fill has to run after
        // the new text is in place, because it derives `present` from it.
        pairs_[row].changed = true;
        Changed();
        Fill();
    }
    // The mark with an empty text makes Saving write an empty value, which counts as no keys. The
    // check box is not touched, so ValidateInput asks about the algorithm if it is still enabled.
    void Delete(int row) {
        pairs_[row].changed = true;
        pairs_[row].pending.clear();
        Changed();
        Fill();
    }
    QTreeWidget& Keys() { return keys_; }

protected:
    // `present` starts as false and gets its real value in Fill, which parses the stored text.
    void Loaded() override {
        for (std::size_t row = 0; row < std::size(kRows); ++row)
            pairs_[row] = {Settings().Get(kSFTPHostKeys[kRows[row].setting].privateKey), false, false};
        Fill();
    }

    // The check state is passed on for each row, but a key only if it was generated or deleted
    // since the last save.
    void Saving(std::vector<SettingChange>& changes) override {
        for (std::size_t row = 0; row < std::size(kRows); ++row) {
            const SFTPHostKeySetting& setting = kSFTPHostKeys[kRows[row].setting];
            changes.push_back(TSettingsManager::Change(
                setting.enabled, keys_.topLevelItem(static_cast<int>(row))->checkState(0) == Qt::Checked));
            if (pairs_[row].changed)
                changes.push_back(TSettingsManager::Change(setting.privateKey, pairs_[row].pending));
        }
    }

    // Without this the next save would write the same keys again.
    void Saved() override {
        for (Pair& pair : pairs_)
            pair.changed = false;
    }

private:
    struct Pair {
        std::string pending; ///< the stored value, or the one that waits to be saved
        bool changed = false;
        // Derived by Fill: true only if the pending text loads as a key pair.
        bool present = false;
    };

    void Fill() {
        filling_ = true;
        // The first call creates the items and sets the check boxes from the settings. Later calls
        // reuse the items and leave the boxes alone, so ticks not yet saved survive a Generate or
        // Delete.
        const bool first = keys_.topLevelItemCount() == 0;
        for (std::size_t row = 0; row < std::size(kRows); ++row) {
            QTreeWidgetItem* item = first ? new QTreeWidgetItem(&keys_) : keys_.topLevelItem(static_cast<int>(row));
            if (first) {
                item->setText(0, kRows[row].caption);
                item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
                item->setCheckState(0, Settings().Get(kSFTPHostKeys[kRows[row].setting].enabled) ? Qt::Checked
                                                                                                 : Qt::Unchecked);
            }
            const KeyPairInfo info = DescribeKeyPair(pairs_[row].pending);
            pairs_[row].present = info.present;
            item->setText(1, Q(info.status));
            // The old detail row is deleted first, or each refill would add another one.
            qDeleteAll(item->takeChildren());
            if (!info.details.empty()) {
                auto* child = new QTreeWidgetItem(item);
                child->setText(1, Q(info.details));
                item->setExpanded(true);
            }
        }
        filling_ = false;
    }

    // A selected detail row counts for the algorithm above it. The result is -1 if nothing is
    // selected, so callers must test it before they use it as an index.
    int SelectedRow() const {
        QTreeWidgetItem* item = keys_.currentItem();
        if (item && item->parent())
            item = item->parent();
        return item ? keys_.indexOfTopLevelItem(item) : -1;
    }

    // The actions apply to the current row; the point only places the menu.
    void Menu(const QPoint& at) {
        const int row = SelectedRow();
        QMenu menu;
        QAction* view = menu.addAction(Q(Tr("View public key and fingerprints")));
        QAction* copy = menu.addAction(Q(Tr("Copy public key to clipboard")));
        menu.addSeparator();
        QAction* generate = menu.addAction(Q(Tr("Generate new key pair")));
        QAction* remove = menu.addAction(Q(Tr("Delete key pair")));
        const bool present = row >= 0 && pairs_[row].present;
        generate->setEnabled(row >= 0);
        for (QAction* action : {view, copy, remove})
            action->setEnabled(present);
        // A dismissed menu gives null, which equals none of the actions, so nothing happens.
        QAction* chosen = menu.exec(keys_.viewport()->mapToGlobal(at));
        if (chosen == view)
            View();
        else if (chosen == copy)
            Copy();
        else if (chosen == generate)
            AskAndGenerate(row);
        else if (chosen == remove && MyWin().Confirm(Tr("Do you really want to delte the key pair for the selected "
                                                        "algorithm?"),
                                                     {}, Tr("Delete key pair?")))
            Delete(row);
    }

    void AskAndGenerate(int row) {
        if (pairs_[row].present &&
            !MyWin().Confirm(Tr("Do you really want to generate a new key pair and replace the existing key pair?"), {},
                             Tr("Replace existing?")))
            return;
        // Stays empty if a selection is cancelled, and then nothing is generated and the existing
        // pair stays.
        std::optional<int> bits;
        switch (kRows[row].algorithm) {
        case SshKeyAlgorithm::RSA:
        case SshKeyAlgorithm::DSS: {
            bits = MyWin().QueryOptions(
                {.title = Tr("Key length"), .text = Tr("Select key length."), .buttons = {TModalResult::mrCancel}},
                {{"2048 bit", {}, 2048},
                 {"3072 bit", {}, 3072},
                 {"4096 bit", {}, 4096},
                 {Tr("Custom length"), Tr("Enter a custom key length."), 0}});
            // 0 is the value of the custom entry and not a length. A cancelled selection is empty,
            // which does not compare equal to 0.
            if (bits == 0) {
                bool ok = false;
                const QString text =
                    QInputDialog::getText(this, Q(Tr("Key length")), Q(Tr("Enter key length (number of bits).")),
                                          QLineEdit::Normal, QString(), &ok);
                if (!ok)
                    return;
                // The conversion fails for text that is not a whole number or does not fit an int,
                // such as "2k" or an empty entry.
                bits = text.trimmed().toInt(&ok);
                if (!ok) {
                    MyWin().ShowError(Format(Tr("\"%s\" is not a valid integer value"), text.toStdString()));
                    return;
                }
            }
            break;
        }
        case SshKeyAlgorithm::ECDSA:
            // The SSH library offers the three NIST prime curves of RFC 5656.
            bits = MyWin().QueryOptions({.title = Tr("Select curve"),
                                         .text = Tr("Select which elliptic curve to use for the keys."),
                                         .buttons = {TModalResult::mrCancel}},
                                        {{"NIST P-521", {}, 521}, {"NIST P-384", {}, 384}, {"NIST P-256", {}, 256}});
            break;
        case SshKeyAlgorithm::EDDSA:
            // Here 0 goes on to Generate as it is. It means a custom length only in the RSA and
            // DSS case.
            bits = MyWin().QueryOptions({.title = Tr("Select curve"),
                                         .text = Tr("Select which twisted Edwards curve to use for the keys."),
                                         .buttons = {TModalResult::mrCancel}},
                                        {{"Curve25519", {}, 0}});
            break;
        }
        if (bits)
            Generate(row, *bits);
    }

    // Gives none without a message if no row or no pair is selected, and after a message if the
    // text does not load, so callers just stop.
    std::optional<SshKey> SelectedKey() {
        const int row = SelectedRow();
        if (row < 0 || !pairs_[row].present)
            return std::nullopt;
        auto key = LoadKeyPair(pairs_[row].pending);
        if (!key)
            MyWin().ShowError(Tr("Invalid key"));
        return key;
    }

    void View() {
        const auto key = SelectedKey();
        if (!key)
            return;
        QDialog viewer(this);
        // The row is a valid index here, because SelectedKey gives a key only for a selected row.
        viewer.setWindowTitle(Q(Format(Tr("%s public key"), kRows[SelectedRow()].caption)));
        viewer.resize(600, 400);
        auto* layout = new QVBoxLayout(&viewer);
        auto* text = new QPlainTextEdit(Q(PublicKeyReport(*key)));
        text->setReadOnly(true);
        layout->addWidget(text);
        viewer.exec();
    }

    void Copy() {
        if (const auto key = SelectedKey())
            QApplication::clipboard()->setText(Q(key->ExportPublicRfc4716()));
    }

    QCheckBox enabled_;
    QSpinBox port_, timeout_;
    QTreeWidget keys_;
    std::array<Pair, std::size(kRows)> pairs_;
    bool filling_ = false;
};

} // namespace

// Packs the lines of the exported private key into a single comma text that fits one setting.
// LoadKeyPair undoes this and has to parse with the same strict option.
std::string StoredKeyPair(const SshKey& key) {
    return ToCommaText(SplitLines(key.ExportPrivate()), {.strict = true});
}

// An empty text and one that cannot be parsed both give none. DescribeKeyPair tests for the empty
// text itself to tell the two apart.
std::optional<SshKey> LoadKeyPair(const std::string& stored) {
    if (stored.empty())
        return std::nullopt;
    try {
        return SshKey::ParsePrivate(JoinLines(ParseCommaText(stored, {.strict = true})) + "\n");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

KeyPairInfo DescribeKeyPair(const std::string& stored) {
    if (stored.empty())
        return {Tr("No keys"), {}, false};
    const auto key = LoadKeyPair(stored);
    if (!key)
        return {Tr("Error loading key data"), {}, false};
    const auto algorithm = key->Algorithm();
    const bool curve = algorithm == SshKeyAlgorithm::ECDSA || algorithm == SshKeyAlgorithm::EDDSA;
    // Elliptic keys are described by their curve, such as "nistp384", and the others by their
    // length, such as 3072.
    const std::string details =
        curve ? Format(Tr("Elliptic curve: %s"), CurveOf(*key)) : Format(Tr("Key length (Bit): %d"), key->Bits());
    // A key that loads is a whole pair: the library checks it while reading.
    if (algorithm == SshKeyAlgorithm::EDDSA)
        return {Tr("Keys present"), details, true};
    return {Tr("Keys present and valid"), details, true};
}

std::string PublicKeyReport(const SshKey& key) {
    const Bytes blob = key.PublicBlob();
    std::string report = key.ExportPublicRfc4716();
    // The digests are taken over the binary public key and not over the exported text. The 16
    // bytes of MD5 give 47 characters: 32 hex digits and 15 colons.
    report += "\r\nFingerprint MD5\r\nMD5:" + Colons(Hash(HashAlgorithm::Md5, blob));
    report += "\r\n\r\nFingerprint SHA1\r\nSHA1:" + Unpadded(ToBase64(Hash(HashAlgorithm::Sha1, blob)));
    report += "\r\n\r\nFingerprint SHA256\r\n" + key.Fingerprint() + "\r\n";
    return report;
}

// The captions are functions, so Tr runs when a text is asked for and not when the sheet is built.
// The page is likewise created only when createFrame is called.
OptionSheet SFTPServerOptionSheet() {
    return {.id = "SFTP",
            .sortOrder = 1,
            .caption = [] { return Tr("SFTP server settings"); },
            .treeCaption = [] { return std::string("SFTP"); },
            .createFrame = [] { return std::make_unique<SFTPServerPage>(); }};
}

} // namespace qx5
