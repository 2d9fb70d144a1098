/*
 * Codes a file into DATA blocks and hands them to the protocol machine in file order. `Send` first
 * drains the queue `ready_` and codes further blocks while the credit lasts; `CodeAhead` refills
 * that queue between two windows. Both code through `FillNextBlock`, which takes the pool blocks
 * and reports read errors. `Prepare` must have created the coder before `Start` is called.
 */
#include "oftp/session/outgoing_data.h"

#include "common/errors/fault_report.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"

#include <algorithm>
#include <cstring>

namespace qx5 {

namespace {

TOdetFileFormat FormatOf(char format) {
    switch (format) {
    case 'F': return TOdetFileFormat::offFixed;
    case 'V': return TOdetFileFormat::offVariable;
    case 'T': return TOdetFileFormat::offText;
    default: return TOdetFileFormat::offUnstructured;
    }
}

} // namespace

void OutgoingData::Start(Stream& file, Reading reading) {
    reading_ = std::move(reading);
    if (reading_.compressed)
        coder_->StartCompRead(file, FormatOf(reading_.format), reading_.start, reading_.size);
    else
        coder_->StartRead(file, FormatOf(reading_.format), reading_.records, reading_.start, reading_.size);
}

OutgoingData::Sent OutgoingData::Send(OdetteObj& machine) {
    oftp::Indication out = oftp::Ready{};
    bool failed = false;
    // Only a window that is used up keeps the next block waiting. The next window is coded by `CodeAhead` once this
    // one has left, not here: reading and coding a block would hold the window back.
    bool creditRequired = false;
    // The machine takes blocks until it answers `Busy` or aborts; queued blocks go out even when
    // the coder has already finished.
    while (!creditRequired && !oftp::Is<oftp::AbortIndication>(out) && (!ready_.empty() || !coder_->Complete())) {
        // A pool without a free block also ends the loop, with `failed` still false: the step then
        // returns `More` and the rest goes later.
        if (ready_.empty() && !FillNextBlock(failed))
            break;
        Ready next = std::move(ready_.front());
        ready_.pop_front();
        // The block has left the queue before the answer is known and is not offered again, so
        // `Busy` counts it as taken and the credit as spent.
        out = machine.Handle(oftp::DataRequest{std::move(next.block), next.size});
        creditRequired = oftp::Is<oftp::Busy>(out);
    }
    using What = Sent::What;
    if (failed)
        return {What::Unreadable};
    if (const auto* abort = std::get_if<oftp::AbortIndication>(&out))
        return {What::Aborted, abort->end};
    // This comes before the test for completion: when the last block uses up the window,
    // `AwaitingCredit` is returned, and the next call skips the loop and returns `Complete`.
    if (creditRequired)
        return {What::AwaitingCredit};
    if (!ready_.empty() || !coder_->Complete())
        return {What::More};
    return {What::Complete};
}

bool OutgoingData::CodeAhead(int credit) {
    // The clamp to 1 comes before the cast, as a negative credit would become a huge unsigned
    // number. With two blocks queued and a credit of 3, one more is coded, if `kMostReady` allows.
    const std::size_t wanted = std::min(static_cast<std::size_t>(std::max(credit, 1)), kMostReady);
    bool failed = false;
    // An exhausted pool ends this loop too, but only an unreadable file makes the result false.
    while (ready_.size() < wanted && !coder_->Complete() && FillNextBlock(failed)) {
    }
    return !failed;
}

bool OutgoingData::FillNextBlock(bool& failed) {
    // While every block waits to be sent the next step goes on, so that the pool is never overrun.
    if (line_.BlocksInUse() >= L3AbstractOFTPLine::kPoolSize)
        return false;
    PooledBlock block = line_.GetMem();
    if (!block)
        return false;
    try {
        const BytesView data = coder_->FillDataBlock();
        std::memcpy(block->Room().data(), data.data(), data.size());
        // The coder's file position is read after coding, so `readTo` includes this block, and
        // `SentBytes` stays right while later blocks are coded ahead.
        ready_.push_back({std::move(block), data.size(), coder_->ActFileSize()});
        return true;
    } catch (const std::exception& error) {
        block.Reset();
        OdetteInterface().InternalError(Conn(), report::FileFault{.file = reading_.name, .error = FaultText(error)},
                                        ErrorClass::Error, InternalErrors::CompressionError, 0, reading_.gid);
        failed = true;
        return false;
    }
}

oftp::FileEnd OutgoingData::End() const {
    return {reading_.compressed ? 0 : coder_->FileRecCount(), coder_->ActFileSize()};
}

} // namespace qx5
