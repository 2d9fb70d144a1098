/*
 * Decides which message rows show, in two stages. The filter bar first judges the snapshots in
 * memory; only entries that pass, and only while a content filter is set, have their content
 * searched in the archive. Passes does both at once for a single entry, while Apply collects the
 * candidates of a whole view and searches them in one background run.
 */
#include "gui/edi/msg_row_filter.h"

#include "ediprocessing/edi_auto_convert.h"
#include "ediprocessing/msg_filter.h"
#include "gui/edi/msg_filter_bar.h"
#include "platform/encoding.h"
#include "platform/format.h"

#include <atomic>
#include <utility>

namespace qx5 {

MsgRowFilter::MsgRowFilter(const MsgFilterBar& bar, MsgListModel& boxes, MsgListModel& archive, Background background)
    : bar_(bar), boxes_(boxes), archive_(archive), background_(std::move(background)) {}

bool MsgRowFilter::Passes(const MsgSnapshot& entry, TEDIViewMode viewMode) const {
    if (!bar_.Accepts(entry, viewMode))
        return false;
    TEDIAutoConvert* edi = EDIAutoProc();
    // Without a content filter, or without EDI processing to read from, the bar's verdict stands.
    if (!bar_.HasContentFilter() || !edi)
        return true;
    return MessageContentMatches(edi->Archive(), entry.key.ref.dbIndex, entry.key.ref.record, entry.key.msgIdx,
                                 ToUtf8(entry.info.type), bar_.PrepareEDIFilter(viewMode));
}

void MsgRowFilter::Apply(TEDIViewMode viewMode, const std::function<void()>& dropContentFilter) {
    // The inbox and outbox share one model, so a change of box hides the rows of the other.
    MsgListModel& current = viewMode == TEDIViewMode::evmDBase ? archive_ : boxes_;
    MsgListModel& other = viewMode == TEDIViewMode::evmDBase ? boxes_ : archive_;
    std::vector<std::pair<int, bool>> visibility;
    for (int row = 0; row < other.TopCount(); ++row)
        visibility.emplace_back(row, bar_.Accepts(other.TopAt(row), viewMode));
    other.SetVisible(visibility);
    // Emptied before reuse, since its row numbers belong to the other model.
    visibility.clear();
    std::vector<MsgRowKey> keys;
    std::vector<ContentCandidate> candidates;
    for (int row = 0; row < current.TopCount(); ++row) {
        const MsgSnapshot& entry = current.TopAt(row);
        const bool passes = bar_.Accepts(entry, viewMode);
        if (passes && bar_.HasContentFilter()) {
            // `keys` and `candidates` grow together, so one position means the same entry in both
            // and later in `matches`. These rows keep their present visibility until the search
            // ends.
            keys.push_back(entry.key);
            candidates.push_back(
                {{entry.key.ref.dbIndex, entry.key.ref.record, entry.key.msgIdx}, ToUtf8(entry.info.type)});
        } else {
            visibility.emplace_back(row, passes);
        }
    }
    current.SetVisible(visibility);
    visibility.clear();
    TEDIAutoConvert* edi = EDIAutoProc();
    if (!candidates.empty() && edi) {
        // Reading every message of the view takes its time: it is done aside, and the operator may cancel it.
        const TEDIMsgFilter filter = bar_.PrepareEDIFilter(viewMode);
        TMessageArchive& archive = edi->Archive();
        std::vector<char> matches(candidates.size(), 0);
        // Atomic because the cancel callback sets it while the search reads it.
        std::atomic<bool> stop = false;
        // Both callbacks use local variables by reference, so background_ must not return while
        // the work is still running.
        const bool done = background_(
            TrEdi("Apply content filter"), [&] { matches = MessageContentMatches(archive, candidates, filter, stop); },
            [&] { stop = true; });
        // After a search that gave 1, 0, 1 the second row is hidden; after a cancelled one all
        // three show, whatever `matches` holds.
        if (!done)
            dropContentFilter();
        // Rows may have come and gone meanwhile: each is found again by its entry.
        for (std::size_t index = 0; index < keys.size(); ++index)
            if (const QModelIndex found = current.Find(keys[index]); found.isValid())
                visibility.emplace_back(found.row(), !done || matches[index] != 0);
        current.SetVisible(visibility);
    }
}

} // namespace qx5
