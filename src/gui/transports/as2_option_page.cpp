/*
 * Builds the options page for the program's own AS2 setup: message identity, the AS2 server with
 * its TLS choices, the own certificates and the debugger. Most fields are tied to their settings
 * by Bind. The security level is not, so Loaded turns the stored text into a row and Saving turns
 * the row back into text. The chosen level also decides which old TLS versions can be ticked, so a
 * change of level runs ApplyLevel. Certificates take a separate path through their own list, which
 * is filled in Loaded and written in Saved.
 */
#include "gui/transports/as2_option_page.h"

#include "as2/as2_settings.h"
#include "common/dialogs/my_windows.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "foundation/text.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/certificates/tls_version_boxes.h"
#include "gui/options/page_helpers.h"
#include "gui/transports/partner_rows.h"
#include "gui/transports/port_question.h"
#include "platform/format.h"
#include "security/certdb/cert_usage.h"
#include "security/tls/security_level.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// The row number in the level box is an index into this table, ordered from strictest to loosest.
// ApplyLevel compares row numbers, 2 for TLS 1.1 and 3 for TLS 1.0, so reordering or inserting a
// level here means adapting those limits too.
constexpr TQX5TLSSecurityLevel kLevelRows[] = {TQX5TLSSecurityLevel::tlHigh, TQX5TLSSecurityLevel::tlDefault,
                                               TQX5TLSSecurityLevel::tlCompatible, TQX5TLSSecurityLevel::tlInsecure};

class AS2OptionPage final : public OptionPage {
public:
    AS2OptionPage() {
        auto* layout = new QVBoxLayout(this);
        auto* message = new QFormLayout;
        auto* messageGroup = new QGroupBox(Q(Tr("AS2 message settings")));
        messageGroup->setLayout(message);
        message->addRow(Q(Tr("Own AS2 identifier")), &as2Id_);
        message->addRow(Q(Tr("Asynchronous MDN URL")), &mdnUrl_);
        msgIdLeft_.addItem(Q(Tr("Timestamp")));
        auto* msgId = new QHBoxLayout;
        msgId->addWidget(&msgIdLeft_);
        msgId->addWidget(new QLabel("@"));
        msgId->addWidget(&msgIdRight_, 1);
        message->addRow(Q(Tr("Message IDs")), msgId);
        layout->addWidget(messageGroup);

        auto* serverGroup = new QGroupBox(Q(Tr("Server settings")));
        auto* server = new QFormLayout(serverGroup);
        enableServer_.setText(Q(Tr("Enable AS2 server")));
        server->addRow(&enableServer_);
        // The spin box keeps the value within 1 to 65535, so ValidateInput never sees port 0.
        port_.setRange(1, 65535);
        server->addRow(Q(Tr("Port:")), &port_);
        clientAuth_.setText(Q(Tr("Clients must send a certificate")));
        server->addRow(Q(Tr("Client authentication:")), &clientAuth_);
        auto* details = new QPushButton(Q(Tr("Show security details")));
        auto* level = new QHBoxLayout;
        level->addWidget(&level_, 1);
        level->addWidget(details);
        server->addRow(Q(Tr("Security level:")), level);
        tls13_.setText(Q(Tr("TLS 1.3")));
        tls12_.setText(Q(Tr("TLS 1.2")));
        tls11_.setText(Q(Tr("TLS 1.1 (not recommended)")));
        tls10_.setText(Q(Tr("TLS 1.0 (not recommended)")));
        // Two by two, newest first, so that the page fits a window of 1024 by 768 without scrolling.
        auto* versions = new QGridLayout;
        int place = 0;
        for (QCheckBox* box : {&tls13_, &tls12_, &tls11_, &tls10_}) {
            // Places 0 and 1 fill the first row, 2 and 3 the second: TLS 1.1 has place 2 and lands
            // in row 1, column 0.
            versions->addWidget(box, place / 2, place % 2);
            ++place;
        }
        server->addRow(Q(Tr("TLS versions:")), versions);
        layout->addWidget(serverGroup);

        auto* certGroup = new QGroupBox(Q(Tr("Certificates")));
        auto* certLayout = new QVBoxLayout(certGroup);
        certs_ = new TfrSimpleCertList;
        certs_->addCertWizTitle = Tr("Import AS2 certificate");
        certs_->addCertWizDescription = Tr("Select which way you want to import an own AS2 certificate. The "
                                           "certificate must contain a private key!");
        certLayout->addWidget(certs_);
        layout->addWidget(certGroup);
        auto* debugGroup = new QGroupBox(Q(Tr("Debugging")));
        auto* debugLayout = new QVBoxLayout(debugGroup);
        debug_.setText(Q(Tr("Enable AS2 debugger")));
        debugLayout->addWidget(&debug_);
        layout->addWidget(debugGroup);
        layout->addStretch();

        // Two boxes are left out on purpose of the binding: the level needs translating between
        // row and text, and the left part of the message ID has a single fixed entry, so there is
        // nothing to store.
        Bind(as2Id_, kAS2OwnId);
        Bind(mdnUrl_, kAS2MdnUrl);
        Bind(msgIdRight_, kAS2MsgIdRight);
        Bind(enableServer_, kAS2ServerEnabled);
        Bind(port_, kAS2ServerPort);
        Bind(clientAuth_, kAS2TLSClientAuth);
        Bind(tls13_, kAS2TLS13);
        Bind(tls12_, kAS2TLS12);
        Bind(tls11_, kAS2TLS11);
        Bind(tls10_, kAS2TLS10);
        Bind(debug_, kAS2DebugEnabled);
        certs_->onChange = [this] { Changed(); };
        connect(&level_, &QComboBox::currentIndexChanged, this, [this] { ApplyLevel(); });
        connect(details, &QPushButton::clicked, this, [this] { ShowDetails(); });
    }

    // Compares the widgets with the stored settings, so it has to run before the new values are
    // written. With a running server and an untouched port it returns true without asking; a new
    // port is put to ConfirmPortForServer even while the server is switched off.
    bool ValidateInput() override {
        // The port is checked only when it is to change, or when the server is being switched on.
        const bool portChanged = port_.value() != Settings().Get(kAS2ServerPort);
        const bool switchedOn = enableServer_.isChecked() && !Settings().Get(kAS2ServerEnabled);
        return !(portChanged || switchedOn) || ConfirmPortForServer(port_.value());
    }

protected:
    void Loaded() override {
        msgIdLeft_.setCurrentIndex(0);
        // Clearing and refilling the box changes its current index, which would run ApplyLevel on
        // a half-filled list. Signals stay blocked until the stored row is selected, and
        // ApplyLevel is then called once by hand.
        level_.blockSignals(true);
        level_.clear();
        for (const TQX5TLSSecurityLevel level : kLevelRows)
            level_.addItem(Q(SecurityLevelToDescription(level)));
        const TQX5TLSSecurityLevel stored = StringToSecurityLevel(Settings().Get(kAS2TLSLevel));
        // The distance from the start of the table is the row, so tlCompatible gives 2. A level
        // outside the table would give 4, one past the last row, which leaves nothing selected.
        level_.setCurrentIndex(
            static_cast<int>(std::find(std::begin(kLevelRows), std::end(kLevelRows), stored) - std::begin(kLevelRows)));
        level_.blockSignals(false);
        ApplyLevel();
        // The usages named after OFTP2 serve AS2 as well; the partner's security page looks for
        // own certificates under the same ones.
        certs_->InitFrame(
            TSimpleCertListMode::sclmAS2Own,
            CertID(cert_item::kAs2, TCertUsageSet{TCertUsage::cuOFTP2_TLS, TCertUsage::cuOFTP2_FileEncrytion,
                                                  TCertUsage::cuOFTP2_FileSigning, TCertUsage::cuAS2_MDNSigning}));
        certs_->UpdateList();
    }

    // Corrects values on their way to the settings without touching the widgets. The fallback for
    // the right-hand part reads the identifier field, not the stored setting, so an identifier
    // edited in the same go counts at once: with " OURID " and an empty right part, "OURID" is
    // saved.
    void Saving(std::vector<SettingChange>& changes) override {
        for (auto& change : changes) {
            if (change.path == kAS2OwnId.path || change.path == kAS2MdnUrl.path)
                change.value = Trim(change.value.As<std::string>());
            // Our Message-IDs need a right-hand part: without one, it is our AS2 identifier.
            if (change.path == kAS2MsgIdRight.path)
                change.value = Trimmed(msgIdRight_).empty() ? Trimmed(as2Id_) : Trimmed(msgIdRight_);
        }
        // The level is appended after the loop because no bound field supplies it. Without a
        // selected row nothing is added, and the stored level stays as it is.
        if (level_.currentIndex() >= 0)
            changes.push_back(
                TSettingsManager::Change(kAS2TLSLevel, SecurityLevelToString(kLevelRows[level_.currentIndex()])));
    }

    // Certificates are no setting changes, so they do not travel in the list given to Saving.
    void Saved() override { certs_->Save(); }

private:
    /// Only the lower levels allow the old protocol versions.
    void ApplyLevel() {
        const int row = level_.currentIndex();
        tls13_.setEnabled(true);
        tls12_.setEnabled(true);
        tls11_.setEnabled(row >= 2);
        // Where the level permits the version, the tick comes from the stored setting, so a tick
        // not yet saved is replaced when the level changes. On row 2, TLS 1.1 follows its setting
        // while TLS 1.0 is cleared and disabled.
        tls11_.setChecked(row >= 2 && Settings().Get(kAS2TLS11));
        tls10_.setEnabled(row >= 3);
        tls10_.setChecked(row >= 3 && Settings().Get(kAS2TLS10));
        Changed();
    }

    void ShowDetails() {
        TlsEndpoint endpoint;
        AddCheckedVersions(endpoint, {&tls10_, &tls11_, &tls12_, &tls13_});
        // Works on what the page shows now, saved or not. With no level selected, row 0, the
        // strictest, is used as the index must not be negative.
        ApplySecurityLevel(kLevelRows[std::max(0, level_.currentIndex())], endpoint);
        const std::vector<std::string> lines =
            SecurityDetails(endpoint, clientAuth_.isChecked(), Tr("Detailed AS2 server security settings"));
        MyWin().MessageDialog({.title = Tr("AS2 server security details"),
                               .text = Tr("Detailed AS2 server security settings"),
                               .extendedText = JoinLines(lines),
                               .buttons = {TModalResult::mrOk},
                               .type = TMsgDlgType::mtInformation});
    }

    // These widgets are members although layouts give them Qt parents. Members are destroyed
    // before the QWidget base, and each then leaves its parent, so Qt does not delete them a
    // second time. The certificate list is created with new and belongs to its group box.
    QLineEdit as2Id_, mdnUrl_, msgIdRight_;
    QComboBox msgIdLeft_, level_;
    QCheckBox enableServer_, clientAuth_, tls13_, tls12_, tls11_, tls10_, debug_;
    QSpinBox port_;
    TfrSimpleCertList* certs_;
};

} // namespace

// The captions are functions, so Tr runs when a caption is asked for and not when the sheet is
// built. Each call of createFrame makes a fresh page.
OptionSheet AS2OptionSheet() {
    return {.id = "AS2",
            .sortOrder = 1,
            .caption = [] { return Tr("AS2 settings"); },
            .treeCaption = [] { return std::string("AS2"); },
            .createFrame = [] { return std::make_unique<AS2OptionPage>(); }};
}

} // namespace qx5
