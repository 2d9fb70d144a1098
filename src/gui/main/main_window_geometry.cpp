/*
 * Places the main window on the primary screen and carries its size, position, maximized state and
 * tree width from one run to the next through the settings. Restore applies the stored values,
 * SetStartSize can then replace the size for this start, and Save writes the current state as one
 * batch of changes. Restore and SetStartSize both end their positioning in MoveOntoDesktop, which
 * fits the window into the area the desktop leaves free.
 */
#include "gui/main/main_window_geometry.h"

#include "common/errors/fault_report.h"
#include "common/settings/settings.h"
#include "gui/main/window_placement.h"
#include "gui/widgets/window_settings.h"
#include "platform/format.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>

namespace qx5 {
namespace {

// Without a primary screen the area is taken as 1024 by 768 at the origin, so the placement
// functions still get a usable rectangle.
ScreenRect AvailableDesktop() {
    const QScreen* screen = QApplication::primaryScreen();
    const QRect desktop = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    return {desktop.left(), desktop.top(), desktop.width(), desktop.height()};
}

} // namespace

MainWindowGeometry::MainWindowGeometry(QMainWindow& window, QSplitter& splitter, QWidget& tree, QWidget& statusBar)
    : window_(window), splitter_(splitter), tree_(tree), statusBar_(statusBar) {}

void MainWindowGeometry::Restore() {
    const ScreenRect at = InitialPlacement({.top = Settings().Get(kWindowTop),
                                            .left = Settings().Get(kWindowLeft),
                                            .width = Settings().Get(kWindowWidth),
                                            .height = Settings().Get(kWindowHeight)},
                                           AvailableDesktop());
    // The size must be set before the move, because MoveOntoDesktop reads it back from the window.
    window_.resize(at.width, at.height);
    MoveOntoDesktop(at.left, at.top);
    // Maximizing comes after the normal size and position are set, so the window has them to
    // return to.
    if (Settings().Get(kMaximized))
        window_.setWindowState(Qt::WindowMaximized);
    statusBar_.setVisible(Settings().Get(kStatBarVisible));
    const int tree = Settings().Get(kTreeWidth);
    // The second part gets what the tree leaves, but at least 100: width 1000 and tree 280 give
    // 280 and 720, while width 300 gives 280 and 100, which QSplitter then scales to the room
    // there is.
    splitter_.setSizes({tree, std::max(100, at.width - tree)});
}

void MainWindowGeometry::SetStartSize(int width, int height, bool manual) {
    // `manual` wins over a given width and height; its two parts, 280 and 750, add up to the
    // window's 1030.
    if (manual) {
        window_.resize(1030, 800);
        splitter_.setSizes({280, 750});
    } else if (width >= 1 && height >= 1) {
        window_.resize(width, height);
    } else {
        // If either number is below 1, size and position stay as they are.
        return;
    }
    // The position is kept, but the new size may reach over the desktop's edge, so it is fitted
    // again.
    MoveOntoDesktop(window_.x(), window_.y());
}

void MainWindowGeometry::MoveOntoDesktop(int left, int top) {
    const ScreenRect at = KeepOnDesktop(left, top, window_.width(), window_.height(), AvailableDesktop());
    window_.move(at.left, at.top);
}

void MainWindowGeometry::Save(const std::string& shownPage) const {
    std::vector<SettingChange> changes{TSettingsManager::Change(kMaximized, window_.isMaximized())};
    // A maximized or minimized window does not report its normal geometry. The four stored values
    // then stay those of the last normal state, and only the maximized flag, tree width and page
    // are renewed.
    if (!window_.isMaximized() && !window_.isMinimized()) {
        changes.push_back(TSettingsManager::Change(kWindowTop, window_.y()));
        changes.push_back(TSettingsManager::Change(kWindowLeft, window_.x()));
        changes.push_back(TSettingsManager::Change(kWindowWidth, window_.width()));
        changes.push_back(TSettingsManager::Change(kWindowHeight, window_.height()));
    }
    changes.push_back(TSettingsManager::Change(kTreeWidth, tree_.width()));
    changes.push_back(TSettingsManager::Change(kActiveTabSheet, shownPage));
    try {
        // A failed write is logged and goes no further, so the caller can carry on.
        Settings().Write(std::move(changes));
    } catch (const std::exception& error) {
        LogFault(error, Format(Tr("Fatal error: [%s] %s"), GradeTag(error), error.what()));
    }
}

} // namespace qx5
