#pragma once

#include "platform/path.h"
#include "platform/stream.h"

#include <memory>
#include <optional>
#include <string>

namespace qx5 {

/// What an operator chose for saving one archived message to a file.
struct UserExportRequest {
    std::string msgType;
    std::string partnerKeyCode; ///< the message's partner, or the one chosen for the conversion
    Path convFile;              ///< empty for none
    bool defaultXML = false;    ///< written as the generic XML of its structure
    std::string postFilter;     ///< empty for none
    Path fileName;
};

enum class UserExportResult {
    exported,
    conversionFailed, ///< the message's export state becomes "failed" unless it was exported before
    failed,
};

/// Converts, filters and writes the message from the stream's start, logging each step and what went wrong.
/// For any thread.
UserExportResult ExportUserMessage(Stream& data, const UserExportRequest& request);

/// Whether the settings of the type's section ask for VDA records as lines of CR LF.
bool VdaCrlfFor(const std::string& type);
/// VDA records cut into lines of at most 128 characters, each ended by CR LF.
Bytes CutVdaLines(BytesView data);

} // namespace qx5
