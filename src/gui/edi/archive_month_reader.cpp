/*
 * Runs one reading thread at a time and reports the change between busy and idle through a
 * callback. Every `Read` gets a new serial number, and the thread's end is posted to the main loop
 * with that number. `Ended` compares it with the current one, so the end of a replaced reader
 * changes nothing.
 */
#include "gui/edi/archive_month_reader.h"

#include "ediprocessing/archive_reader.h"
#include "ediprocessing/edi_auto_convert.h"
#include "platform/main_loop.h"

namespace qx5 {

ArchiveMonthReader::ArchiveMonthReader(std::function<void(bool busy)> busy)
    : onBusy_(std::move(busy)), self_(std::make_shared<ArchiveMonthReader*>(this)) {}

ArchiveMonthReader::~ArchiveMonthReader() {
    // Goes first, so that an end still waiting in the main loop finds the weak pointer expired and
    // does not touch the destroyed object.
    self_.reset();
    Stop();
}

void ArchiveMonthReader::Read(TEDIAutoConvert& edi, const TArchiveNodeData& month) {
    thread_.reset();
    const int serial = ++serial_;
    thread_ = std::make_unique<TReadArchiveThread>(edi.Archive(), edi.MsgList_Archive(), month.FDBIndex, month.FYear,
                                                   month.FMonth, [reader = std::weak_ptr(self_), serial] {
                                                       // After the rows that the reader posted, on the loop that
                                                       // delivers them.
                                                       MainThread().Post([reader, serial] {
                                                           if (const auto alive = reader.lock())
                                                               (*alive)->Ended(serial);
                                                       });
                                                   });
    // When one month replaces another, the reader is already busy and the callback is not called a
    // second time.
    if (!std::exchange(busy_, true))
        onBusy_(true);
    thread_->Start();
}

void ArchiveMonthReader::Ended(int serial) {
    // If reader 4 ends after `Read` has moved on to 5, its end is ignored and the busy state
    // stays. After `Stop` the flag is already false, so idle is not reported twice.
    if (serial == serial_ && std::exchange(busy_, false))
        onBusy_(false);
}

void ArchiveMonthReader::Stop() {
    if (thread_)
        thread_->Stop();
    if (std::exchange(busy_, false))
        onBusy_(false);
}

void ArchiveMonthReader::Reset() {
    thread_.reset();
}

std::optional<TArchiveNodeData> ArchiveMonthReader::Reading() const {
    if (!thread_ || !busy_)
        return std::nullopt;
    return TArchiveNodeData{thread_->DBIndex(), thread_->Year(), thread_->Month()};
}

} // namespace qx5
