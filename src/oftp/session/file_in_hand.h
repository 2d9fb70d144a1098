#pragma once

#include "jobs/files/file_line.h"
#include "oftp/files/restart_files.h"
#include "oftp/protocol/machine_contract.h"
#include "partners/oftp_partner_read.h"

#include <optional>

namespace qx5 {

/// The file that one side of a session offers and sends, or is offered and receives, now: its offer and whether its
/// name is reserved. Each side keeps its own (`FileSender`, `FileReceiver`) and changes it by the steps below; the
/// parts that help that side read it.
class FileInHand {
public:
    const oftp::FileOffer& Offer() const { return offer_; }
    /// A file with a name reserved for the OFTP 2 security.
    bool Special() const { return special_; }

    /// A new file is offered.
    void Offered(oftp::FileOffer offer, bool special) {
        offer_ = std::move(offer);
        special_ = special;
    }
    /// The file is to resume at `position`, in records or units (`RestartInRecords`); 0 from its beginning.
    void RestartAt(std::int64_t position) { offer_.restartPos = position; }

    /// A restart of the file, by either side, counts in records rather than in units of 1024 bytes. An enveloped
    /// file is restarted in units, whatever its record format.
    bool RestartInRecords() const { return offer_.format == 'F' && offer_.envelope == oftp::FileEnvelope::None; }
    /// What tells the offered file from others at a restart; the time carries the counter from OFTP 1.4 on.
    RestartIdentity Identity(char level) const;
    /// How the partner named the file offered.
    VirtualFileId Id() const;
    /// Where the partner may resume a file of `size` bytes offered in `format`: the last whole record or unit that it
    /// can hold already.
    std::int64_t RestartPosition(char format, std::int64_t size) const;
    /// Why the member of the partner's group that receives the offer must refuse it, if it must: an unknown
    /// destination, or a compression, signature, encryption or cipher suite that the member's record does not take.
    std::optional<oftp::FileRefusal> CheckOffer(const TOFTPPartnerRead& member) const;

private:
    oftp::FileOffer offer_;
    bool special_ = false;
};

} // namespace qx5
