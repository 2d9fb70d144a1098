// The notification mails of the error mailer: on or off, their server and addresses, the events that send one, and
// a test mail with what the page shows.
#include "common/dialogs/my_windows.h"
#include "email/error_mailer.h"
#include "email/mail_config.h"
#include "email/mailer.h"
#include "gui/email/email_pages.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <stop_token>

namespace qx5 {
namespace {

// Shown in place of a stored password, so the real one never gets into the field. Password() and
// Saved() compare with it to tell an untouched field from a typed password.
constexpr std::string_view kPasswordShown = "%%!NV7%Nbdgt&&";
// Not translated, because the chosen text itself is stored as the method. In the box each name
// sits one place further down, after "<automatic>": PLAIN is index 1.
constexpr const char* kMethods[] = {"PLAIN", "LOGIN", "CRAM-MD5", "ANONYMOUS", "DIGEST-MD5", "NTLM", "XOAUTH2"};
constexpr int kEventRole = Qt::UserRole;
// Groups that get a heading in the event tree. An event whose group is not listed has no row, and
// Saved() then leaves its stored setting alone.
constexpr TNotificationGroup kGroups[] = {TNotificationGroup::nfgNetwork, TNotificationGroup::nfgFileTransfer,
                                          TNotificationGroup::nfgFileProcessing, TNotificationGroup::nfgProtocol,
                                          TNotificationGroup::nfgQX5};

// Page for the notification mails. Load() fills the controls and keeps the server as loaded;
// FromControls() builds a server from that copy and the controls, for both saving and the test
// mail. Saved() compares the result with the loaded state and writes only what differs.
class TfrOptErrorMail final : public OptionPage {
public:
    explicit TfrOptErrorMail(TMailSaver& saver) : saver_(saver) {
        host_.setObjectName("edtServer");
        user_.setObjectName("edtUser");
        password_.setObjectName("edtPassword");
        sender_.setObjectName("edtSender");
        recipient_.setObjectName("edtRecipient");
        method_.setObjectName("cbxSecAuthMethod");
        port_.setRange(1, 65535); // every TCP port, as the servers of the rule mails
        port_.setMaximumWidth(120);
        for (const char* security : {TrNoop("no security"), TrNoop("SSL/TLS"), TrNoop("STARTTLS")})
            connSec_.addItem(Q(Tr(security)));
        // Has to stay at index 0, which FromControls() turns into an empty method.
        method_.addItem(Q(Tr("<automatic>")));
        for (const char* name : kMethods)
            method_.addItem(name);
        password_.setEchoMode(QLineEdit::Password);
        events_.setHeaderHidden(true);
        events_.setMinimumHeight(220);

        auto* account = new QGroupBox(Q(Tr("Email account")));
        form_ = new QFormLayout(account);
        form_->addRow(Q(Tr("SMTP server:")), &host_);
        form_->addRow(Q(Tr("Port:")), &port_);
        form_->addRow(Q(Tr("Connection security:")), &connSec_);
        form_->addRow(&login_);
        form_->addRow(Q(Tr("Username:")), &user_);
        form_->addRow(Q(Tr("Password:")), &password_);
        form_->addRow(Q(Tr("Login method:")), &method_);
        form_->addRow(Q(Tr("From:")), &sender_);
        form_->addRow(Q(Tr("To:")), &recipient_);
        form_->addRow(&test_);
        eventGroup_ = new QGroupBox(Q(Tr("Send notification on...")));
        (new QVBoxLayout(eventGroup_))->addWidget(&events_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&enabled_);
        layout->addWidget(account);
        layout->addWidget(eventGroup_, 1);

        // `textEdited` reports typing only, so the setText calls in Load() don't count as edits.
        for (QLineEdit* edit : {&host_, &user_, &password_, &sender_, &recipient_})
            connect(edit, &QLineEdit::textEdited, this, [this] { Changed(); });
        connect(&port_, &QSpinBox::valueChanged, this, [this] { Changed(); });
        connect(&method_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
        connect(&events_, &QTreeWidget::itemChanged, this, [this] { Changed(); });
        // `activated` fires only on a choice by the user. With `currentIndexChanged`, Load() would
        // replace a stored port such as 2525 by the usual one for the security type. Choosing
        // SSL/TLS gives 465, STARTTLS 587 and no security 25.
        connect(&connSec_, &QComboBox::activated, this, [this](int index) {
            port_.setValue(index == 1 ? 465 : index == 2 ? 587 : 25);
            Changed();
        });
        // `clicked` is not emitted by setChecked, so Load() calls Enable() itself.
        for (QCheckBox* box : {&enabled_, &login_})
            connect(box, &QCheckBox::clicked, this, [this] {
                Enable();
                Changed();
            });
        connect(&test_, &QPushButton::clicked, this, [this] { SendTest(); });
        // The save step is empty because this page doesn't write into the settings object handed
        // to it; Saved() stores everything through `saver_`.
        Bind({.load = [this] { Load(); }, .save = [](auto&) {}});
    }

    // Addresses are required only while notifications are on, so an unfinished page can be saved
    // switched off. Blanks alone count as empty. The sender is checked first, and the focus goes
    // to the field named in the message.
    bool ValidateInput() override {
        if (!enabled_.isChecked())
            return true;
        QLineEdit* missing = sender_.text().trimmed().isEmpty()      ? &sender_
                             : recipient_.text().trimmed().isEmpty() ? &recipient_
                                                                     : nullptr;
        if (!missing)
            return true;
        MyWin().ShowError(missing == &sender_ ? Tr("A sender address is required.")
                                              : Tr("A recipient address is required."));
        missing->setFocus();
        return false;
    }

private:
    void Load() {
        const TErrorMailConfig config = saver_.ErrorMailConfig();
        const TMailServer server = saver_.GetMailServer(TMailServerType::msNotification);
        // Kept as the basis for FromControls() and for the comparison in Saved().
        loaded_ = server;
        enabled_.setChecked(config.enabled);
        host_.setText(Q(server.host));
        port_.setValue(server.port);
        user_.setText(Q(server.userID));
        // An empty field means that no password is stored; otherwise the placeholder appears.
        password_.setText(server.GetPassword().empty() ? QString() : Q(std::string(kPasswordShown)));
        sender_.setText(Q(server.sender));
        recipient_.setText(Q(config.recipient));
        login_.setChecked(server.loginRequired);
        // MatchFixedString ignores case, so a stored "login" finds LOGIN at index 2. As that index
        // is remembered, saving an untouched page keeps "login" as written.
        const int found = method_.findText(Q(server.secureAuthMethod), Qt::MatchFixedString);
        method_.setCurrentIndex(server.secureAuthMethod.empty() || found < 0 ? 0 : found);
        // Any text other than the two known ones is shown as "no security", but stays stored as it
        // is until another entry is chosen.
        connSec_.setCurrentIndex(server.connectSecurity == "tls" ? 1 : server.connectSecurity == "starttls" ? 2 : 0);
        loadedMethod_ = found < 0 ? -1 : method_.currentIndex(); // an unknown method is saved as automatic
        loadedSecurity_ = connSec_.currentIndex();
        FillEvents(config);
        Enable();
    }

    void FillEvents(const TErrorMailConfig& config) {
        // Setting check states emits `itemChanged`, which would mark the page as changed while it
        // is only being filled.
        const QSignalBlocker quiet(events_);
        events_.clear();
        for (const TNotificationGroup group : kGroups) {
            auto* header = new QTreeWidgetItem(&events_, {Q(NotificationGroupToDesc(group))});
            // Without the checkable flag a heading is just a title; events are switched one by
            // one.
            header->setFlags(Qt::ItemIsEnabled);
            // Starts at 1, so event 0 is never offered.
            for (int event = 1; event < kNotificationEventCount; ++event) {
                if (GroupOfEvent(event) != group)
                    continue;
                auto* row =
                    new QTreeWidgetItem(header, {Q(NotificationEventToDesc(static_cast<TNotificationEvent>(event)))});
                // Ties the row to its event. The sorting below changes the order of rows, so
                // Saved() can't go by position.
                row->setData(0, kEventRole, event);
                row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
                row->setCheckState(0, config.notifyOn[event] ? Qt::Checked : Qt::Unchecked);
            }
            header->setExpanded(true);
        }
        events_.sortItems(0, Qt::AscendingOrder);
    }

    // The account and the events need notifications to be on; user name, password and method also
    // need the login box. Disabled controls keep their contents, and these are still saved.
    void Enable() {
        const bool active = enabled_.isChecked();
        const bool login = active && login_.isChecked();
        for (QWidget* control :
             std::initializer_list<QWidget*>{&host_, &port_, &sender_, &recipient_, &login_, &test_, &connSec_})
            SetRowEnabled(*control, active);
        eventGroup_->setEnabled(active);
        for (QWidget* control : std::initializer_list<QWidget*>{&user_, &password_, &method_})
            SetRowEnabled(*control, login);
    }

    void SetRowEnabled(QWidget& control, bool enabled) {
        control.setEnabled(enabled);
        // Rows added without a caption, such as the login box and the test button, have no label,
        // and the result is null.
        if (QWidget* label = form_->labelForField(&control))
            label->setEnabled(enabled);
    }

    /// The notification server as the controls describe it; a choice left as loaded keeps its stored text.
    TMailServer FromControls() const {
        // Starting from the loaded server preserves whatever the page has no control for.
        TMailServer server = loaded_;
        server.typ = TMailServerType::msNotification;
        server.host = host_.text().toStdString();
        server.port = port_.value();
        server.userID = user_.text().toStdString();
        server.sender = sender_.text().toStdString();
        server.loginRequired = login_.isChecked();
        // After an unknown or empty method was loaded, `loadedMethod_` is -1, which differs from
        // every shown index, so the method is always written: index 0 gives an empty text.
        if (method_.currentIndex() != loadedMethod_)
            server.secureAuthMethod = method_.currentIndex() == 0 ? std::string() : method_.currentText().toStdString();
        // An untouched choice keeps the stored wording. An empty text shown as "no security" stays
        // empty and does not become "none", which would count as a change.
        if (connSec_.currentIndex() != loadedSecurity_)
            server.connectSecurity = connSec_.currentIndex() == 1   ? "tls"
                                     : connSec_.currentIndex() == 2 ? "starttls"
                                                                    : "none";
        return server;
    }

    /// What is typed, or the stored password while the field stands for it.
    std::string Password() const {
        const std::string typed = password_.text().toStdString();
        return typed == kPasswordShown ? loaded_.GetPassword() : typed;
    }

    void Saved() override {
        // Read anew and then altered, so settings without a control here, including events without
        // a row, keep their values.
        TErrorMailConfig config = saver_.ErrorMailConfig();
        const TErrorMailConfig before = config;
        for (int g = 0; g < events_.topLevelItemCount(); ++g) {
            const QTreeWidgetItem* group = events_.topLevelItem(g);
            for (int i = 0; i < group->childCount(); ++i) {
                const int event = group->child(i)->data(0, kEventRole).toInt();
                // Guards the index into `notifyOn`; a row without an event number would give 0 and
                // be skipped.
                if (event >= 1 && event < kNotificationEventCount)
                    config.notifyOn[event] = group->child(i)->checkState(0) == Qt::Checked;
            }
        }
        config.enabled = enabled_.isChecked();
        config.recipient = recipient_.text().toStdString();
        const TMailServer server = FromControls();
        const std::string typed = password_.text().toStdString();
        const bool passwordChanged = typed != kPasswordShown && typed != loaded_.GetPassword();
        if (passwordChanged)
            server.SetPassword(typed);
        // Compares the fields this page can edit, one by one. A new control for the server needs
        // its field added here, or a change to it alone would not be stored.
        const bool serverChanged =
            server.host != loaded_.host || server.port != loaded_.port || server.userID != loaded_.userID ||
            server.sender != loaded_.sender || server.loginRequired != loaded_.loginRequired ||
            server.secureAuthMethod != loaded_.secureAuthMethod || server.connectSecurity != loaded_.connectSecurity;
        const bool configChanged = config.enabled != before.enabled || config.recipient != before.recipient ||
                                   config.notifyOn != before.notifyOn;
        // Untouched, the file stays as it is.
        if (serverChanged)
            saver_.SetMailServer(server);
        if (configChanged)
            saver_.SetErrorMailConfig(config);
        if (serverChanged || configChanged)
            saver_.SaveToFile();
        // Makes the saved state the new basis for comparison and puts the placeholder back in the
        // password field.
        Load();
    }

    // Sends with what the controls show, saved or not. The button is enabled only while
    // notifications are on, so the check always covers both addresses.
    void SendTest() {
        if (!ValidateInput())
            return;
        // All values are read before the work starts, since widgets may be used only in the GUI
        // thread.
        const TMailServer server = FromControls();
        const std::string password = Password();
        const std::string recipients = recipient_.text().toStdString();
        std::vector<std::string> protocol;
        bool sent = false;
        std::stop_source stop;
        // The lambdas refer to local variables and `sent` is read right afterwards, so this relies
        // on the call returning only when the work has ended. The second function asks the mailer
        // to stop through the token.
        RunInBackground(
            this, Tr("Sending test email..."),
            [&] { sent = TMailer::SendTestMail(server, password, recipients, protocol, stop.get_token()); },
            [&stop] { stop.request_stop(); });
        std::string details;
        for (const std::string& line : protocol)
            details += line + "\n";
        if (sent)
            MyWin().ShowMessage(Tr("Email sent successfully."), details);
        else
            MyWin().ShowError(Tr("Error sending email"), details);
    }

    TMailSaver& saver_;
    TMailServer loaded_;
    // Index shown after loading, or -1 if the stored method matched no entry.
    int loadedMethod_ = 0;
    int loadedSecurity_ = 0;
    // The controls are members, not heap objects. They are destroyed before the QWidget base and
    // leave their Qt parents then, so they are not deleted twice.
    QCheckBox enabled_{Q(Tr("Send email notifications"))};
    QLineEdit host_;
    QSpinBox port_;
    QCheckBox login_{Q(Tr("Server requires login"))};
    QComboBox connSec_;
    QLineEdit user_;
    QLineEdit password_;
    QComboBox method_;
    QLineEdit sender_;
    QLineEdit recipient_;
    QPushButton test_{Q(Tr("Send test email"))};
    QTreeWidget events_;
    QFormLayout* form_ = nullptr;
    QGroupBox* eventGroup_ = nullptr;
};

} // namespace

// The page keeps a reference to `saver` and uses it for loading and for saving.
std::unique_ptr<OptionPage> MakeErrorMailPage(TMailSaver& saver) {
    return std::make_unique<TfrOptErrorMail>(saver);
}

} // namespace qx5
