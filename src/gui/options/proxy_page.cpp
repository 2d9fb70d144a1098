// The HTTP proxy option page, with its connection test.
#include "gui/options/more_pages.h"

#include "common/dialogs/my_windows.h"
#include "common/settings/proxy.h"
#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/background_task.h"
#include "gui/widgets/text_viewer.h"
#include "platform/format.h"
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <stop_token>

namespace qx5 {
namespace {

/// The answer of the proxy test is shown, so it need not be large.
constexpr std::int64_t kProxyTestLimit = 1024 * 1024;
class ProxyPage final : public OptionPage {
public:
    ProxyPage() {
        auto* note =
            new QLabel(Q(Tr("*Proxy will ONLY be used for HTTP connections when downloading update packages or "
                            "TSLs and during certificate verification for retrieving CRLs and/or OSCP check.")));
        note->setWordWrap(true);
        QFont italic = note->font();
        italic.setItalic(true);
        note->setFont(italic);
        auto* group = new QGroupBox(Q(Tr("Proxy settings")));
        auto* form = new QFormLayout(group);
        form->addRow(Q(Tr("Host name")), &host_);
        port_.setRange(1, 65535);
        form->addRow(Q(Tr("Port")), &port_);
        form->addRow(Q(Tr("Username")), &user_);
        password_.setEchoMode(QLineEdit::Password);
        form->addRow(Q(Tr("Password")), &password_);
        for (const char* method : {TrNoop("None"), TrNoop("Basic"), TrNoop("Digest"), TrNoop("NTLM")})
            auth_.addItem(Q(Tr(method)));
        form->addRow(Q(Tr("Authentication")), &auth_);
        form->addRow(&test_);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(note);
        layout->addWidget(&use_);
        layout->addWidget(group);
        layout->addStretch();

        Bind(use_, kUseProxy);
        Bind(host_, kProxyHost);
        Bind(port_, kProxyPort);
        Bind(user_, kProxyUser);
        Bind({.load = [this] { password_.setText(Q(TProxy::Password())); }, .save = [](auto&) {}});
        Bind({.load = [this] { auth_.setCurrentIndex(AuthIndex(Settings().Get(kProxyAuthMethod))); },
              .save =
                  [this](auto& changes) {
                      static const char* const kNames[] = {"", "basic", "digest", "ntlm"};
                      changes.push_back(
                          TSettingsManager::Change(kProxyAuthMethod, std::string(kNames[auth_.currentIndex()])));
                  }});
        connect(&password_, &QLineEdit::textEdited, this, [this] { Changed(); });
        connect(&auth_, &QComboBox::currentIndexChanged, this, [this] { Changed(); });
        connect(&use_, &QCheckBox::toggled, this, [this] { Loaded(); });
        connect(&test_, &QPushButton::clicked, this, [this] { Test(); });
    }

private:
    static int AuthIndex(const std::string& name) {
        return name == "basic" ? 1 : name == "digest" ? 2 : name == "ntlm" ? 3 : 0;
    }

    void Loaded() override {
        for (QWidget* control : std::initializer_list<QWidget*>{&host_, &user_, &password_, &port_, &auth_, &test_})
            control->setEnabled(use_.isChecked());
    }

    /// The password goes to the encrypted area, and out of the ini file.
    void Saved() override { TProxy::SetPassword(password_.text().toStdString()); }

    void Test() {
        if (Modified()) {
            if (MyWin().MessageDialog({Tr("Save changes?"),
                                       Tr("Settings have to be saved before testing proxy settings. Save changes now?"),
                                       {},
                                       {TModalResult::mrYes, TModalResult::mrNo},
                                       TMsgDlgType::mtConfirmation}) != TModalResult::mrYes)
                return;
            SaveOptions();
        }
        bool accepted = false;
        const QString url = QInputDialog::getText(this, Q(Tr("Enter URL")), Q(Tr("Enter the URL to test.")),
                                                  QLineEdit::Normal, {}, &accepted);
        if (!accepted || url.trimmed().isEmpty())
            return;
        HttpOptions options;
        TProxy::SetProxySettings(options);
        options.maxBytes = kProxyTestLimit;
        options.totalTimeout = std::chrono::minutes(1);
        std::stop_source stop;
        options.stop = stop.get_token();
        Bytes body;
        try {
            if (!RunInBackground(
                    this, Tr("Downloading..."),
                    [&body, address = url.trimmed().toStdString(), &options] { body = HttpGet(address, options); },
                    [&stop] { stop.request_stop(); }))
                return;
        } catch (const std::exception& error) {
            MyWin().ShowError(Format(Tr("Download error: %s"), error.what()));
            return;
        }
        if (!MyWin().Confirm(Tr("Download successful. Display downloaded data?")))
            return;
        TextViewer viewer(this);
        viewer.setWindowTitle(Q(Tr("!QX5 changelog downloaded via proxy")));
        viewer.SetText(std::string(body.begin(), body.end()));
        viewer.SetReadOnly(true);
        viewer.exec();
    }

    QCheckBox use_{Q(Tr("Use proxy for HTTP connections*"))};
    QLineEdit host_;
    QSpinBox port_;
    QLineEdit user_;
    QLineEdit password_;
    QComboBox auth_;
    QPushButton test_{Q(Tr("Test proxy settings"))};
};

} // namespace

OptionSheet ProxyOptionSheet() {
    return {.id = "Proxy",
            .parentId = "QX5",
            .caption = [] { return Tr("HTTP proxy settings"); },
            .treeCaption = [] { return Tr("Proxy"); },
            .image = Ico::listening,
            .createFrame = [] { return std::make_unique<ProxyPage>(); }};
}

} // namespace qx5
