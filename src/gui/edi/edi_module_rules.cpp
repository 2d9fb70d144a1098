/*
 * Works out, without any widget, what the EDI page offers and tells. The chosen row's snapshot,
 * the number of rows and the view decide which actions are on. The counts, the archive month and
 * the replay stage are small states that the methods here move forward and read back.
 */
#include "gui/edi/edi_module_rules.h"

#include "platform/format.h"

#include <algorithm>

namespace qx5 {

TEDIViewMode ViewModeOf(TMessageListType list) {
    switch (list) {
    case TMessageListType::mltInBox: return TEDIViewMode::evmInbox;
    case TMessageListType::mltOutBox: return TEDIViewMode::evmOutbox;
    case TMessageListType::mltArchive: break;
    }
    return TEDIViewMode::evmDBase;
}

MsgActionStates ActionStatesFor(const MsgSnapshot* shown, const TMessageActions& actions, std::size_t chosen,
                                TEDIViewMode viewMode) {
    // True in the inbox as well as in the outbox; false only in the archive view.
    const bool inOutbox = viewMode != TEDIViewMode::evmDBase;
    const bool single = shown != nullptr && !shown->IsFile();
    MsgActionStates states;
    states.edit = single && actions.Contains(TMessageAction::maView);
    states.print = single && actions.Contains(TMessageAction::maPrint);
    states.send = shown && actions.Contains(TMessageAction::maSend) && viewMode == TEDIViewMode::evmOutbox;
    states.exportMsg = single;
    states.dataView = single;
    states.viewLog = shown && shown->gpid != 0;
    states.deleteEntry = chosen > 0 && inOutbox;
    states.moveToInbox = chosen > 0 && !inOutbox;
    states.moveToOutbox = chosen > 0 && !inOutbox;
    return states;
}

void NewMessageCounts::Change(TEDIViewMode box, int by) {
    // Any box but the inbox counts for the outbox. From 1, a change by -3 gives 0.
    int& count = box == TEDIViewMode::evmInbox ? in_ : out_;
    count = std::max(0, count + by);
}

std::vector<std::pair<std::string, int>> NewMessageCounts::NodeCounts() const {
    return {{"ediinbox", in_}, {"edioutbox", out_}, {"edi", in_ + out_}};
}

bool ShownArchiveMonth::Holds(DateTime time) const {
    const DateTimeParts parts = time.Parts();
    // Index 0 is the current archive; a month of an older one takes no new entry.
    return month_ && month_->FDBIndex == 0 && month_->FYear == parts.year && month_->FMonth == parts.month;
}

void ShownArchiveMonth::Renumbered(int newIndex) {
    // With a new index above 0, Holds refuses later entries for this month.
    if (month_ && month_->FDBIndex == 0)
        month_->FDBIndex = newIndex;
}

std::string BoxReplay::Start() {
    waiting_ = TMessageListType::mltInBox;
    return TrEdi("Loading EDI inbox");
}

std::optional<std::string> BoxReplay::Ended(TMessageListType list) {
    // An outbox that ends while the inbox is awaited changes nothing.
    if (!waiting_ || list != *waiting_)
        return std::nullopt;
    if (list == TMessageListType::mltInBox) {
        waiting_ = TMessageListType::mltOutBox;
        return TrEdi("Loading EDI outbox");
    }
    waiting_.reset();
    return std::string();
}

std::string ColumnWidthKey(std::string_view path, int column) {
    // Path "A|B" with column 2 gives "A|B|Sect2Width".
    return Format("%s|Sect%dWidth", path, column);
}

} // namespace qx5
