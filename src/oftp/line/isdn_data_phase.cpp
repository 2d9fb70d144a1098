#include "oftp/line/isdn_data_phase.h"

#include "oftp/capi/capi_builders.h"

#include <algorithm>
#include <cstring>

namespace qx5 {
namespace {

/// The data handles of the parts before the last of a block; the last carries the block's number (1 to 100).
constexpr std::uint16_t kFirstPartHandle = 0x100;

} // namespace

IsdnDataPhase::IsdnDataPhase(oftp::CapiHandle& capi, std::function<void(oftp::CapiMessage)> respond)
    : capi_(capi), respond_(std::move(respond)) {}

IsdnDataPhase::Part IsdnDataPhase::Receive(const oftp::CapiMessage& message,
                                           const std::function<PooledBlock()>& newBlock, bool connected,
                                           std::size_t packetSize) {
    const auto& indication = *message.As<oftp::DataB3Ind>();
    // The bytes are the library's until the response.
    const std::span<const std::uint8_t> data = oftp::DataOf(indication);
    if (!incoming_) {
        incoming_ = newBlock();
        received_ = 0;
        whole_ = false;
    }
    if (!incoming_ || received_ + data.size() > DataBlock::kCapacity) {
        const Part refused = incoming_ ? Part::tooLong : Part::noBlock;
        respond_(oftp::DataB3RespInit(message));
        DropIncoming();
        return refused;
    }
    std::memcpy(incoming_->area.data() + received_, data.data(), data.size());
    received_ += data.size();
    // The bytes are ours now: the answer hands the buffer back at once, so that the partner's window moves on while
    // this step takes the parts behind it.
    respond_(oftp::DataB3RespInit(message));
    if (!connected || (data.size() >= packetSize && (indication.flags & oftp::kMoreDataBit) != 0))
        return Part::more;
    incoming_->offset = 0;
    incoming_->dataLength = static_cast<std::int32_t>(received_);
    whole_ = true;
    return Part::whole;
}

PooledBlock IsdnDataPhase::TakeCommand() {
    if (!incoming_ || !whole_)
        return {};
    PooledBlock block = std::move(incoming_);
    whole_ = false;
    received_ = 0;
    return block;
}

void IsdnDataPhase::DropIncoming() {
    incoming_.Reset();
    received_ = 0;
    whole_ = false;
}

void IsdnDataPhase::Send(PooledBlock block, std::span<const std::uint8_t> data, std::uint32_t ncci,
                         std::size_t packetSize) {
    const std::uint16_t number = block->number;
    ncci_ = ncci;
    sending_[number] = std::move(block);
    for (std::size_t from = 0; from < data.size(); from += packetSize) {
        const std::span<const std::uint8_t> part = data.subspan(from, std::min(packetSize, data.size() - from));
        const bool last = from + part.size() == data.size();
        std::uint16_t handle = number;
        if (!last) {
            handle = static_cast<std::uint16_t>(kFirstPartHandle + numMoreData_);
            numMoreData_ = static_cast<std::uint16_t>((numMoreData_ + 1) % (0x10000 - kFirstPartHandle));
        }
        parts_.push_back({part, handle, last ? std::uint16_t{0} : oftp::kMoreDataBit});
    }
    PutParts();
}

void IsdnDataPhase::Confirmed(const oftp::DataB3Conf& conf) {
    if (conf.dataHandle >= 1 && conf.dataHandle <= L3AbstractOFTPLine::kPoolSize)
        sending_[conf.dataHandle].Reset();
    capi_.DataConfirmed();
}

void IsdnDataPhase::PutParts() {
    // The registration holds at most a window of parts: the rest wait here, where the pool bounds them.
    while (!parts_.empty() && capi_.dataCount() < oftp::CapiHandle::kDataWindow && capi_.SendingQueueEmpty() &&
           !capi_.fatalError()) {
        const WaitingPart part = parts_.front();
        parts_.pop_front();
        if (!capi_.Send_Data(oftp::DataB3ReqInit(ncci_, part.data, part.handle, part.flags)))
            break; // CAPI's queue is full: the part waits in the registration's queue
    }
}

void IsdnDataPhase::DropParts() {
    parts_.clear();
    capi_.RemoveRequests();
}

void IsdnDataPhase::DropSending() {
    for (PooledBlock& block : sending_)
        block.Reset();
}

} // namespace qx5
