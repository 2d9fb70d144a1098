#pragma once

#include "jobs/files/file_line.h"
#include "jobs/files/file_list.h"
#include "oftp/protocol/oftp_commands.h"
#include "partners/oftp_partner_read.h"

#include <cstdint>
#include <string>

// How the files of a session are offered to its partner (RFC 5024, 5.3.3): under the name that the partner's fixed
// file names give a file, from and to the SFIDs that the file, the partner's record or the session name, in the
// record format and with the protection that the record asks for. A file with a reserved name brings its own.

namespace qx5 {

/// What the offer of one file reads besides the file and the partner's record.
struct OfferFacts {
    const TOFTPPartnerRead& partner;
    std::string name;  ///< the virtual name offered (`OfferedName`)
    std::int64_t size; ///< the bytes that go
    char format;       ///< the record format of the line
    bool special;      ///< a file with a reserved name, as the OFTP 2 security prepared it
    AnsiView sfidDest; ///< where a file goes whose line names no destination
    AnsiView ownSSID;  ///< the origin of a file whose line and partner name none
};

/// The name that the partner's fixed file names, if `files` has them, give the file called `virtualName`, or its
/// own.
std::string OfferedName(const TFileList& files, const std::string& partnerName, const std::string& virtualName);

/// The offer of `line`, without its restart position. A line without a time counter gets 1.
oftp::FileOffer ComposeOffer(TFileLine& line, const OfferFacts& facts);

} // namespace qx5
