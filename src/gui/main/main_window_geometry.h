#pragma once

#include <string>

class QMainWindow;
class QSplitter;
class QWidget;

namespace qx5 {

/// Where the main window stands, how large it is and how wide its page tree: taken from the user's settings at the
/// start, kept whole on the desktop, and stored again when the window closes.
class MainWindowGeometry {
public:
    /// `tree`: the page tree, the splitter's first part; `statusBar` shows as the settings say.
    MainWindowGeometry(QMainWindow& window, QSplitter& splitter, QWidget& tree, QWidget& statusBar);

    void Restore();
    /// A size given on the command line for this start, in place of the stored one; with `manual`, that of the
    /// manual's screenshots.
    void SetStartSize(int width, int height, bool manual);
    /// `shownPage`: the page that the next start shows first.
    void Save(const std::string& shownPage) const;

private:
    /// Moves the window there, but no further than keeps it whole on the desktop.
    void MoveOntoDesktop(int left, int top);

    QMainWindow& window_;
    QSplitter& splitter_;
    QWidget& tree_;
    QWidget& statusBar_;
};

} // namespace qx5
