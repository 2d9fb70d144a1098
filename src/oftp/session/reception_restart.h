#pragma once

#include "oftp/files/restart_files.h"
#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/session/file_booking.h"
#include "oftp/session/file_in_hand.h"
#include "oftp/session/incoming_data.h"
#include "platform/claim_table.h"

#include <optional>

namespace qx5 {

/// The restart of a reception that a session broke off (RFC 5024, 5.3.3 and 5.3.4): the part received is parked
/// with a record of where it ends, and taken up again when the partner offers the same file with a restart. It owns
/// the record of the part found; the place, the file in hand and the data are its receiver's, which alone changes the
/// place and the file in hand. One thread.
class ReceptionRestart {
public:
    ReceptionRestart(const L3AbstractOFTPLine& line, const FileInHand& file, const ReceptionPlace& place,
                     IncomingData& incoming)
        : line_(line), file_(file), place_(place), incoming_(incoming) {}

    /// A part parked of the file offered.
    struct Part {
        std::int64_t restartPos = 0; ///< where the offer restarts: where the part ends, at the latest
        std::string name;            ///< what the file was to be named, and is again
        TGPID gpid = 0;              ///< the number it was received under, and is again
    };

    /// A new offer at `level`, which may or may not take up a part parked of it.
    void Offered(char level);
    /// Looks for the part parked in the place's folder of the file offered at `level`. A part found is held until it
    /// is taken up or forgotten: no other session parks one in the folder meanwhile.
    std::optional<Part> Find(char level);
    bool Found() const { return parked_.has_value(); }
    /// Moves the part found to `hidden`; false, and forgotten, when it cannot be taken up.
    bool Begin(const Path& hidden);
    /// Opens the part moved to `hidden` to go on receiving; false (reported, and the part deleted) when it cannot be
    /// opened or positioned.
    bool Resume(const Path& hidden, IncomingData::Records records);
    void Forget() {
        parked_.reset();
        slot_.reset();
    }
    /// The file offered is whole here, received from its beginning or refused as one that arrived before: a part
    /// parked of it is no longer needed, and goes.
    void Arrived();

    /// Parks the part received of the file in hand when a restart was agreed and all of it is on disk (`whole`);
    /// false when it was not parked, also while another session takes up or parks a part in the folder.
    bool Park(const oftp::Agreement& agreed, bool whole);

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    /// The folder's one place for a parked part, for this session alone; empty while another has it.
    FileClaim ClaimSlot() const;

    const L3AbstractOFTPLine& line_;
    const FileInHand& file_;
    const ReceptionPlace& place_;
    IncomingData& incoming_;
    std::optional<RestartRec> parked_;
    FileClaim slot_;                         ///< while `parked_` is being taken up
    std::optional<RestartIdentity> offered_; ///< until it has arrived or parked
    bool resumed_ = false;                   ///< the offer took up the part parked of it
};

} // namespace qx5
