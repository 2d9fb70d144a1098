#include "oftp/session/outgoing_data.h"

#include "common/errors/fault_report.h"
#include "common/errors/report_parts.h"
#include "common/events/odette_interface.h"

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
    // Only a window that is used up keeps the next block waiting.
    bool creditRequired = false;
    while (!creditRequired && !oftp::Is<oftp::AbortIndication>(out) && (nextBlock_ || !coder_->Complete())) {
        if (!nextBlock_ && !FillNextBlock(failed))
            break;
        out = machine.Handle(oftp::DataRequest{std::move(nextBlock_), nextBlockSize_});
        creditRequired = oftp::Is<oftp::Busy>(out);
    }
    // The block after the credit is made while the credit travels, so that it leaves the moment the credit is here.
    if (!failed && creditRequired && !nextBlock_ && !coder_->Complete())
        FillNextBlock(failed);
    if (failed)
        return Sent::Unreadable;
    if (oftp::Is<oftp::AbortIndication>(out))
        return Sent::Aborted;
    if (creditRequired)
        return Sent::AwaitingCredit;
    if (nextBlock_ || !coder_->Complete())
        return Sent::More;
    return Sent::Complete;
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
        nextBlock_ = std::move(block);
        nextBlockSize_ = data.size();
        return true;
    } catch (const std::exception& error) {
        block.Reset();
        OdetteInterface().InternalError(Conn(), ReportParts{reading_.name, FaultText(error)}.Joined(),
                                        ErrorClass::Error, InternalErrors::CompressionError, 0, reading_.gid);
        failed = true;
        return false;
    }
}

oftp::FileEnd OutgoingData::End() const {
    return {reading_.compressed ? 0 : coder_->FileRecCount(), coder_->ActFileSize()};
}

} // namespace qx5
