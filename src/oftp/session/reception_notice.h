#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/session/group_file_list.h"
#include "oftp/session/reception_place.h"
#include "platform/date_time.h"

namespace qx5 {

/// What the screens and the log are told of a file that the partner sends: it is announced with the date and time
/// that its offer carries, once its name and number are known. It keeps what the announcement needs of the offer's
/// step; the group is the session's. One thread.
class ReceptionNotice {
public:
    ReceptionNotice(const L3AbstractOFTPLine& line, TGroupFileList& group) : line_(line), group_(group) {}

    /// A new file is offered, to come in blocks of `bufferSize`; one whose date and time cannot be read is dated now,
    /// with a warning.
    void Begin(const oftp::FileOffer& offer, int bufferSize);
    /// Announces the file offered, to be stored at `place`.
    void Announce(const oftp::FileOffer& offer, const ReceptionPlace& place) const;

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    DateTime OfferedDateTime(const oftp::FileOffer& offer) const;

    const L3AbstractOFTPLine& line_;
    TGroupFileList& group_;
    int bufferSize_ = 0;
    DateTime offeredTime_;
};

} // namespace qx5
