#pragma once

#include "gui/varnwick/analyser_command_line.h"
#include "gui/varnwick/protocol_loading.h"
#include "transferlog/analysis/job_filter.h"

#include <functional>
#include <memory>
#include <string>

namespace qx5 {

/// What the analyser's session asks its window to show; the window draws it.
class AnalyserView {
public:
    /// Drops the rows that the jobs tree shows and the details; `all`: what was loaded goes, not only a search's rows.
    virtual void DropRows(bool all) = 0;
    /// Whether rows come in many at a time: a load or a search runs.
    virtual void SetBulk(bool bulk) = 0;
    /// How many rows of jobs were added since the last drop.
    virtual std::size_t AddedRows() const = 0;
    virtual void ShowProtocolPage(bool protocol) = 0;
    /// A load runs, or it has ended.
    virtual void ShowBusy(bool busy) = 0;
    virtual void ShowLoaded(const Path& file, double seconds) = 0;
    virtual void ClearStatus() = 0;
    virtual void ClearDetails() = 0;
    /// Whether what is loaded is the default protocol, which can be refreshed.
    virtual void ShowDefaultLoaded(bool loaded) = 0;
    /// Shows the search in id mode, with `ids` as its text.
    virtual void ShowIdSearch(const std::string& ids) = 0;
    virtual void ClearSearchText() = 0;
    virtual void ShowPartnerFilter(const std::string& caption) = 0;
    /// Whether the window monitors the service: it then loads nothing until it is asked to.
    virtual bool Monitor() const = 0;

protected:
    ~AnalyserView() = default;
};

/// What the protocol analyser does with no widget: it loads the protocol and its archives, follows a command line,
/// and searches the jobs loaded by id, file or partner on a thread of its own. It tells its window what to show
/// through `AnalyserView`; the readers report through `Reports`, which the window hands to its main loop.
class AnalyserSession {
public:
    using LoadMode = ProtocolLoading::LoadMode;
    enum class SearchKind { CommandLineId, Id, File, Repeat };

    /// Each is called on a reader's or the filter's thread.
    struct Reports {
        analysis::TLoadNoticeSink notice;
        std::function<void(int load, std::int64_t next, bool complete)> loadFinished;
        std::function<void(int load, std::int64_t position, std::int64_t steps)> loadProgress;
        std::function<void(int run, TGPID job)> filterFound;
        std::function<void(int run)> filterFinished;
    };

    AnalyserSession(AnalyserView& view, Path defaultProtocol, Reports reports);
    ~AnalyserSession();

    void LoadProtocol(LoadMode mode, Path file = {});
    void RefreshProtocol();
    /// "Load default protocol": added to the archives loaded, if any.
    void LoadDefault();
    /// Adds an archive to what is loaded; a file other than the current protocol goes first.
    void AddBackup(std::size_t index);
    /// Does what a command line asks: load a protocol, search in it, or show a page.
    void ProcessCommandLine(const std::string& text);
    /// Reads the current protocol again, without the search: its texts were made in another language.
    void Reload();

    void SearchJobs(SearchKind kind, const std::string& text);
    void ClearSearch();
    /// The partner whose jobs a search shows; none: every partner's.
    void ChoosePartner(const std::string& keyCode, const std::string& caption);
    /// Shows the jobs of one partner only, as the partner filter's menu asks.
    void FilterPartner(const std::string& keyCode, const std::string& caption);
    /// Loads a protocol that the operator chose, without the search.
    void Open(const Path& file);

    /// The ends of a load and of a search, on the main loop.
    void LoadEnded(int load, std::int64_t next);
    /// Whether a job found belongs to the search that runs now.
    bool Found(int run) const { return run == filterRun_; }
    void FilterEnded(int run);
    /// Forgets what is loaded.
    void ClearProtocol();

    /// A partner's name by its key code: the registry's, or what the protocol told of it.
    std::string PartnerIDToName(const std::string& keyCode) const;
    analysis::TLoadedProtocol& Protocol() { return protocol_; }
    const analysis::TFilter& Filter() const { return filter_; }
    ProtocolLoading& Loading() { return loading_; }
    const ProtocolLoading& Loading() const { return loading_; }
    bool Searching() const { return filterThread_ != nullptr; }
    /// Stops the readers; what they still report is dropped.
    void Stop();

private:
    void FollowCommandLine(const CommandLinePlan& plan);
    void ApplyFilter();
    void StopFilterThread();
    void ShowNoSearchResults() const;

    AnalyserView& view_;
    Reports reports_;
    analysis::TLoadedProtocol protocol_;
    analysis::TFilter filter_;
    std::string gpidsToSearch_;
    bool refreshOnFilterEnd_ = false;
    int filterRun_ = 0;
    ProtocolLoading loading_;
    // Last, so that it stops before anything it reports to goes.
    std::unique_ptr<analysis::TFilterThread> filterThread_;
};

/// What the analyser tells when a search found nothing.
std::string NoSearchResultsText(const analysis::TFilter& filter, const std::string& partnerName);

} // namespace qx5
