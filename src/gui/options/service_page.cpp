// The service option page: the state of the systemd unit, and starting and stopping it.
#include "gui/options/more_pages.h"

#include "common/backup/backup_manager.h"
#include "common/dialogs/my_windows.h"
#include "common/settings/settings.h"
#include "gui/options/page_helpers.h"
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

class ServicePage final : public OptionPage {
public:
    explicit ServicePage(std::string unit) : service_(unit), unit_(std::move(unit)) {
        status_.setWordWrap(true);
        status_.setTextFormat(Qt::PlainText);
        auto* group = new QGroupBox(Q(Tr("Setup")));
        auto* buttons = new QHBoxLayout(group);
        buttons->addWidget(&start_);
        buttons->addWidget(&stop_);
        buttons->addStretch();
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(&status_);
        layout->addWidget(group);
        layout->addStretch();
        connect(&start_, &QPushButton::clicked, this, [this] { Switch(ServiceState::Running); });
        connect(&stop_, &QPushButton::clicked, this, [this] { Switch(ServiceState::Stopped); });
        Bind({.load = [this] { ShowState(); }, .save = [](auto&) {}});
    }

private:
    void ShowState() {
        const bool installed = service_.IsInstalled();
        const bool running = installed && service_.IsRunning();
        status_.setText(Q(!installed ? Format(Tr("The service unit \"%s\" is not installed."), unit_)
                          : running  ? Format(Tr("The service unit \"%s\" is running."), unit_)
                                     : Format(Tr("The service unit \"%s\" is installed and stopped."), unit_)));
        start_.setEnabled(installed && !running);
        stop_.setEnabled(running);
    }

    void Switch(ServiceState state) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        try {
            service_.SetState(state);
        } catch (const std::exception& error) {
            QApplication::restoreOverrideCursor();
            MyWin().ShowError(Tr("The service could not be changed."), error.what());
            ShowState();
            return;
        }
        QApplication::restoreOverrideCursor();
        ShowState();
    }

    const ServiceController service_;
    const std::string unit_;
    QLabel status_;
    QPushButton start_{Q(Tr("Start service"))};
    QPushButton stop_{Q(Tr("Stop service"))};
};

} // namespace

OptionSheet ServiceOptionSheet(std::string unit) {
    return {.id = "Service",
            .parentId = "QX5",
            .caption = [] { return std::string("Windows Service"); },
            .image = Ico::tools,
            .showSaveButton = false,
            .createFrame = [unit] { return std::make_unique<ServicePage>(unit); }};
}

} // namespace qx5
