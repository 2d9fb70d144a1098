// The service option page: the state of the systemd unit, and starting and stopping it.
#include "gui/options/more_pages.h"

#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/folders/dir_manager.h"
#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
#include "gui/options/service_steps.h"
#include "platform/format.h"
#include "platform/services.h"
#include "platform/system/service_controller.h"
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx5 {
namespace {

// Shows what systemd reports about one unit and lets the user start or stop it. The state is read
// on loading and again after each switch, not watched in between.
class ServicePage final : public OptionPage {
public:
    // The order of the members matters: service_ is declared before unit_, so it is built from the
    // parameter before the move empties it. Swapping the two declarations would hand service_ a
    // moved-from string.
    explicit ServicePage(std::string unit) : service_(unit), unit_(std::move(unit)) {
        for (QLabel* label : {&status_, &commands_}) {
            label->setWordWrap(true);
            label->setTextFormat(Qt::PlainText);
            // Lets the user select and copy the commands shown.
            label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        }
        auto* buttons = new QHBoxLayout(&setup_);
        buttons->addWidget(&start_);
        buttons->addWidget(&stop_);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&status_);
        layout->addWidget(&setup_);
        layout->addWidget(&commands_);
        layout->addStretch();
        connect(&start_, &QPushButton::clicked, this, [this] { Switch(ServiceState::Running); });
        connect(&stop_, &QPushButton::clicked, this, [this] { Switch(ServiceState::Stopped); });
        // The page edits no setting, so loading reads the unit's state and saving does nothing.
        Bind({.load = [this] { ShowState(); }, .save = [](auto&) {}});
    }

private:
    void ShowState() {
        const bool systemd = ServiceController::SystemdRuns();
        // The unit is looked up only where systemd runs; otherwise it counts as not installed.
        const bool installed = systemd && service_.IsInstalled();
        // Set before the early return below, so the commands appear on a machine without systemd
        // too.
        commands_.setText(Q(ServiceSteps(unit_, DirMan().Decode("$ODET$"), installed)));
        if (!systemd) {
            status_.setText(Q(Format(Tr("No systemd runs on this machine, so the service unit \"%s\" cannot be "
                                        "started or stopped here. Run the service's command in the foreground "
                                        "instead, as the operator's guide says."),
                                     unit_)));
            setup_.hide();
            return;
        }
        const bool running = installed && service_.IsRunning();
        status_.setText(Q(Format(Tr("Service unit \"%s\": %s and %s (systemctl is-active and is-enabled)."), unit_,
                                 OrUnknown(service_.ActiveState()), OrUnknown(service_.EnabledState()))));
        // The buttons show only for a unit systemd knows. If it is known but stopped, Start is
        // enabled and Stop is not.
        setup_.setVisible(installed);
        start_.setEnabled(!running);
        stop_.setEnabled(running);
    }

    static std::string OrUnknown(const std::string& state) { return state.empty() ? Tr("unknown") : state; }

    // Asks for the new state and then reads the real one back, so the buttons follow systemd
    // rather than the request.
    void Switch(ServiceState state) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            service_.SetState(state);
        } catch (const std::exception& error) {
            // Override cursors are stacked, so each path out restores exactly once. Here it comes
            // before the message, which would otherwise appear under the wait cursor.
            QApplication::restoreOverrideCursor();
            MyWin().ShowError(Tr("The service could not be changed."), error.what());
            // A failed call may still have changed something, so the display is refreshed here as
            // well.
            ShowState();
            return;
        }
        QApplication::restoreOverrideCursor();
        ShowState();
    }

    const ServiceController service_;
    const std::string unit_;
    QLabel status_;
    QLabel commands_;
    QGroupBox setup_{Q(Tr("Setup"))};
    QPushButton start_{Q(Tr("Start service"))};
    QPushButton stop_{Q(Tr("Stop service"))};
};

} // namespace

OptionSheet ServiceOptionSheet(std::string unit) {
    // createFrame keeps its own copy of the unit name, since it can be called after this function
    // has returned.
    return {.id = "Service",
            .parentId = "QX5",
            .caption = [] { return Tr("Windows Service"); },
            .image = Ico::tools,
            .showSaveButton = false,
            .createFrame = [unit] { return std::make_unique<ServicePage>(unit); }};
}

} // namespace qx5
