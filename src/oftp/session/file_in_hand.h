#pragma once

#include "jobs/files/file_line.h"
#include "oftp/files/restart_files.h"
#include "oftp/protocol/machine_contract.h"
#include "partners/oftp_partner_read.h"

#include <optional>

namespace qx5 {

/// The file that a session offers, sends or receives now, as both directions see it: the offer, the answer to it and
/// the end of its data. Only one file is in hand at a time.
struct FileInHand {
    oftp::FileOffer offer;
    oftp::FileAnswer answer;
    oftp::FileEnd end;
    bool special = false; ///< a file with a name reserved for the OFTP 2 security

    /// A restart of the file, by either side, counts in records rather than in units of 1024 bytes. An enveloped
    /// file is restarted in units, whatever its record format.
    bool RestartInRecords() const { return offer.format == 'F' && offer.envelope == oftp::FileEnvelope::None; }
    /// What tells the offered file from others at a restart; the time carries the counter from OFTP 1.4 on.
    RestartIdentity Identity(char level) const;
    /// How the partner named the file offered.
    VirtualFileId Id() const;
    /// Where the partner may resume a file of `size` bytes offered in `format`: the last whole record or unit that it
    /// can hold already.
    std::int64_t RestartPosition(char format, std::int64_t size) const;
    /// Why the member of the partner's group that receives the offer must refuse it, if it must: an unknown
    /// destination, or a compression, signature, encryption or cipher suite that the member's record does not take.
    std::optional<oftp::AnswerReason> CheckOffer(const TOFTPPartnerRead& member);
};

} // namespace qx5
