#pragma once

#include "oftp/capi/capi_handle.h"
#include "oftp/line/abstract_oftp_line.h"

#include <array>
#include <deque>
#include <functional>
#include <span>

namespace qx5 {

/// The X.25 data of one ISDN call, once it is connected: the parts of a received command joined in one block, the
/// commands sent cut into parts of the packet size that travel while CAPI's data window has room, each block kept
/// until its last part is confirmed. Every OFTP command is one packet sequence, its parts joined by the more-data
/// flag (ISO 8208).
class IsdnDataPhase {
public:
    /// `respond` hands CAPI an answer, as the line traces it.
    IsdnDataPhase(oftp::CapiHandle& capi, std::function<void(oftp::CapiMessage)> respond);

    /// What a received part did.
    enum class Part {
        more,    ///< the command goes on
        whole,   ///< the command is whole and waits in `TakeCommand`
        noBlock, ///< no block was free for it: the part is answered and dropped
        tooLong, ///< the command is longer than a block: the parts are answered and dropped
    };
    /// Takes the part of a DATA_B3_IND. `newBlock` gives a block for a new command; `connected` whether the call
    /// is connected on layer 3, and only then does a command become whole. The part is answered at once.
    Part Receive(const oftp::CapiMessage& message, const std::function<PooledBlock()>& newBlock, bool connected,
                 std::size_t packetSize);
    /// The whole command received, or none.
    PooledBlock TakeCommand();
    /// Forgets the command being received.
    void DropIncoming();

    /// Cuts the block's `data` into parts and puts what the window has room for. The block stays here until its last
    /// part is confirmed.
    void Send(PooledBlock block, std::span<const std::uint8_t> data, std::uint32_t ncci, std::size_t packetSize);
    /// Frees the block whose last part was confirmed; what waits for the room goes out with `PutParts`.
    void Confirmed(const oftp::DataB3Conf& conf);
    /// Puts the waiting parts of blocks while the data window has room.
    void PutParts();
    /// Drops what waits to be sent: the parts here, and the requests of the registration.
    void DropParts();
    /// The logical connection has ended: no confirmation will come for the blocks on their way.
    void DropSending();
    bool NothingWaits() const { return parts_.empty(); }

private:
    struct WaitingPart {
        std::span<const std::uint8_t> data;
        std::uint16_t handle;
        std::uint16_t flags;
    };

    oftp::CapiHandle& capi_;
    std::function<void(oftp::CapiMessage)> respond_;
    PooledBlock incoming_;
    std::size_t received_ = 0;
    bool whole_ = false;            ///< `incoming_` holds a whole command
    std::uint16_t numMoreData_ = 0; ///< counts the handles of the parts before the last of a block
    std::uint32_t ncci_ = 0;
    std::deque<WaitingPart> parts_;
    /// The blocks on their way, by their numbers, until their last part is confirmed or the call has ended.
    std::array<PooledBlock, L3AbstractOFTPLine::kPoolSize + 1> sending_;
};

} // namespace qx5
