#include "ediprocessing/edi_queue.h"

#include "common/oplog/sys_watch.h"
#include "foundation/text.h"
#include "platform/format.h"

namespace qx5 {
namespace {

constexpr AnsiView kEPS = "EPS";

std::optional<TGPID> ParseGPID(AnsiView text) {
    if (text.empty() || text.find_first_not_of("0123456789") != text.npos)
        return std::nullopt;
    try {
        return StringToGPID(AsBytes(text));
    } catch (const Exception&) {
        return std::nullopt;
    }
}

} // namespace

AnsiString TEDIQueueItem::ToFileLine() const {
    if (data.partnerType == TEDIPartnerType::eptExternalEDI)
        return {};
    const AnsiString job =
        data.partnerType == TEDIPartnerType::eptEPS ? AnsiString(kEPS) : AnsiString(AsAnsi(GPIDToString(data.jobID)));
    const std::vector<AnsiString> fields{AnsiString(AsAnsi(data.fileName.native())),
                                         AnsiString(AsAnsi(GPIDToString(data.fileGPID))),
                                         AnsiString(AsAnsi(data.keyCode)), job};
    return ToCommaText(fields);
}

std::optional<TEDIQueueItem> TEDIQueueItem::FromFileLine(AnsiView line) {
    const std::vector<AnsiString> fields = ParseCommaText(AnsiString(line));
    if (fields.size() != 4 || fields[0].empty())
        return std::nullopt;
    TEDIItemData data{.fileName = Path(std::string(AsBytes(fields[0]))), .keyCode = std::string(AsBytes(fields[2]))};
    const auto fileGPID = ParseGPID(fields[1]);
    if (!fileGPID)
        return std::nullopt;
    data.fileGPID = *fileGPID;
    if (fields[3] == kEPS) {
        data.partnerType = TEDIPartnerType::eptEPS;
    } else if (const auto job = ParseGPID(fields[3])) {
        data.jobID = *job;
    } else {
        return std::nullopt;
    }
    return TEDIQueueItem{std::move(data)};
}

TEDIQueue::TEDIQueue(const Path& file) : queue_(file) {
    if (const auto& damaged = queue_.DamagedFile())
        SysWatch().Warning(Format(Tr("The EDI processing queue held lines that are no entries; they were skipped. "
                                     "The file as it was is kept as \"%s\"."),
                                  damaged->native()));
}

void TEDIQueue::PushFromHold(TGPID jobID) {
    queue_.PushGroupFromHoldInArrivalOrder([jobID](const TEDIQueueItem& item) {
        return item.data.partnerType == TEDIPartnerType::eptOdette && item.data.jobID == jobID;
    });
}

void TEDIQueue::RemoveFromHold(TGPID fileGPID) {
    queue_.DeleteFromHold([fileGPID](const TEDIQueueItem& item) { return item.data.fileGPID == fileGPID; });
}

std::optional<TEDIItemData> TEDIQueue::PeekIncoming() const {
    const auto oldest = queue_.Peek();
    return oldest ? std::optional(oldest->data) : std::nullopt;
}

} // namespace qx5
