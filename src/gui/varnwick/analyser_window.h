#pragma once

#include "common/settings/setting.h"
#include "gui/varnwick/analyser_command_line.h"
#include "gui/varnwick/jobs_tree.h"
#include "gui/varnwick/protocol_loading.h"
#include "gui/widgets/translated_texts.h"
#include "platform/clock.h"
#include "transferlog/analysis/job_details.h"
#include "transferlog/analysis/protocol_files.h"

#include <QMainWindow>
#include <deque>
#include <mutex>
#include <variant>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QSystemTrayIcon;
class QTimer;
class QToolButton;

namespace qx5 {

/// The analyser's own language, kept apart from the main program's; empty, it speaks the main program's language.
inline constexpr Setting<std::string> kAnalyserLanguage{"GUI|Language", "", TSettingMode::smUser};
/// The language that the analyser speaks.
std::string AnalyserLanguage();

/// The protocol analyser's window: the jobs of a loaded protocol on the left, the selected job's details on the
/// right. Loading and filtering run on threads of their own, which report through one queue that the main loop
/// empties; the window holds job ids only.
class AnalyserWindow final : public QMainWindow {
public:
    AnalyserWindow();
    ~AnalyserWindow() override;

    /// Does what a command line asks: load a protocol, search in it, or show a page.
    void ProcessCommandLine(const std::string& text);
    /// A second start handed its command line over.
    void HandleInstanceCommandLine(const std::string& text);

    using LoadMode = ProtocolLoading::LoadMode;
    void LoadProtocol(LoadMode mode, Path file = {});
    void RefreshProtocol();
    /// Whether a load runs now.
    bool Loading() const { return loading_.Loading(); }
    JobsTree& Jobs() { return jobs_; }
    TreeListView& Details() { return details_; }
    QMenu& LanguageMenu() { return *languageMenu_; }
    /// What the search edit and the partner filter hold now.
    std::string SearchText() const;
    const analysis::TFilter& Filter() const { return filter_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct FilterFound {
        int run;
        TGPID job;
    };
    struct FilterDone {
        int run;
    };
    struct LoadDone {
        int load;
        std::int64_t offset;
        bool complete;
    };
    struct LoadProgress {
        int load;
        std::int64_t position;
        std::int64_t steps;
    };
    using Pending = std::variant<analysis::TLoadNotice, FilterFound, FilterDone, LoadDone, LoadProgress>;

    void BuildActions();
    void BuildLayout();
    void BuildLanguageMenu();
    void ChooseLanguage(const std::string& code);
    void Retranslate();
    void Post(Pending pending);
    void Drain();
    /// Gives whether the selected job's details are to be shown again.
    bool Handle(const analysis::TLoadNotice& notice, const JobsTree::JobLook& look);
    void Handle(const FilterFound& found, const JobsTree::JobLook& look);
    void Handle(const FilterDone& done);
    void Handle(const LoadDone& done);
    void Handle(const LoadProgress& progress);

    void FollowCommandLine(const CommandLinePlan& plan);
    void ClearProtocol();
    void FillBackupList();
    void ShowBackupMenu();
    void AddBackup(std::size_t index);
    void ShowProtocolPage(bool protocol);

    void ShowJobDetails();
    void AddDetailRows(TreeRow& parent, const std::vector<analysis::TDetailRow>& rows);
    std::vector<analysis::TDetailRow> ShownDetails() const;
    void PrintDetails();
    void SaveDetails();

    enum class SearchKind { CommandLineId, Id, File, Repeat };
    void SearchJobs(SearchKind kind, const std::string& text);
    void ApplyFilter();
    void StopFilterThread();
    void ClearSearch();
    void ToggleSearchMode();
    void ShowNoSearchResults();
    void UpdatePartnerFilterMenu();
    void ChoosePartner(const std::string& keyCode, const std::string& caption);
    std::string PartnerIDToName(const std::string& keyCode) const;

    void CheckService();

    analysis::TLoadedProtocol protocol_;
    ProtocolLoading loading_;
    analysis::TFilter filter_;
    JobsTree jobs_;
    TreeListModel detailsModel_;
    TreeListView details_;
    QStackedWidget* pages_ = nullptr;
    QLabel* status_ = nullptr;
    QSplitter* splitter_ = nullptr; ///< the jobs panel and the details
    bool panelSized_ = false;       ///< the jobs panel has its stored width
    QProgressBar* progress_ = nullptr;
    QLineEdit* search_ = nullptr;
    QToolButton* searchMode_ = nullptr;
    QToolButton* partnerButton_ = nullptr;
    QMenu* partnerMenu_ = nullptr;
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
    QSystemTrayIcon* tray_ = nullptr;
    QTimer* serviceTimer_ = nullptr;
    enum class ServiceShown { Stopped, Warning, Running } serviceShown_ = ServiceShown::Stopped;

    std::string gpidsToSearch_;
    bool refreshOnFilterEnd_ = false;
    bool idSearchMode_ = false;
    std::vector<std::string> knownPartnerIds_;
    std::size_t lastPartnerCount_ = 0;

    std::mutex queueSync_;
    std::deque<Pending> queue_;
    bool drainPosted_ = false;
    int filterRun_ = 0;
    // Last, so that it stops before anything it reports to goes.
    std::unique_ptr<analysis::TFilterThread> filterThread_;
};

} // namespace qx5
