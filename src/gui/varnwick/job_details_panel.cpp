/*
 * Turns a job into detail rows and shows them as a tree, prints them or writes them to a text
 * file. `Rows` builds the rows afresh from the protocol for each of the three uses, so print and
 * file do not depend on what is expanded in the tree. `Show` replaces the whole tree and reports
 * whether there was anything to show. A row's link leads out through `selectJob_`, and the panel
 * itself keeps no record of the selected job.
 */
#include "gui/varnwick/job_details_panel.h"

#include "common/dialogs/my_windows.h"
#include "common/printing/text_printer.h"
#include "gui/widgets/qt_text.h"
#include "platform/ansi_string.h"
#include "platform/clock.h"
#include "platform/durable_file.h"
#include "platform/format.h"
#include "transferlog/analysis/job_excerpt.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QStyle>

namespace qx5 {
namespace {

using namespace analysis;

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

/// The width that the time column needs to show every time of `rows` whole, `depth` levels down.
int TimeColumnNeeds(const QTreeView& view, const std::vector<TDetailRow>& rows, int depth = 1) {
    const QFontMetrics metrics(view.font());
    // A view whose icon size was not set reports an invalid one; the style's small icon size
    // stands in for it.
    const int icon =
        view.iconSize().isValid() ? view.iconSize().width() : view.style()->pixelMetric(QStyle::PM_SmallIconSize);
    int needed = 0;
    for (const TDetailRow& row : rows) {
        // Headers and rows that span several columns are left out, since their caption may run
        // past the time column. For a row two levels down, with an indentation of 20, an icon of
        // 16, a text of 60 and an average character of 7, the need is 40 + 16 + 60 + 14 = 130.
        if (row.kind == TDetailRow::Kind::Message && row.span <= 1)
            needed = std::max(needed, depth * view.indentation() + (row.image == TDetailImage::None ? 0 : icon) +
                                          metrics.horizontalAdvance(Q(row.caption)) + 2 * metrics.averageCharWidth());
        // Children count even while their parent is collapsed, so expanding it later does not cut
        // their times.
        needed = std::max(needed, TimeColumnNeeds(view, row.children, depth + 1));
    }
    return needed;
}

} // namespace

// `model_` is declared before `view_`, which is built on it. The protocol is held by reference and
// must outlive the panel.
JobDetailsPanel::JobDetailsPanel(TLoadedProtocol& protocol, std::function<std::string(const std::string&)> partnerName,
                                 std::function<void(TGPID)> selectJob)
    : protocol_(protocol), partnerName_(std::move(partnerName)), selectJob_(std::move(selectJob)),
      view_(model_, nullptr) {}

void JobDetailsPanel::Retranslate() {
    model_.SetFirstHeader(Tr("Time"));
    model_.SetHeaders({Tr("Event"), Tr("ID")});
}

void JobDetailsPanel::Clear() {
    model_.RemoveChildren(model_.Root());
}

bool JobDetailsPanel::Show(std::optional<TGPID> job, bool sysWatchInfo) {
    // Removing the old rows and adding the new ones stand in one update, which `EndUpdate` must
    // close before the view expands or measures anything.
    model_.BeginUpdate();
    model_.RemoveChildren(model_.Root());
    const std::vector<TDetailRow> rows = Rows(job, sysWatchInfo);
    AddRows(model_.Root(), rows);
    model_.EndUpdate();
    view_.Expand(model_.Root());
    // A time nested deep would be cut; a column that the operator made wider stays so.
    if (const int needed = TimeColumnNeeds(view_, rows); needed > view_.header()->sectionSize(0))
        view_.header()->resizeSection(0, needed);
    return !rows.empty();
}

// Works depth first: a row must be in the model before its children can be hung under it, and it
// is expanded after they are there.
void JobDetailsPanel::AddRows(TreeRow& parent, const std::vector<TDetailRow>& rows) {
    for (const TDetailRow& row : rows) {
        RowContent content{.caption = row.caption,
                           .texts = {row.event, row.id},
                           .image = IconOf(row.image),
                           .marks = {IconOf(row.extra[0]), IconOf(row.extra[1])},
                           .span = row.span,
                           .painter = row.kind == TDetailRow::Kind::Header ? RowPainter::header : RowPainter::multiLine,
                           .foreground = ColourOf(row.colour)};
        // 0 means no link. The number is copied, because the rows are a local of `Show` while the
        // button's handler stays in the model.
        if (row.link != 0) {
            const TGPID link = row.link;
            content.buttons[2] = CellButton{Tr("Protocol"), [this, link] { selectJob_(link); }};
        }
        const RowRef added = model_.Add(parent, std::move(content));
        AddRows(*added, row.children);
        if (row.expanded || row.kind == TDetailRow::Kind::Header)
            model_.SetExpanded(*added, true);
    }
}

// Gives no rows when nothing is selected or when the job has left the list since. `jobs` stays
// open until the details are built, as both `job` and the context point into it.
std::vector<TDetailRow> JobDetailsPanel::Rows(std::optional<TGPID> selected, bool sysWatchInfo) const {
    if (!selected)
        return {};
    const auto jobs = protocol_.jobs.Read();
    const TJobItem* job = jobs.GetJob(*selected);
    if (!job)
        return {};
    const TDetailContext context{
        .jobs = &jobs, .selected = *selected, .sysWatchInfo = sysWatchInfo, .partnerName = partnerName_};
    return BuildJobDetails(*job, context);
}

void JobDetailsPanel::Print(std::optional<TGPID> job, bool sysWatchInfo) const {
    const std::vector<TDetailRow> rows = Rows(job, sysWatchInfo);
    if (rows.empty())
        return;
    // An error is shown as a message here, since an exception must not pass through Qt's event
    // loop.
    try {
        PrintJob printout = ExcerptPrintJob(rows, Now());
        printout.withDialog = true;
        PrintStrings(std::move(printout));
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
    }
}

void JobDetailsPanel::Save(QWidget& parent, std::optional<TGPID> job, bool sysWatchInfo) const {
    // Read before the dialog opens, so the file holds the job as it was when saving was chosen;
    // the time passed along below is that of the writing.
    const std::vector<TDetailRow> rows = Rows(job, sysWatchInfo);
    if (rows.empty())
        return;
    const QString chosen =
        QFileDialog::getSaveFileName(&parent, Q(Tr("Save details to file")), Q(Tr("QX5-protocol-excerpt") + ".txt"),
                                     Q(Tr("Text files") + " (*.txt)"));
    if (chosen.isEmpty())
        return;
    try {
        std::string text;
        // Every line, the last one included, ends in a carriage return and line feed: "a" and "b"
        // become "a\r\nb\r\n".
        for (const std::string& line : ExcerptTextLines(rows, Now()))
            text += line + "\r\n";
        WriteFileDurably(Path(chosen.toStdString()), AsBytes(ToAnsi(text)));
    } catch (const std::exception& error) {
        MyWin().ShowError(error.what());
    }
}

} // namespace qx5
