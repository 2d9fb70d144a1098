#pragma once

#include "oftp/line/abstract_oftp_line.h"
#include "oftp/protocol/machine_contract.h"
#include "oftp/session/file_booking.h"
#include "oftp/session/file_in_hand.h"
#include "oftp/session/incoming_data.h"
#include "oftp/session/oftp_security_provider.h"

#include <optional>
#include <string>

namespace qx5 {

/// The answer to the end of a file received (RFC 5024, 5.3.5 to 5.3.7): EFPA only once the file is on disk whole
/// and booked, or taken as the copy received before; EFNA with a reason when it came short or long, cannot be written
/// or cannot be stored. A reserved file replaces the last one of its kind and is processed at once. It keeps nothing;
/// the file in hand, the place, the data and the booking are its receiver's, which answers as it judges. One thread.
class ReceptionEnd {
public:
    ReceptionEnd(const L3AbstractOFTPLine& line, const FileInHand& file, const ReceptionPlace& place,
                 IncomingData& incoming, FileBooking& booking)
        : line_(line), file_(file), place_(place), incoming_(incoming), booking_(booking) {}

    /// Judges the file in hand, whose data ended as `end` announces: none when it is taken, else why not.
    /// `specialFiles` takes the files with reserved names, when the session has OFTP 2 security.
    std::optional<oftp::FileRefusal> Answer(const oftp::FileEnd& end, IOftpSpecialFiles* specialFiles);

private:
    ConnectionId Conn() const { return line_.ConnId(); }
    using Verdict = std::optional<oftp::FileRefusal>;

    /// The file could not be written whole: it is deleted and not acknowledged.
    Verdict Unwritten();
    /// The file is not acknowledged; `description` says why, also to the partner.
    Verdict Refused(oftp::AnswerReason reason, std::string description);
    Verdict Special(IOftpSpecialFiles& specialFiles);
    /// Publishes and books an ordinary file, or takes it as the copy received before. The record names the file
    /// while its data goes to the disk, so that the two syncs meet there at once.
    Verdict Ordinary();
    Verdict Accepted();

    const L3AbstractOFTPLine& line_;
    const FileInHand& file_;
    const ReceptionPlace& place_;
    IncomingData& incoming_;
    FileBooking& booking_;
};

} // namespace qx5
