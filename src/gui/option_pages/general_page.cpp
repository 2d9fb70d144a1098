/*
 * Builds the general settings page and describes it as a sheet for the tree of option pages. The
 * constructor lays out the three group boxes first and then binds the controls to their settings,
 * so loading and saving run through those bindings; only the admin password brings functions of
 * its own. Two buttons, for the debug log and for the archive, act as soon as they are clicked and
 * do not wait for a save.
 */
#include "gui/option_pages/general_page.h"

#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/general_settings.h"
#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
#include "gui/widgets/desktop_open.h"
#include "gui/widgets/window_settings.h"
#include "platform/files.h"
#include "platform/format.h"
#include "platform/services.h"
#include "transferlog/main_protocol.h"
#include "transferlog/protocol_cache.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

namespace qx5 {
namespace {

class GeneralPage final : public OptionPage {
public:
    GeneralPage() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(ProtocolGroup());
        layout->addWidget(ViewGroup());
        layout->addWidget(PathGroup());
        layout->addStretch();

        Bind(debug_, kSysWatchDebug);
        Bind(tray_, kMinimizeToTray);
        Bind(chart_, kStatBarVisible);
        Bind(cleanUp_, kStatusCleanUp);
        Bind(baseIn_, kBaseIn);
        Bind(baseOut_, kBaseOut);
        // The password is read through StoredAdminPassword instead of a plain setting, so it
        // cannot use the short form of Bind. This form names no control, which is why the field is
        // connected to Changed separately below.
        Bind({.load = [this] { admin_.setText(Q(StoredAdminPassword())); },
              .save =
                  [this](std::vector<SettingChange>& changes) {
                      // The former place in the ini file is emptied, so that the secret is kept only encrypted.
                      changes.push_back(TSettingsManager::Change(kAdminPassword, admin_.text().toStdString()));
                      // An already empty former place adds no change to the list.
                      if (!Settings().Get(kFormerAdminPassword).empty())
                          changes.push_back(TSettingsManager::Change(kFormerAdminPassword, std::string()));
                  }});
        Bind({&yearly_, &quarterly_, &monthly_}, kBackupInterval);
        // Qt emits textEdited for typing but not for setText, so filling the field in load does
        // not mark the page as changed.
        connect(&admin_, &QLineEdit::textEdited, this, [this] { Changed(); });
    }

private:
    QGroupBox* ProtocolGroup() {
        auto* group = new QGroupBox(Q(Tr("Protocol settings")));
        auto* form = new QFormLayout(group);
        auto* debugRow = new QHBoxLayout;
        debugRow->addWidget(&debug_, 1);
        auto* viewLog = new QPushButton(Q(Tr("View debug log")));
        connect(viewLog, &QPushButton::clicked, this, [this] {
            const Path log = DirMan().Decode("$LOG$\\swdebug-qx5.log");
            if (!FileExists(log))
                MyWin().ShowMessage(Tr("No debug log found."));
            else
                OpenOnDesktop(*this, log, Tr("No program is set up on this desktop to open the file."));
        });
        debugRow->addWidget(viewLog);
        form->addRow(Q(Tr("Debugging")), debugRow);
        auto* archiveRow = new QHBoxLayout;
        // In the layout the three buttons get the group box as their common parent, and Qt lets
        // only one radio button of a parent be checked.
        for (QRadioButton* button : {&yearly_, &quarterly_, &monthly_})
            archiveRow->addWidget(button);
        archiveRow->addStretch();
        auto* archiveNow = new QPushButton(Q(Tr("Archive current protocol now")));
        // The protocol service is looked up at the click, not when the page is built; if there is
        // none, the click does nothing.
        connect(archiveNow, &QPushButton::clicked, this, [] {
            if (auto* protocol = FindService<TQXMainProtocol>())
                protocol->BeginArchive();
        });
        archiveRow->addWidget(archiveNow);
        form->addRow(Q(Tr("Archive protocol...")), archiveRow);
        return group;
    }

    QGroupBox* ViewGroup() {
        auto* group = new QGroupBox(Q(Tr("View settings")));
        auto* form = new QFormLayout(group);
        form->addRow(&tray_);
        form->addRow(&chart_);
        admin_.setEchoMode(QLineEdit::Password);
        form->addRow(Q(Tr("Admin password:")), &admin_);
        // Any stored number of days is shown as it is, so that saving the page does not change it unasked.
        cleanUp_.setRange(0, std::numeric_limits<int>::max());
        auto* cleanUpRow = new QHBoxLayout;
        cleanUpRow->addWidget(&cleanUp_);
        cleanUpRow->addWidget(new QLabel(Q(Tr("(Days)"))));
        cleanUpRow->addStretch();
        form->addRow(Q(Tr("Delete status entries after")), cleanUpRow);
        return group;
    }

    QGroupBox* PathGroup() {
        auto* group = new QGroupBox(Q(Tr("Default paths for new partners")));
        auto* form = new QFormLayout(group);
        // Both folder rows pass a callback to Changed, so that a folder picked there can mark the
        // page as edited, as typing does for the password.
        form->addRow(Q(Tr("Incoming base path:")),
                     FolderRow(*this, baseIn_, Tr("Select incoming base directory"), [this] { Changed(); }));
        form->addRow(Q(Tr("Outgoing base path:")),
                     FolderRow(*this, baseOut_, Tr("Select outgoing base directory"), [this] { Changed(); }));
        return group;
    }

    // The controls are members that also get Qt parents from the layouts. They are destroyed
    // before the QWidget base deletes its remaining children, and each one leaves its parent as it
    // goes, so none is deleted twice.
    QCheckBox debug_{Q(Tr("Enable extended debugging"))};
    QRadioButton yearly_{Q(Tr("yearly"))};
    QRadioButton quarterly_{Q(Tr("quarterly"))};
    QRadioButton monthly_{Q(Tr("monthly"))};
    QCheckBox tray_{Q(Tr("Minimize to system tray"))};
    QCheckBox chart_{Q(Tr("Show connection chart"))};
    QLineEdit admin_;
    // A QSpinBox stops at 99 by default and would turn a stored 365 into 99; ViewGroup therefore
    // widens the range before any value is loaded.
    QSpinBox cleanUp_;
    QLineEdit baseIn_;
    QLineEdit baseOut_;
};

} // namespace

// The web interface and backup sheets name "QX5" as their parentId, so this id must change
// together with theirs. The captions are functions, so Tr runs when a caption is asked for.
OptionSheet GeneralOptionSheet() {
    return {.id = "QX5",
            .caption = [] { return Tr("General settings"); },
            .treeCaption = [] { return std::string("!QX5"); },
            .image = Ico::settings,
            .createFrame = [] { return std::make_unique<GeneralPage>(); }};
}

} // namespace qx5
