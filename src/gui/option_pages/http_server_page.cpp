// The page of the web interface: on or off, its port and temporary folder, HTTPS with its certificate and TLS
// versions, the ENGDAT download options, and the address that rule mails link to.
#include "gui/option_pages/http_server_page.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "gui/certificates/simple_cert_list.h"
#include "gui/options/page_helpers.h"
#include "gui/transports/partner_rows.h"
#include "gui/transports/port_question.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"
#include "web/server/web_server.h"
#include "web/web_settings.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace qx5 {
namespace {

/// Whether a file can be made in the folder; the probe has a name of its own, so that no file of the operator's is
/// touched.
bool FolderIsWritable(const Path& folder) {
    // A missing folder is created on the way, and an exception from any step counts as not
    // writable.
    try {
        ForceDirectories(folder);
        const Path probe = HiddenTempName(folder);
        {
            // The inner block ends the stream before the probe is deleted, because Windows
            // normally refuses to delete a file that is still open.
            TFileStreamEx file(probe, FileMode::CreateNew);
            file.Write("x");
        }
        // The delete counts as well: a folder that takes new files but does not let them be
        // removed yields false.
        return DeleteFile(probe);
    } catch (const std::exception&) {
        return false;
    }
}

// The constructor builds the controls and binds them to settings, while the certificate list keeps
// its own data and reports edits through onChange. Saving compares the controls with the settings
// still stored and leaves its verdict in restartNeeded_; Saved then writes the certificates and
// shows the warning. A timer refreshes the session count independently of all this.
class HttpServerPage final : public OptionPage {
public:
    HttpServerPage() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&sessions_);

        auto* server = new QGroupBox(Q(Tr("Server settings")));
        auto* form = new QFormLayout(server);
        form->addRow(&active_);
        // Port 0 is left out because it asks the system for an arbitrary free port, which browsers
        // could not know.
        port_.setRange(1, 65535);
        port_.setMaximumWidth(120);
        form->addRow(&portLabel_, &port_);
        form->addRow(&tempLabel_, FolderRow(*this, temp_, Tr("Select HTTP temp directory"), [this] { Changed(); }));
        form->addRow(&https_);
        form->addRow(new QLabel(Q(Tr("Server certificate"))), certs_);
        auto* versions = new QHBoxLayout;
        for (QCheckBox* box : {&tls13_, &tls12_, &tls11_})
            versions->addWidget(box);
        versions->addStretch();
        form->addRow(new QLabel(Q(Tr("TLS versions"))), versions);
        layout->addWidget(server);

        auto* engdat = new QGroupBox(Q(Tr("ENGDAT settings")));
        auto* engdatLayout = new QVBoxLayout(engdat);
        engdatLayout->addWidget(&addTar_);
        engdatLayout->addWidget(&decompress_);
        layout->addWidget(engdat);

        auto* mail = new QGroupBox(Q(Tr("Addon Email settings")));
        auto* mailForm = new QFormLayout(mail);
        mailForm->addRow(&mailActive_);
        mailForm->addRow(new QLabel(Q(Tr("Host name"))));
        mailForm->addRow(&dynamic_);
        mailForm->addRow(&fixed_);
        QFont italic = urlLabel_.font();
        italic.setItalic(true);
        urlLabel_.setFont(italic);
        mailForm->addRow(&urlLabel_, &url_);
        layout->addWidget(mail);
        layout->addStretch();

        // Certificate edits do not pass through the list of setting changes, so this flag is what
        // tells Saving and Saved about them.
        certs_->onChange = [this] {
            certsChanged_ = true;
            Changed();
        };
        Bind(active_, kHttpActive);
        Bind(port_, kHttpPort);
        Bind(temp_, kHttpTemp);
        Bind(https_, kHttpUseHttps);
        Bind(tls11_, kHttpTls11);
        Bind(tls12_, kHttpTls12);
        Bind(tls13_, kHttpTls13);
        Bind(addTar_, kHttpAddTar);
        Bind(decompress_, kHttpServerDecompress);
        Bind(mailActive_, kHttpMailActive);
        // One binding serves both buttons. Loading reads only the fixed setting and derives the
        // other from it, so exactly one is chosen; saving writes both as opposites. A stored fixed
        // value of false, for example, checks the dynamic button and is saved as dynamic true and
        // fixed false.
        Bind({.load =
                  [this] {
                      fixed_.setChecked(Settings().Get(kHttpMailFixUrl));
                      dynamic_.setChecked(!fixed_.isChecked());
                  },
              .save =
                  [this](std::vector<SettingChange>& changes) {
                      changes.push_back(TSettingsManager::Change(kHttpMailDynUrl, dynamic_.isChecked()));
                      changes.push_back(TSettingsManager::Change(kHttpMailFixUrl, fixed_.isChecked()));
                  }});
        Bind(url_, kHttpMailUrl);
        // The old count is cleared at once; the timer fills the label again within about a second
        // if the server is there.
        connect(&active_, &QCheckBox::toggled, this, [this] {
            sessions_.clear();
            ApplyEnabling();
        });
        connect(&mailActive_, &QCheckBox::toggled, this, [this] { ApplyEnabling(); });
        // Choosing the other button toggles both of them, so this handler runs twice for one click
        // and repeats the same enabling.
        for (QRadioButton* choice : {&fixed_, &dynamic_}) {
            connect(choice, &QRadioButton::toggled, this, [this] {
                ApplyEnabling();
                Changed();
            });
        }
        connect(&timer_, &QTimer::timeout, this, [this] { ShowSessions(); });
        timer_.start(1000);
    }

    bool ValidateInput() override {
        // The operator is asked about the port only if it differs from the stored one or the
        // server is being switched on. With 8080 stored and the server already active, saving 8080
        // again asks nothing; refusing the question stops the save.
        const bool portChanged = port_.value() != Settings().Get(kHttpPort);
        const bool switchedOn = active_.isChecked() && !Settings().Get(kHttpActive);
        if ((portChanged || switchedOn) && !ConfirmPortForServer(port_.value()))
            return false;
        const std::string temp = Trimmed(temp_);
        // The text may hold placeholders, so the decoded folder is the one probed. An empty field
        // is not probed.
        if (!temp.empty() && !FolderIsWritable(DirMan().Decode(temp)))
            MyWin().ShowError(Tr("Missing write permissions for the specified HTTP temp directory. Please choose "
                                 "another directory or modifiy permissions."));
        // With no version chosen TLS 1.3 is switched on here, before the changes are collected, so
        // that at least one version is stored.
        if (!tls11_.isChecked() && !tls12_.isChecked() && !tls13_.isChecked())
            tls13_.setChecked(true);
        return true;
    }

protected:
    void Loaded() override {
        certs_->InitFrame(TSimpleCertListMode::sclmSimple,
                          CertID(cert_item::kHttpClient, TCertUsageSet{TCertUsage::cuAny}));
        certs_->UpdateList();
        // Cleared only after the list is filled, so that a change reported during the filling does
        // not count as an edit by the operator.
        certsChanged_ = false;
        ApplyEnabling();
        ShowSessions();
    }

    void Saving(std::vector<SettingChange>& changes) override {
        // Assigned rather than combined, so that the verdict of an earlier save does not carry
        // over. The comparisons below need the old values, so this must run before the changes
        // reach the settings.
        restartNeeded_ = certsChanged_;
        restartNeeded_ |= Trimmed(temp_) != Settings().Get(kHttpTemp);
        // These pairs, the temporary folder and the certificates are what call for a restart. A
        // new port or switching the server on or off does not, since the server follows those two
        // at once.
        for (const auto& [box, setting] : {std::pair{&https_, &kHttpUseHttps}, std::pair{&tls11_, &kHttpTls11},
                                           std::pair{&tls12_, &kHttpTls12}, std::pair{&tls13_, &kHttpTls13}})
            restartNeeded_ |= box->isChecked() != Settings().Get(*setting);
        // The server follows "Port" and "Active" at once: they go last, after what the start reads.
        std::stable_partition(changes.begin(), changes.end(), [](const SettingChange& change) {
            // Changes for which this is true move to the front, and both parts keep their order:
            // active, port, temp, https becomes temp, https, active, port.
            return change.path != kHttpActive.path && change.path != kHttpPort.path;
        });
    }

    void Saved() override {
        if (certsChanged_)
            certs_->Save();
        certsChanged_ = false;
        // The decision comes from Saving because a comparison made here would find the new values
        // already stored and see no difference.
        if (restartNeeded_)
            MyWin().ShowWarning(Tr("Restart !QX5 for the changes to take effect!"));
    }

private:
    // Runs after loading and on every toggle that matters. The address needs two conditions,
    // active mails and the fixed choice, so switching the mails off disables it even while the
    // fixed button stays checked.
    void ApplyEnabling() {
        const bool active = active_.isChecked();
        for (QWidget* widget :
             std::initializer_list<QWidget*>{&port_, &portLabel_, &temp_, &tempLabel_, &addTar_, &decompress_})
            widget->setEnabled(active);
        const bool mail = mailActive_.isChecked();
        dynamic_.setEnabled(mail);
        fixed_.setEnabled(mail);
        url_.setEnabled(mail && fixed_.isChecked());
        urlLabel_.setEnabled(mail && fixed_.isChecked());
    }

    // Goes by the check box as it stands on the page, not by the stored setting, so unticking it
    // hides the count before anything is saved. HTTPServer can yield null, and then the label is
    // empty too.
    void ShowSessions() {
        TODHTTPServer* server = HTTPServer();
        sessions_.setText(active_.isChecked() && server
                              ? Q(Format(Tr("Currently active sessions: %d"), server->SessionCount()))
                              : QString());
    }

    QLabel sessions_;
    QCheckBox active_{Q(Tr("Enable HTTP Client"))};
    QLabel portLabel_{Q(Tr("Port"))};
    QSpinBox port_;
    QLabel tempLabel_{Q(Tr("Temp directory"))};
    QLineEdit temp_;
    QCheckBox https_{Q(Tr("Enable HTTPS"))};
    // Unlike the other controls this one is made with new: the form hands it to the group box,
    // which deletes it.
    TfrSimpleCertList* certs_ = new TfrSimpleCertList;
    QCheckBox tls11_{Q(Tr("TLS 1.1"))};
    QCheckBox tls12_{Q(Tr("TLS 1.2"))};
    QCheckBox tls13_{Q(Tr("TLS 1.3"))};
    QCheckBox addTar_{Q(Tr("Add suffix .tar to ENGDAT files containing tar archive"))};
    QCheckBox decompress_{Q(Tr("Always decompress gzip compressed ENGDAT files on server"))};
    QCheckBox mailActive_{Q(Tr("Active"))};
    // Two exclusive choices that are stored as two settings.
    QRadioButton dynamic_{Q(Tr("Retrieve interface URL dynamically"))};
    QRadioButton fixed_{Q(Tr("Use fixed interface URL"))};
    QLabel urlLabel_{Q(Tr("URL (e.g. http://192.168.0.10:8080)"))};
    QLineEdit url_;
    QTimer timer_;
    bool certsChanged_ = false;
    bool restartNeeded_ = false;
};

} // namespace

// The parentId must match the id of the general sheet, below which this page appears.
OptionSheet HttpServerOptionSheet() {
    return {.id = "Http",
            .parentId = "QX5",
            .sortOrder = 0,
            .caption = [] { return Tr("HTTP Client settings"); },
            .treeCaption = [] { return Tr("HTTP Client"); },
            .createFrame = [] { return std::make_unique<HttpServerPage>(); }};
}

} // namespace qx5
