#pragma once

#include "common/oplog/message_data.h"
#include "edi/messages/message_container.h"

#include <set>
#include <string>

namespace qx5 {

/// The error for data that no message type claims, on either side; `typeHint` names the type that the data seems
/// to be of, where there is one.
void ReportUnidentified(std::string_view typeHint, MessageExtra extra = {});

/// A file that has come in, as its findings name it.
struct ArrivalSubject {
    std::string fileName; ///< without folder, named in the text of each finding
    std::string extra;    ///< the partner and the file, the finding's extra data
};

/// The checks that a received file passes before it is archived, and that an imported one may pass too. Each
/// finding is logged once, naming the file and, where the data says it, the row, column and segment or record.
/// Counts and references that disagree, a missing terminator and a broken structure are warnings or errors and the
/// data goes on; an empty file, data whose envelope cannot be read and data that is no message are refused.
class ArrivalChecks {
public:
    explicit ArrivalChecks(ArrivalSubject subject) : subject_(std::move(subject)) {}

    /// False, with an error "… is empty", for a file without a byte.
    bool ReportEmpty(const Stream& data) const;
    /// The envelope of the loaded data; false when it must not be processed.
    bool ReportEnvelope(const TMessageContainer& container, Stream& data) const;
    /// The data is no message: says why, naming a short or long VDA record where the data looks like VDA records.
    void ReportUnidentified(std::string_view typeHint, Stream& data) const;
    /// A hint where the data begins with a byte order mark, which its readers skip.
    void ReportByteOrderMark(Stream& data) const;
    /// Runs the three in order on freshly loaded data, and names a byte order mark in front of a message; false when
    /// it must not go on.
    bool Check(const TMessageContainer& container, Stream& data) const;

    /// Reads the structure of the container's selected message, unless a reader did so in the message's
    /// `StructureReportScope`, which the caller holds; a type without structure file is named once per `unchecked`.
    static void ReadStructure(TMessageContainer& container, std::set<std::string>& unchecked);

    const ArrivalSubject& Subject() const { return subject_; }

private:
    ArrivalSubject subject_;
};

/// Whether the messages of the class have a structure that is read at their arrival.
bool ChecksReceivedStructure(std::string_view msgClass);

} // namespace qx5
