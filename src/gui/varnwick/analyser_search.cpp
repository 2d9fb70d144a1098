/*
 * Shows, prints and saves the details of the selected job, and narrows the tree by id, file or
 * partner. A search or a partner choice changes filter_ and then calls ApplyFilter, which empties
 * the tree and starts a filter thread; what that finds is posted back and added by the Handle
 * overloads. filterRun_ numbers the runs, so reports of a run that was stopped or replaced are
 * dropped. The filter has to be complete before ApplyFilter is called, as the thread is set up
 * with it there.
 */
#include "gui/varnwick/analyser_window.h"

#include "common/dialogs/my_windows.h"
#include "common/printing/text_printer.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "gui/widgets/qt_text.h"
#include "platform/ansi_string.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/files.h"
#include "platform/format.h"
#include "transferlog/analysis/job_excerpt.h"

#include <QActionGroup>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpressionValidator>
#include <QToolButton>

namespace qx5 {
namespace {

using namespace analysis;

// Images without a case here get no icon, which also leaves unused marks of a row empty.
Ico IconOf(TDetailImage image) {
    switch (image) {
    case TDetailImage::Incoming: return Ico::incoming;
    case TDetailImage::Outgoing: return Ico::outgoing;
    case TDetailImage::Unknown: return Ico::jobList;
    case TDetailImage::Warning: return Ico::warning;
    case TDetailImage::Failed: return Ico::error;
    case TDetailImage::Done: return Ico::ok;
    case TDetailImage::EERP: return Ico::certificate;
    case TDetailImage::NERP: return Ico::remove;
    default: return Ico::none;
    }
}

// No value means that the row has no colour of its own.
std::optional<QColor> ColourOf(TDetailColour colour) {
    switch (colour) {
    case TDetailColour::Error: return QColor(255, 0, 0);
    case TDetailColour::Warning: return QColor(128, 0, 0);
    case TDetailColour::Hint: return QColor(0, 0, 255);
    default: return std::nullopt;
    }
}

} // namespace

// Rebuilds the details from the job as it is now. With nothing selected, or with the job gone, the
// rows are empty, so the tree is emptied and printing and saving are switched off.
void AnalyserWindow::ShowJobDetails() {
    TreeListModel& model = details_.Model();
    model.BeginUpdate();
    model.RemoveChildren(model.Root());
    const std::vector<TDetailRow> rows = ShownDetails();
    AddDetailRows(model.Root(), rows);
    model.EndUpdate();
    // Expanded after EndUpdate, when the new rows are in place.
    details_.Expand(model.Root());
    print_->setEnabled(!rows.empty());
    save_->setEnabled(!rows.empty());
}

// Adds the rows depth first: each row goes in before its children, because they need it as their
// parent.
void AnalyserWindow::AddDetailRows(TreeRow& parent, const std::vector<TDetailRow>& rows) {
    for (const TDetailRow& row : rows) {
        RowContent content{.caption = row.caption,
                           .texts = {row.event, row.id},
                           .image = IconOf(row.image),
                           .marks = {IconOf(row.extra[0]), IconOf(row.extra[1])},
                           .span = row.span,
                           .painter = row.kind == TDetailRow::Kind::Header ? RowPainter::header : RowPainter::multiLine,
                           .foreground = ColourOf(row.colour)};
        // A link of 0 means none. The id is copied into the button's handler, since the rows are
        // gone by the time it is clicked.
        if (row.link != 0) {
            const TGPID link = row.link;
            content.buttons[2] = CellButton{Tr("Protocol"), [this, link] { jobs_.Select(link); }};
        }
        const RowRef added = details_.Model().Add(parent, std::move(content));
        AddDetailRows(*added, row.children);
        if (row.expanded || row.kind == TDetailRow::Kind::Header)
            details_.Model().SetExpanded(*added, true);
    }
}

// Gives the rows by value, so callers can use them after the lock on the jobs is released.
std::vector<TDetailRow> AnalyserWindow::ShownDetails() const {
    const std::optional<TGPID> selected = jobs_.SelectedJob();
    if (!selected)
        return {};
    // Held until the rows are built, because the job pointer and the context refer to jobs that
    // the reader may change once it is let go.
    const auto jobs = protocol_.jobs.Read();
    const TJobItem* job = jobs.GetJob(*selected);
    // The selected job may have been removed in the meantime; that counts as nothing to show.
    if (!job)
        return {};
    const TDetailContext context{
        .jobs = &jobs,
        .selected = *selected,
        .sysWatchInfo = sysWatchInfo_->isChecked(),
        .partnerName = [this](const std::string& keyCode) { return PartnerIDToName(keyCode); }};
    return BuildJobDetails(*job, context);
}

void AnalyserWindow::PrintDetails() {
    // Built anew and not taken from the tree, so the print shows the job's present state. The
    // check for empty rows is needed even though the action is disabled without them, as the job
    // may have gone since.
    const std::vector<TDetailRow> rows = ShownDetails();
    if (rows.empty())
        return;
    try {
        PrintStrings({.lines = ExcerptPrintLines(rows, Now()),
                      .header = Tr("!QX5 protocol"),
                      .footer = Tr("Page") + " #",
                      .withDialog = true,
                      .title = Tr("!QX5 protocol"),
                      .wordWrap = true,
                      .implicitColSpan = true,
                      .colSpacing = 10});
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
    }
}

void AnalyserWindow::SaveDetails() {
    // Taken before the dialog opens, so the file holds the details as they were when saving was
    // asked for, even if a load goes on meanwhile.
    const std::vector<TDetailRow> rows = ShownDetails();
    if (rows.empty())
        return;
    const QString chosen = QFileDialog::getSaveFileName(
        this, Q(Tr("Save details to file")), Q(Tr("QX5-protocol-excerpt") + ".txt"), Q(Tr("Text files") + " (*.txt)"));
    if (chosen.isEmpty())
        return;
    try {
        std::string text;
        // Lines end in CR LF, the last one too, and the whole text is converted to ANSI in one go
        // before it is written.
        for (const std::string& line : ExcerptTextLines(rows, Now()))
            text += line + "\r\n";
        WriteFileDurably(Path(chosen.toStdString()), AsBytes(ToAnsi(text)));
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
    }
}

// Turns the text into ids and starts the filter with them. Empty text ends a search by id or file
// if there is one. When no id results, the function returns before gpids is replaced and before a
// new run starts.
void AnalyserWindow::SearchJobs(SearchKind kind, const std::string& text) {
    if (text.empty()) {
        if (filter_.ExistsIdOrFileInJob())
            ClearSearch();
        return;
    }
    TGPIDChain ids;
    // A value that is no number, or too large for 64 bits, is reported and leaves `ids` empty,
    // which ends the search below.
    const auto asId = [&](const std::string& value) {
        if (const auto id = IsValidIntStr(value) ? TryStrToInt64(value) : std::nullopt)
            ids = {*id};
        else
            MyWin().ShowError(Format(Tr("ID %s is not a valid integer value."), value));
    };
    switch (kind) {
    case SearchKind::CommandLineId:
        // A command line's id is searched for among all partners, so a partner chosen earlier must
        // not hide it.
        filter_.ClearAll();
        ChoosePartner({}, Tr("<Show all>"));
        if (!idSearchMode_)
            ToggleSearchMode();
        // Set after the switch to id mode, which puts a text of its own into the field.
        search_->setText(Q(text));
        asId(text);
        break;
    case SearchKind::Id:
        filter_.fileInJob.clear();
        asId(text);
        break;
    case SearchKind::File:
        filter_.fileInJob = Trim(text);
        // One file can belong to several jobs, so this may give more than one id.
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

// Starts a new run over the jobs with the present filter. The tree and the details are emptied
// first, and printing and saving stay off until a job is shown again.
void AnalyserWindow::ApplyFilter() {
    StopFilterThread();
    jobs_.Clear(false);
    details_.Model().RemoveChildren(details_.Model().Root());
    print_->setEnabled(false);
    save_->setEnabled(false);
    // StopFilterThread has raised the number already, so a run after number 4 gets 6. The
    // callbacks carry the number with them, since filterRun_ may have moved on when their reports
    // arrive.
    const int run = ++filterRun_;
    jobs_.SetBulk(true);
    filterThread_ =
        std::make_unique<TFilterThread>(TFilterThread::Setup{.jobs = &protocol_.jobs,
                                                             .filter = filter_,
                                                             .loading = Loading(),
                                                             .found =
                                                                 [this, run](TGPID job) {
                                                                     Post(FilterFound{run, job});
                                                                 },
                                                             .finished = [this, run] { Post(FilterDone{run}); }});
}

// Can be called with no thread running, as LoadProtocol and then ClearProtocol do: it then just
// raises the number.
void AnalyserWindow::StopFilterThread() {
    ++filterRun_; // what a stopped run still reports is dropped
    filterThread_.reset();
}

void AnalyserWindow::Handle(const FilterFound& found, const JobsTree::JobLook& look) {
    if (found.run == filterRun_)
        jobs_.Add(look);
}

void AnalyserWindow::Handle(const FilterDone& done) {
    if (done.run != filterRun_)
        return;
    filterThread_.reset();
    // A load that is still running keeps the bulk mode on; its end switches it off.
    jobs_.SetBulk(Loading());
    // Cleared before RefreshProtocol, which applies the filter again and so leads back here: a
    // flag left set would start a refresh after each run.
    const bool refresh = std::exchange(refreshOnFilterEnd_, false);
    // When a refresh follows, the message waits, since the job may be in the part of the file
    // still to be read.
    if ((filter_.ExistsPartnerID() || filter_.ExistsIdOrFileInJob()) && jobs_.AddCount() == 0 && !refresh)
        ShowNoSearchResults();
    if (refresh)
        RefreshProtocol();
}

void AnalyserWindow::ClearSearch() {
    // The partner stays chosen, so the new run shows all of that partner's jobs.
    filter_.ClearIDAndFile();
    search_->clear();
    ApplyFilter();
}

// Changes how the field is read, not the filter: no search starts, and the text is set to what the
// filter holds for the new mode. The completer has to exist by the first call.
void AnalyserWindow::ToggleSearchMode() {
    idSearchMode_ = !idSearchMode_;
    searchMode_->setText(Q(idSearchMode_ ? Tr("ID search") : Tr("File search")));
    search_->completer()->setCompletionMode(idSearchMode_ ? QCompleter::UnfilteredPopupCompletion
                                                          : QCompleter::PopupCompletion);
    // An id has digits only; a file name may hold anything.
    search_->setValidator(idSearchMode_ ? new QRegularExpressionValidator(QRegularExpression("[0-9]*"), search_)
                                        : nullptr);
    // A search by file fills gpids too, so an id is shown just when no file is set; otherwise the
    // field would show an id that nobody typed.
    if (idSearchMode_)
        search_->setText(filter_.ExistsGPID() && !filter_.ExistsFileInJob() ? Q(GPIDToString(filter_.gpids.front()))
                                                                            : QString());
    else
        search_->setText(Q(filter_.fileInJob));
    search_->selectAll();
}

void AnalyserWindow::ShowNoSearchResults() {
    const std::string partner = PartnerIDToName(filter_.partnerID);
    // The 0 does not reach a message, because the texts with an id are chosen just when there is
    // one.
    const long long id = filter_.ExistsGPID() ? static_cast<long long>(filter_.gpids.front()) : 0;
    std::string text;
    // The file is asked for before the id: a file search can leave ids in the filter as well and
    // would otherwise be reported as an id search.
    if (filter_.ExistsPartnerID() && filter_.ExistsFileInJob())
        text = Format(Tr("No search results for file \"%s\" with selected Partner %s "), filter_.fileInJob, partner);
    else if (filter_.ExistsPartnerID() && filter_.ExistsGPID())
        text = Format(Tr("No search results for ID %d with selected Partner %s."), id, partner);
    else if (filter_.ExistsFileInJob())
        text = Format(Tr("No search results for file \"%s.\""), filter_.fileInJob);
    else if (filter_.ExistsGPID())
        text = Format(Tr("No search results for ID %d."), id);
    else
        text = Tr("No search Results found.");
    MyWin().ShowMessage(text);
}

void AnalyserWindow::UpdatePartnerFilterMenu() {
    if (protocol_.partners.Count() == lastPartnerCount_)
        return; // asked for each new job: most bring no partner
    const auto partners = protocol_.partners.Partners();
    // Taken from the list the menu is made of and not from Count(): a partner that the reader adds
    // in between then still shows as a difference at the next call.
    lastPartnerCount_ = partners.size();
    std::vector<std::pair<std::string, std::string>> named; // name, key code
    for (const auto& [keyCode, name] : partners) {
        const std::string shown = PartnerIDToName(keyCode);
        // A partner without a name, or with just its key code for one, is left out of the menu.
        if (!shown.empty() && shown != keyCode)
            named.emplace_back(shown, keyCode);
    }
    // Sorts by name and then by key code as text, so two partners with the same name stand
    // together, "10" before "2".
    std::ranges::sort(named);
    partnerMenu_->clear();
    auto* group = new QActionGroup(partnerMenu_);
    const auto add = [&](const std::string& caption, const std::string& keyCode) {
        QAction* item = partnerMenu_->addAction(Q(caption));
        item->setCheckable(true);
        item->setChecked(keyCode == filter_.partnerID);
        group->addAction(item);
        // Caption and key code are copied, since the list they come from ends with this function.
        // Choosing the current partner again does not restart the filter.
        connect(item, &QAction::triggered, this, [this, keyCode, caption] {
            if (keyCode == filter_.partnerID)
                return;
            ChoosePartner(keyCode, caption);
            ApplyFilter();
        });
    };
    // The empty key code stands for no partner filter, so this item is the checked one while no
    // partner is chosen.
    add(Tr("<Show all>"), {});
    for (const auto& [name, keyCode] : named)
        add(name, keyCode);
}

// Sets the filter and the button's text only; the tree follows when the caller runs ApplyFilter.
void AnalyserWindow::ChoosePartner(const std::string& keyCode, const std::string& caption) {
    filter_.partnerID = keyCode;
    partnerButton_->setText(Q(Format(Tr("Partner: %s"), caption)));
}

} // namespace qx5
