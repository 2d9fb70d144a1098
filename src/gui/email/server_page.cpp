// The two SMTP servers of the rule mails: the local network one, which may take attachments, and the internet one.
#include "gui/email/email_pages.h"

#include "email/mail_config.h"
#include "gui/widgets/qt_text.h"
#include "platform/format.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace qx5 {

// Stands in the password edit for a stored password, which is never shown.
constexpr std::string_view kPasswordShown = "%%!NV7%Nbdgt&&";

namespace {

// Each name is both the list item and the text that is stored. The combo box has the automatic
// choice at index 0, so "PLAIN" is item 1 and "LOGIN" item 2.
constexpr const char* kMethods[] = {"PLAIN", "LOGIN", "CRAM-MD5", "ANONYMOUS", "DIGEST-MD5", "NTLM", "XOAUTH2"};

/// The items of the security list, with what is stored and the port that goes with it.
struct Security {
    const char* caption;
    const char* stored;
    int port;
};
// The position is the index in the connection security box. Load sets the indexes 1 and 2 by
// number for "tls" and "starttls", so a reordering here has to be followed there.
constexpr Security kSecurities[] = {
    {TrNoop("no security"), "", 25}, {TrNoop("SSL/TLS"), "tls", 465}, {TrNoop("STARTTLS"), "starttls", 587}};

bool Same(const TMailServer& a, const TMailServer& b) {
    return a.connectSecurity == b.connectSecurity && a.host == b.host && a.loginRequired == b.loginRequired &&
           a.maxFileSize == b.maxFileSize && a.port == b.port && a.secureAuthMethod == b.secureAuthMethod &&
           a.sender == b.sender && a.userID == b.userID;
}

/// The controls of one server.
class ServerGroup {
public:
    /// `kind` names the controls: "Intern" or "Extern".
    ServerGroup(QWidget& page, const std::string& title, const QString& kind, bool withAttachments,
                const std::function<void()>& changed)
        : group(new QGroupBox(Q(title))), form(new QFormLayout(group)) {
        group->setObjectName("gbx" + kind);
        server.setObjectName("edt" + kind + "_Server");
        port.setObjectName("sedt" + kind + "_Port");
        secureAuth.setObjectName("chb" + kind + "_SecureAuth");
        connSec.setObjectName("cbx" + kind + "_ConnSec");
        user.setObjectName("edt" + kind + "_User");
        password.setObjectName("edt" + kind + "_Password");
        method.setObjectName("cbx" + kind + "_SecAuthMethod");
        sender.setObjectName("edt" + kind + "_Sender");
        port.setRange(0, 65535); // 0: a server that was never set up, shown and kept as it is
        port.setMaximumWidth(120);
        for (const Security& security : kSecurities)
            connSec.addItem(Q(Tr(security.caption)));
        method.addItem(Q(Tr("<automatic>")));
        for (const char* name : kMethods)
            method.addItem(name);
        password.setEchoMode(QLineEdit::Password);
        // The layout makes these member widgets children of the group box. They are destroyed with
        // this object, before the page deletes its remaining children, and leave their parent as
        // they go, so none is deleted twice.
        form->addRow(Q(Tr("SMTP server:")), &server);
        form->addRow(Q(Tr("Port:")), &port);
        form->addRow(Q(Tr("Connection security:")), &connSec);
        form->addRow(&secureAuth);
        form->addRow(Q(Tr("Login method:")), &method);
        form->addRow(Q(Tr("Username:")), &user);
        form->addRow(Q(Tr("Password:")), &password);
        form->addRow(Q(Tr("Email sender:")), &sender);
        if (withAttachments) {
            // Created for the server with attachments alone; without it, Load and Save pass over
            // the size.
            maxSize.emplace();
            maxSize->setObjectName("sedtMaxAttachmentSize");
            maxSize->setRange(0, 2047);
            maxSize->setMaximumWidth(120);
            maxSize->setSuffix(" MB");
            maxSize->setToolTip(Q(Tr("Maximum attachment size in MB")));
            form->addRow(Q(Tr("Max. attachment size:")), &*maxSize);
        }
        // textEdited reports typing only, so the setText calls in Load raise no change. The spin
        // boxes and the method box also signal when Load sets a new value.
        for (QLineEdit* edit : {&server, &user, &password, &sender})
            QObject::connect(edit, &QLineEdit::textEdited, &page, changed);
        QObject::connect(&port, &QSpinBox::valueChanged, &page, changed);
        if (maxSize)
            QObject::connect(&*maxSize, &QSpinBox::valueChanged, &page, changed);
        QObject::connect(&method, &QComboBox::currentIndexChanged, &page, changed);
        // activated fires on a choice by the operator and not on setCurrentIndex. Load can
        // therefore show a stored security without replacing a stored port that differs from the
        // usual one; choosing STARTTLS, index 2, sets 587.
        QObject::connect(&connSec, &QComboBox::activated, &page, [this, changed](int index) {
            port.setValue(kSecurities[index].port);
            changed();
        });
        QObject::connect(&secureAuth, &QCheckBox::toggled, &page, [this, changed] {
            ShowLogin();
            changed();
        });
    }

    // Fills the controls and keeps the entry in `loaded`, the state that Save compares with and
    // starts from.
    void Load(const TMailServer& entry) {
        loaded = entry;
        server.setText(Q(entry.host));
        sender.setText(Q(entry.sender));
        user.setText(Q(entry.userID));
        password.setText(entry.GetPassword().empty() ? QString() : Q(std::string(kPasswordShown)));
        port.setValue(entry.port);
        if (maxSize)
            maxSize->setValue(entry.maxFileSize);
        secureAuth.setChecked(entry.loginRequired);
        // MatchFixedString ignores case, so a stored "login" selects "LOGIN". An empty or unknown
        // method falls back to item 0.
        const int found = method.findText(Q(entry.secureAuthMethod), Qt::MatchFixedString);
        method.setCurrentIndex(entry.secureAuthMethod.empty() || found < 0 ? 0 : found);
        connSec.setCurrentIndex(entry.connectSecurity == "tls" ? 1 : entry.connectSecurity == "starttls" ? 2 : 0);
        loadedMethod = found < 0 ? -1 : method.currentIndex(); // an unknown method is saved as automatic
        loadedSecurity = connSec.currentIndex();
        // setChecked signals only when the state changes, so the login rows are brought in line
        // here in any case.
        ShowLogin();
    }

    /// Stores the entry when something of it was changed; true when it did.
    bool Save(TMailSaver& saver) const {
        // Starting from the loaded entry keeps whatever has no control in this group, such as the
        // attachment size of the internet server.
        TMailServer entry = loaded;
        entry.host = server.text().toStdString();
        entry.sender = sender.text().toStdString();
        entry.userID = user.text().toStdString();
        entry.port = port.value();
        if (maxSize)
            entry.maxFileSize = maxSize->value();
        entry.loginRequired = secureAuth.isChecked();
        // A choice left as it was loaded keeps the stored text, such as "none" or a method in small letters.
        if (method.currentIndex() != loadedMethod)
            entry.secureAuthMethod = method.currentIndex() == 0 ? std::string() : method.currentText().toStdString();
        if (connSec.currentIndex() != loadedSecurity)
            entry.connectSecurity = kSecurities[connSec.currentIndex()].stored;
        const std::string typed = password.text().toStdString();
        const bool passwordChanged = typed != kPasswordShown && typed != loaded.GetPassword();
        if (passwordChanged)
            entry.SetPassword(typed);
        if (Same(entry, loaded))
            return passwordChanged;
        saver.SetMailServer(entry);
        return true;
    }

    QGroupBox* group;

private:
    // setRowVisible hides the row label together with the field. Hidden fields keep their
    // contents, and Save still reads them.
    void ShowLogin() {
        for (QWidget* row : std::initializer_list<QWidget*>{&method, &user, &password})
            form->setRowVisible(row, secureAuth.isChecked());
    }

    QFormLayout* form;
    QLineEdit server;
    QSpinBox port;
    QCheckBox secureAuth{Q(Tr("Server requires login"))};
    QComboBox connSec;
    QLineEdit user;
    QLineEdit password;
    QComboBox method;
    QLineEdit sender;
    std::optional<QSpinBox> maxSize;
    TMailServer loaded;
    int loadedMethod = 0;
    int loadedSecurity = 0;
};

class TfrOptEmailServer final : public OptionPage {
public:
    // The connections made in ServerGroup capture its address. The groups are therefore built in
    // place in their optionals and must not be moved afterwards.
    explicit TfrOptEmailServer(TMailSaver& saver) : saver_(saver) {
        const auto changed = [this] { Changed(); };
        gbxIntern_.emplace(*this, Tr("Local network mail server"), "Intern", true, changed);
        gbxExtern_.emplace(*this, Tr("Internet mail server"), "Extern", false, changed);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(gbxIntern_->group);
        layout->addWidget(gbxExtern_->group);
        layout->addStretch();
        Bind({.load =
                  [this] {
                      gbxIntern_->Load(saver_.GetMailServer(TMailServerType::msIntern));
                      gbxExtern_->Load(saver_.GetMailServer(TMailServerType::msExtern));
                  },
              .save = [](auto&) {}});
    }

private:
    /// The file is written only when an entry has changed, so that saving an untouched page leaves it as it is.
    void Saved() override {
        // Both results are taken before they are tested; calling the two inside the `||` would
        // skip the internet server whenever the local one had changed.
        const bool local = gbxIntern_->Save(saver_);
        const bool internet = gbxExtern_->Save(saver_);
        if (local || internet)
            saver_.SaveToFile();
        // Save does not touch `loaded`; without a fresh Load the groups would go on comparing with
        // the entries from before this save.
        LoadOptions();
    }

    // Held by reference, so the saver has to outlive the page.
    TMailSaver& saver_;
    std::optional<ServerGroup> gbxIntern_;
    std::optional<ServerGroup> gbxExtern_;
};

} // namespace

std::unique_ptr<OptionPage> MakeEmailServerPage(TMailSaver& saver) {
    return std::make_unique<TfrOptEmailServer>(saver);
}

} // namespace qx5
