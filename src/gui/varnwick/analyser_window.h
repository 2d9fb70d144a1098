#pragma once

#include "common/settings/setting.h"
#include "gui/varnwick/analyser_feed.h"
#include "gui/varnwick/analyser_session.h"
#include "gui/varnwick/job_details_panel.h"
#include "gui/varnwick/jobs_tree.h"
#include "gui/widgets/translated_texts.h"

#include <QMainWindow>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;

namespace qx5 {

class AnalyserSearchBar;
class AnalyserTray;

/// The analyser's own language, kept apart from the main program's; empty, it speaks the main program's language.
inline constexpr Setting<std::string> kAnalyserLanguage{"GUI|Language", "", TSettingMode::smUser};
/// The language that the analyser speaks.
std::string AnalyserLanguage();

/// The protocol analyser's window: the jobs of a loaded protocol on the left, the selected job's details on the
/// right. What is loaded and searched is its `AnalyserSession`'s; the window draws what that tells it. The session's
/// readers report through one queue that the main loop empties; the window holds job ids only.
class AnalyserWindow final : public QMainWindow, private AnalyserView {
public:
    AnalyserWindow();
    ~AnalyserWindow() override;

    /// Does what a command line asks: load a protocol, search in it, or show a page.
    void ProcessCommandLine(const std::string& text) { session_.ProcessCommandLine(text); }
    /// A second start handed its command line over.
    void HandleInstanceCommandLine(const std::string& text);

    using LoadMode = AnalyserSession::LoadMode;
    void LoadProtocol(LoadMode mode, Path file = {}) { session_.LoadProtocol(mode, std::move(file)); }
    void RefreshProtocol() { session_.RefreshProtocol(); }
    /// Whether a load runs now.
    bool Loading() const { return session_.Loading().Loading(); }
    JobsTree& Jobs() { return jobs_; }
    TreeListView& Details() { return details_.View(); }
    QMenu& LanguageMenu() { return *languageMenu_; }
    /// What the search edit and the partner filter hold now.
    std::string SearchText() const;
    const analysis::TFilter& Filter() const { return session_.Filter(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // What the session asks to be shown.
    void DropRows(bool all) override;
    void SetBulk(bool bulk) override { jobs_.SetBulk(bulk); }
    std::size_t AddedRows() const override { return jobs_.AddCount(); }
    void ShowProtocolPage(bool protocol) override;
    void ShowBusy(bool busy) override;
    void ShowLoaded(const Path& file, double seconds) override;
    void ClearStatus() override;
    void ClearDetails() override;
    void ShowDefaultLoaded(bool loaded) override;
    void ShowIdSearch(const std::string& ids) override;
    void ClearSearchText() override;
    void ShowPartnerFilter(const std::string& caption) override;
    bool Monitor() const override { return tray_ != nullptr; }

    void BuildActions();
    void BuildLayout();
    void BuildToolBar();
    /// The jobs and the details, side by side.
    QWidget* BuildPanels();
    QWidget* BuildStartPage();
    void BuildLanguageMenu();
    void ChooseLanguage(const std::string& code);
    void Retranslate();

    void ShowBackupMenu();
    void ShowJobDetails();
    void CheckService();

    AnalyserSession session_;
    JobsTree jobs_;
    JobDetailsPanel details_;
    AnalyserFeed feed_;
    QStackedWidget* pages_ = nullptr;
    QLabel* status_ = nullptr;
    QSplitter* splitter_ = nullptr; ///< the jobs panel and the details
    bool panelSized_ = false;       ///< the jobs panel has its stored width
    QProgressBar* progress_ = nullptr;
    AnalyserSearchBar* searchBar_ = nullptr;
    QMenu* protocolsMenu_ = nullptr;
    QMenu* languageMenu_ = nullptr;
    TranslatedTexts texts_;
    QAction* open_ = nullptr;
    QAction* refresh_ = nullptr;
    QAction* loadDefault_ = nullptr;
    QAction* print_ = nullptr;
    QAction* save_ = nullptr;
    QAction* sysWatchInfo_ = nullptr;
    QAction* minimizeToTray_ = nullptr;
    QPushButton* startDefault_ = nullptr;
    std::unique_ptr<AnalyserTray> tray_;
};

} // namespace qx5
