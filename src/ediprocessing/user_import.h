#pragma once

#include "platform/path.h"
#include "platform/stream.h"

#include <memory>
#include <string>

namespace qx5 {

/// What an operator chose for adding a file by hand to the inbox or outbox.
struct UserImportRequest {
    Path fileName;
    std::string partnerKeyCode;
    bool ebcdic = false;   ///< the file is German EBCDIC
    std::string preFilter; ///< empty for none
    bool isXML = false;    ///< the file is the generic XML of a message of `msgType`
    std::string msgType;   ///< as identified
    std::string convFile;  ///< a converter of "$MSGS$", without folder; empty for none
};

/// The data to archive, decoded, filtered, read from XML and converted as asked, and checked as a received file is;
/// none when a step blocks or fails, or when a received file would not be archived. Each finding is logged. For any
/// thread.
std::unique_ptr<Stream> PrepareUserImport(Stream& file, const UserImportRequest& request);

} // namespace qx5
