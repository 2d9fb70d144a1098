#pragma once

#include "engdat/engdat_types.h"
#include "filterengine/engine/filter_engine.h"
#include "platform/date_time.h"
#include "platform/path.h"
#include "platform/xml/xml.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Building an ENGDAT package from a send job's document and handing it to the OFTP job list as one job.
//
// A package is one message and the data files that it describes, all named
//
//     "ENG" + stamp + (files + 1) + sequence number      (26 characters; the message has sequence number 1)
//
// with a stamp of 17 characters and three-digit numbers for versions 1 and 2, and of 15 characters and four-digit
// numbers for version 3.

namespace qx5 {

class TOFTPPartnerRead;

/// What the stamp of a package is made of.
struct EngdatStampParts {
    TEngDatVersion version = TEngDatVersion::V1Type;
    DateTime created;
    std::optional<std::uint64_t> galiaCounter; ///< Galia numbering is on when there is one
    std::string galiaPrefix;
    std::string userFilePart;
};

/// Versions 1 and 2: the Galia prefix and the counter, zero-padded to 17 characters, or YYMMDDhhmmss and the user file
/// part fitted to 5 characters. Version 3: 15 characters, or YDDDhhmmss and the user file part. Throws `EConvertError`
/// for a version other than 1 to 3 and for a Galia prefix that leaves no room for the counter.
std::string EngdatStamp(const EngdatStampParts& parts);
/// The first 23 (versions 1 and 2) or 22 (version 3) characters of every name of a package with this many file
/// descriptions. Throws `EConvertError` when the count does not fit.
std::string EngdatPrefix(TEngDatVersion version, std::string_view stamp, std::size_t descriptions);
/// The name of the message (sequence number 1) or of a data file (from 2 on).
std::string EngdatFileName(TEngDatVersion version, std::string_view prefix, int sequenceNumber);
/// Whether a name has the length and the "ENG" of a package's file.
bool IsEngdatPackageName(std::string_view name);

/// Appends a copy of the partner's default file description for each file, numbered from `startSequenceNumber` on,
/// with the file's name as its original name. Callers start at 2, or at the files present + 2 when adding files.
void GenerateDefaultEFCs(XmlDocument& XMLData, const std::vector<std::string>& files, int startSequenceNumber);
/// The own Odette ID as a package's envelope names the sender: empty while the station has none.
std::string EnvelopeOwnOdetteID();
/// The own Odette ID and the partner's SSID and SFID under `extinfo`.
void GenerateDefaultExtInfo(XmlDocument& XMLData, const TOFTPPartnerRead& partner);

/// What `CreateEngdat` needs besides the document and the work folder.
struct EngdatJobOptions {
    RunOnceLogHook logHook;           ///< gets each message of the run
    DateTime nextTry;                 ///< the job's first try; zero for 10 seconds after it is made
    std::string remoteID;             ///< a remote client's job number
    TRunOnceFinishedEvent onFinished; ///< on the main thread, with the run's result
};

/// What keeps a package's envelope from naming its sender or its receiver.
enum class EnvelopeGap {
    OwnSenderEmpty,   ///< the settings name a sender identification of their own, and it is empty
    NoOwnOdetteID,    ///< the sender would be the own Odette ID, and there is none
    NoReceiverSFID,   ///< the receiver would be the partner's SFID, and it has none
    OwnReceiverEmpty, ///< the settings name a receiver identification of their own, and it is empty
    NoReceiverSSID,   ///< the receiver would be the partner's SSID, and it has none
};
/// The first gap of the envelope of the package that `XMLData` describes; none when it names both ends.
std::optional<EnvelopeGap> FindEnvelopeGap(const XmlDocument& XMLData);
/// Why no package is made, naming `partner` as given, in `language` ("de" or "en"; empty: the operator's).
std::string EnvelopeGapText(EnvelopeGap gap, const std::string& partner, std::string_view language = {});

/// Stamps and names the package and queues the graph that writes the message, renames or compresses the data files
/// of `workDir` (named by their original names) and makes the OFTP job. The caller may end, and the work folder
/// outlives the call. Everything that can be checked beforehand is checked before anything is queued, and throws;
/// a run that fails puts the work folder back as it was. False, and nothing queued, when the filter engine is not
/// running.
bool CreateEngdat(XmlDocument XMLData, const Path& workDir, EngdatJobOptions options = {});

} // namespace qx5
