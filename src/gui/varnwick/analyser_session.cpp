/*
 * Loads protocols and searches their jobs, telling the window through view_ what to show.
 * LoadProtocol and ApplyFilter start work on other threads and return; the results come back
 * through Reports, and the main loop then calls LoadEnded and FilterEnded. filter_ outlives a
 * load, so a search set before a load is started again on the new jobs. Each filter thread has a
 * run number, and a report that carries an older one is ignored. The filter thread reads the jobs
 * in protocol_, so it is stopped before they are cleared.
 */
#include "gui/varnwick/analyser_session.h"

#include "common/dialogs/my_windows.h"
#include "common/partners/partners.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/files.h"
#include "platform/format.h"

#include <utility>

namespace qx5 {

using namespace analysis;

// loading_ takes its sinks from reports_, not from the parameter, which is already moved from.
// This relies on reports_ and protocol_ being declared before loading_.
AnalyserSession::AnalyserSession(AnalyserView& view, Path defaultProtocol, Reports reports)
    : view_(view), reports_(std::move(reports)),
      loading_(protocol_, std::move(defaultProtocol),
               {.notice = reports_.notice, .finished = reports_.loadFinished, .progress = reports_.loadProgress}) {}

AnalyserSession::~AnalyserSession() {
    Stop();
}

void AnalyserSession::Stop() {
    // The threads go first: they report into the window's queue, and read the jobs that the tree shows.
    StopFilterThread();
    loading_.StopReading();
}

// When Defer returns true, nothing is stopped, cleared or shown here. The file is taken by value,
// so a caller may pass loading_'s own path although ClearProtocol makes loading_ forget its state
// on the way.
void AnalyserSession::LoadProtocol(LoadMode mode, Path file) {
    if (loading_.Defer(file))
        return;
    StopFilterThread();
    const ProtocolLoading::Plan plan = loading_.Prepare(mode, std::move(file));
    if (!plan.exists) {
        ClearProtocol();
        view_.ClearStatus();
        view_.ShowProtocolPage(false);
        MyWin().ShowError(Format(Tr("Protocol file not found: \"%s\""), plan.file.string()));
        return;
    }
    // The plan is a value of its own, so its file is still there for Read after ClearProtocol.
    if (plan.afresh)
        ClearProtocol();
    view_.ClearDetails();
    view_.ShowDefaultLoaded(loading_.DefaultLoaded());
    view_.ShowBusy(true);
    view_.SetBulk(true);
    loading_.Read(plan);
    // This comes after Read, because ApplyFilter tells the new filter thread whether a load is
    // running.
    if (filter_.ExistsPartnerID() || filter_.ExistsIdOrFileInJob())
        ApplyFilter();
}

void AnalyserSession::RefreshProtocol() {
    if (!loading_.CurrentFile().empty())
        LoadProtocol(LoadMode::Refresh);
}

void AnalyserSession::LoadDefault() {
    if (!FileExists(loading_.DefaultProtocol()) || loading_.DefaultLoaded())
        return;
    view_.ShowProtocolPage(true);
    filter_.ClearAll();
    const bool anyBackup = loading_.AnyBackupLoaded();
    loading_.SetCurrentOnAdd(anyBackup);
    LoadProtocol(anyBackup ? LoadMode::AddBackup : LoadMode::File, loading_.DefaultProtocol());
}

void AnalyserSession::Open(const Path& file) {
    filter_.ClearAll();
    LoadProtocol(LoadMode::File, file);
}

void AnalyserSession::Reload() {
    if (loading_.CurrentFile().empty())
        return;
    // The filter is emptied before the search text, so the text change finds no search to end and
    // starts no needless run over jobs that are about to be reloaded.
    filter_.ClearAll();
    view_.ClearSearchText();
    ChoosePartner({}, Tr("<Show all>"));
    LoadProtocol(LoadMode::File, loading_.CurrentFile());
}

void AnalyserSession::LoadEnded(int load, std::int64_t next) {
    const std::optional<ProtocolLoading::Finished> finished = loading_.End(load, next);
    if (!finished)
        return;
    view_.ShowBusy(false);
    view_.ShowLoaded(finished->file, finished->seconds);
    // A search can outlast the load, and rows then still come in bulk until FilterEnded.
    view_.SetBulk(filterThread_ != nullptr);
    if (filterThread_)
        filterThread_->SetLoading(false);
    // These are the IDs that FollowCommandLine held back while another load ran. The exchange
    // empties the member before the search starts, so a later load does not repeat it.
    if (!gpidsToSearch_.empty()) {
        view_.ShowIdSearch(gpidsToSearch_);
        SearchJobs(SearchKind::Id, std::exchange(gpidsToSearch_, {}));
    } else if ((filter_.ExistsPartnerID() || filter_.ExistsGPID()) && view_.AddedRows() == 0 && !filterThread_) {
        ShowNoSearchResults();
    }
    if (finished->next)
        LoadProtocol(LoadMode::File, *finished->next);
    else if (!finished->errors.empty())
        MyWin().ShowWarning(Tr("Errors occured while loading protocol. Faulty lines were skipped."),
                            JoinStrings(finished->errors, "\n"));
}

void AnalyserSession::ClearProtocol() {
    StopFilterThread();
    if (loading_.StopReading())
        view_.ShowBusy(false); // its jobs go with the rest
    // The rows show jobs of the protocol, so they go before Forget.
    view_.DropRows(true);
    view_.SetBulk(false);
    loading_.Forget();
}

void AnalyserSession::AddBackup(std::size_t index) {
    std::vector<TBackupItem>& backups = loading_.Backups();
    if (index >= backups.size() || backups[index].loaded)
        return;
    // Archives are added to the default protocol or to each other. Any other current file is
    // cleared first, so that their jobs do not mix.
    if (!loading_.CurrentFile().empty() && !loading_.DefaultLoaded()) {
        loading_.ForgetCurrentFile();
        ClearProtocol();
    }
    const Path file = backups[index].fileName;
    view_.ShowProtocolPage(true);
    LoadProtocol(LoadMode::AddBackup, file);
    backups[index].loaded = true;
}

void AnalyserSession::ProcessCommandLine(const std::string& text) {
    // A new command line replaces what an earlier one left waiting: IDs to search, a refresh after
    // the search, and a deferred load.
    gpidsToSearch_.clear();
    refreshOnFilterEnd_ = false;
    loading_.DropDeferred();
    const CommandLinePlan plan = PlanCommandLine(
        text, {loading_.CurrentFile(), loading_.DefaultProtocol(), loading_.CurrentStart(), &loading_.Backups()});
    for (const std::string& error : plan.errors)
        MyWin().ShowError(error);
    if (plan.backup)
        loading_.Backups()[*plan.backup].loaded = true;
    // The setting holds only while this plan is followed and is reset below, so later loads do not
    // inherit it.
    loading_.SetCurrentOnAdd(plan.currentOnAdd);
    FollowCommandLine(plan);
    loading_.SetCurrentOnAdd(false);
}

void AnalyserSession::FollowCommandLine(const CommandLinePlan& plan) {
    using Step = CommandLinePlan::Step;
    const bool loaded = !loading_.CurrentFile().empty();
    if (plan.step == Step::Default) {
        if (loaded) {
            view_.ShowProtocolPage(true);
        } else if (view_.Monitor()) {
            // A monitor of the service loads nothing until it is asked to.
            filter_.ClearAll();
            view_.ShowProtocolPage(false);
        } else {
            view_.ShowProtocolPage(true);
            LoadProtocol(LoadMode::File, loading_.DefaultProtocol());
        }
        return;
    }
    if (loading_.Loading()) {
        if (plan.step == Step::Load) {
            filter_.ClearAll();
            // The IDs belong to the file still to be loaded, so they wait for LoadEnded instead of
            // being searched in the jobs of the running load.
            gpidsToSearch_ = plan.ids;
            LoadProtocol(LoadMode::File, plan.file);
        } else if (plan.step == Step::Loaded && !plan.ids.empty()) {
            SearchJobs(SearchKind::CommandLineId, plan.ids);
        }
        return;
    }
    switch (plan.step) {
    case Step::Show: view_.ShowProtocolPage(loaded || loading_.AnyBackupLoaded()); break;
    case Step::Load:
        filter_.ClearAll();
        // The search is set before the load on purpose. LoadProtocol stops the thread started
        // here, but filter_ keeps the ID, and the search starts again once reading has begun.
        if (!plan.ids.empty())
            SearchJobs(SearchKind::CommandLineId, plan.ids);
        if (!plan.byDate) {
            LoadProtocol(LoadMode::File, plan.file);
        } else {
            if (loaded && !loading_.DefaultLoaded()) {
                loading_.ForgetCurrentFile();
                ClearProtocol();
                // ProcessCommandLine has set this mark already; it is set again after
                // ClearProtocol, so that the archive counts as loaded.
                if (plan.backup)
                    loading_.Backups()[*plan.backup].loaded = true;
            }
            LoadProtocol(LoadMode::AddBackup, plan.file);
        }
        view_.ShowProtocolPage(true);
        break;
    case Step::Loaded:
        // With an ID, the jobs already loaded are searched first and FilterEnded refreshes
        // afterwards; without one, the refresh starts at once.
        refreshOnFilterEnd_ = !plan.ids.empty();
        if (!plan.ids.empty())
            SearchJobs(SearchKind::CommandLineId, plan.ids);
        else
            RefreshProtocol();
        break;
    case Step::SearchOnly: SearchJobs(SearchKind::CommandLineId, plan.ids); break;
    case Step::Default: break;
    }
}

void AnalyserSession::SearchJobs(SearchKind kind, const std::string& text) {
    if (text.empty()) {
        if (filter_.ExistsIdOrFileInJob())
            ClearSearch();
        return;
    }
    TGPIDChain ids;
    // Leaves ids empty when the value is not a number. The search edit admits digits of any
    // length, so the conversion to 64 bits can still fail and is checked as well.
    const auto asId = [&](const std::string& value) {
        if (const auto id = IsValidIntStr(value) ? TryStrToInt64(value) : std::nullopt)
            ids = {*id};
        else
            MyWin().ShowError(Format(Tr("ID %s is not a valid integer value."), value));
    };
    switch (kind) {
    case SearchKind::CommandLineId:
        filter_.ClearAll();
        ChoosePartner({}, Tr("<Show all>"));
        view_.ShowIdSearch(text);
        asId(text);
        break;
    case SearchKind::Id:
        filter_.fileInJob.clear();
        asId(text);
        break;
    case SearchKind::File:
        filter_.fileInJob = Trim(text);
        // A search by file becomes a search by the IDs recorded for that name. Both gpids and
        // fileInJob are then set, which is how other code tells it from a search by ID.
        ids = protocol_.sources.GPIDForSource(filter_.fileInJob);
        if (ids.empty())
            MyWin().ShowError(Format(Tr("File %s does not exist in list."), filter_.fileInJob));
        break;
    case SearchKind::Repeat:
        if (filter_.ExistsIdOrFileInJob() && filter_.ExistsGPID())
            ids = {filter_.gpids.front()};
        break;
    }
    if (ids.empty())
        return;
    filter_.gpids = std::move(ids);
    ApplyFilter();
}

void AnalyserSession::ApplyFilter() {
    StopFilterThread();
    view_.DropRows(false);
    // The number is copied into both callbacks. If run 4 is replaced, StopFilterThread counts to 5
    // and this line to 6, so a late report from run 4 matches nothing.
    const int run = ++filterRun_;
    view_.SetBulk(true);
    filterThread_ = std::make_unique<TFilterThread>(
        TFilterThread::Setup{.jobs = &protocol_.jobs,
                             .filter = filter_,
                             .loading = loading_.Loading(),
                             .found = [this, run](TGPID job) { reports_.filterFound(run, job); },
                             .finished = [this, run] { reports_.filterFinished(run); }});
}

void AnalyserSession::StopFilterThread() {
    ++filterRun_; // what a stopped run still reports is dropped
    filterThread_.reset();
}

void AnalyserSession::FilterEnded(int run) {
    if (run != filterRun_)
        return;
    filterThread_.reset();
    view_.SetBulk(loading_.Loading());
    // The flag is cleared before the refresh, because LoadProtocol applies the filter again. If it
    // stayed set, the end of that search would start another refresh, and so on without end.
    const bool refresh = std::exchange(refreshOnFilterEnd_, false);
    // No message is shown before a refresh, since the job may be among those it reads.
    if ((filter_.ExistsPartnerID() || filter_.ExistsIdOrFileInJob()) && view_.AddedRows() == 0 && !refresh)
        ShowNoSearchResults();
    if (refresh)
        RefreshProtocol();
}

void AnalyserSession::ClearSearch() {
    // The filter goes first: the search edit calls back into ClearSearch when it becomes empty
    // while an ID or file is still set.
    filter_.ClearIDAndFile();
    view_.ClearSearchText();
    ApplyFilter();
}

// Only records and shows the choice. Callers start the search or load themselves.
void AnalyserSession::ChoosePartner(const std::string& keyCode, const std::string& caption) {
    filter_.partnerID = keyCode;
    view_.ShowPartnerFilter(caption);
}

void AnalyserSession::FilterPartner(const std::string& keyCode, const std::string& caption) {
    if (keyCode == filter_.partnerID)
        return;
    ChoosePartner(keyCode, caption);
    ApplyFilter();
}

std::string AnalyserSession::PartnerIDToName(const std::string& keyCode) const {
    if (keyCode.empty())
        return Tr("Unkown");
    std::string name = Partners().KeyCodeToName(keyCode);
    return name.empty() ? protocol_.partners.IDToPartner(keyCode) : name;
}

void AnalyserSession::ShowNoSearchResults() const {
    MyWin().ShowMessage(NoSearchResultsText(filter_, PartnerIDToName(filter_.partnerID)));
}

std::string NoSearchResultsText(const TFilter& filter, const std::string& partner) {
    const long long id = filter.ExistsGPID() ? static_cast<long long>(filter.gpids.front()) : 0;
    // The file is tested before the ID, because a file search fills gpids too. With file "a.txt"
    // and ID 7 both set, the text names a.txt.
    if (filter.ExistsPartnerID() && filter.ExistsFileInJob())
        return Format(Tr("No search results for file \"%s\" with selected Partner %s "), filter.fileInJob, partner);
    if (filter.ExistsPartnerID() && filter.ExistsGPID())
        return Format(Tr("No search results for ID %d with selected Partner %s."), id, partner);
    if (filter.ExistsFileInJob())
        return Format(Tr("No search results for file \"%s.\""), filter.fileInJob);
    if (filter.ExistsGPID())
        return Format(Tr("No search results for ID %d."), id);
    return Tr("No search Results found.");
}

} // namespace qx5
