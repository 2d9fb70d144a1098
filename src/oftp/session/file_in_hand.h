#pragma once

#include "jobs/files/file_line.h"
#include "oftp/files/restart_files.h"
#include "oftp/protocol/machine_contract.h"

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
    bool RestartInRecords() const { return offer.format == 'F' && offer.envelope == 0; }
    /// What tells the offered file from others at a restart; the time carries the counter from OFTP 1.4 on.
    RestartIdentity Identity(char level) const;
    /// How the partner named the file offered.
    VirtualFileId Id() const;
};

} // namespace qx5
