/*
 * Turns a flat run of records into the tree of sets, and back. Reading takes the whole stream into
 * memory, cuts off one record at a time, finds its set from the place of the record before, opens
 * a slot there and loads the bytes. While this runs the cursors follow the newest record, so they
 * are rewound at the end. Writing walks all groups recursively and takes no notice of the cursors.
 */
#include "edi/vda/vda_data.h"

#include "common/oplog/sys_watch.h"
#include "edi/model/data_place.h"
#include "edi/model/structure_reports.h"
#include "edi/vda/vda_field.h"
#include "foundation/numbers.h"
#include "foundation/text.h"
#include "platform/format.h"
#include "platform/scope_exit.h"

namespace qx5 {
namespace {

/// The set that a record belongs to when it follows one of `last`: the nearest below, beside or above that.
TVDASet* FindSet(TVDASet& last, int setNum) {
    // The climb ends behind the root. If 511 holds 512 and 512 holds 513, a 512 that follows a 513
    // is found neither below 513 nor below 512, but below 511. A repeated type is found through
    // its parent and gives `last` itself.
    for (Node* above = &last; above; above = above->parent)
        if (TVDASet* set = TVDASet::Of(above).FindSubSet(setNum))
            return set;
    return nullptr;
}

/// Consecutive records share a group. One that follows subordinate records, or finds its group full, opens the next.
bool OpenRecord(TVDASet& set, bool isConsecutive) {
    // A group still without a record is filled before another is opened. The result is false when
    // neither the current group nor a new one can take the record.
    const bool staysInGroup = isConsecutive || set.children.empty() || !set.Record();
    return (staysInGroup && set.AddRecord()) || (set.AddGroup() && set.AddRecord());
}

bool HasTrailer(const TVDASet& root, const std::string& endPlace) {
    for (Node* node : root.children) {
        TVDASet& set = TVDASet::Of(node);
        if (IsVdaTrailer(set.setNum) && set.limits.own.status == TNodeStatus::stMandatory && !set.Record()) {
            StructureReports::Report(TSWMessageType::smtError,
                                     Format(TrEdi("The message ends without its closing record %d."), set.setNum) +
                                         endPlace);
            return false;
        }
    }
    return true;
}

/// Names each value that a numeric field of the record cannot be read as.
void CheckNumbers(const TVDASet& set, const TSetDataRecord& record) {
    for (Node* field : set.fields)
        if (const auto fault = TVDAField::Of(field).FindNumberFault(record))
            StructureReports::Report(fault->unreadable ? TSWMessageType::smtError : TSWMessageType::smtWarning,
                                     fault->text);
}

/// Reads the records of a message that is whole in memory, noting where each stands in it.
bool ReadRecords(MemoryStream& message, TVDASet& root) {
    // Starting at the root means that the first record must belong to a set directly below it.
    TVDASet* last = &root;
    RowCounter rows;
    const auto place = [&](std::int64_t offset, std::int64_t number) {
        const Bytes& data = message.Data();
        rows.MoveTo(reinterpret_cast<const char*>(data.data()), data.size(), static_cast<std::size_t>(offset));
        return VdaRecordOrigin{.number = number, .offset = offset, .row = rows.Row(), .col = rows.Col()};
    };
    const auto placeText = [](const VdaRecordOrigin& origin) {
        return StructureReports::RecordPlaceAt(origin.offset, origin.number,
                                               RecordPlace(origin.row, origin.col, origin.number));
    };
    for (int number = 1;; ++number) {
        // Noted before the read, which moves the stream past the record and its separators.
        const VdaRecordOrigin origin = place(message.Position(), number);
        const Bytes record = ReadVdaRecord(message);
        // The message ends where no bytes are left or a record begins with a zero byte. If that is
        // so at number 1 there was no record at all, and no trailer is asked for.
        if (record.empty() || record.front() == '\0')
            return number == 1 || HasTrailer(root, placeText(origin));
        const AnsiView type = AsAnsi(record).substr(0, kVdaRecordTypeSize);
        TVDASet* set = IsValidIntStr(type) ? FindSet(*last, StrToInt(type)) : nullptr;
        if (!set) {
            StructureReports::Report(TSWMessageType::smtError,
                                     Format(TrEdi("Record %d: the record type \"%s\" is unknown or out of place."),
                                            number, ShowControls(type)) +
                                         placeText(origin));
            return false;
        }
        if (!OpenRecord(*set, set == last)) {
            StructureReports::Report(
                TSWMessageType::smtError,
                Format(TrEdi("Record %d: there are too many records of type \"%s\"."), number, type) +
                    placeText(origin));
            return false;
        }
        set->LoadRecord(record, origin);
        // Findings here are only logged: the reading goes on and its result stays the same.
        CheckNumbers(*set, *set->Record());
        last = set;
    }
}

// Each group has its own cursors for the sets below it, so the groups that are not current are
// rewound too. Otherwise a step to a later group would find its subordinate sets at their last
// record.
void Rewind(TSetDataEnum& groups) {
    groups.index = 0;
    for (TSetData& group : groups.groups) {
        group.recIndex = 0;
        for (TSetDataEnum& below : group.below)
            Rewind(below);
    }
}

// A group's own records come before everything below it: two 512 records in one group with a 513
// below are written as 512, 512, 513.
void WriteGroups(Sink& sink, const TSetDataEnum& groups, BytesView separator) {
    for (const TSetData& group : groups.groups) {
        for (const TSetDataRecord& record : group.records)
            sink.Write(Bytes(record.data.data(), record.data.size()).append(separator));
        for (const TSetDataEnum& below : group.below)
            WriteGroups(sink, below, separator);
    }
}

} // namespace

bool ReadVdaData(Stream& stream, TVDASet& root) {
    root.ClearData();
    const ScopeExit ended([] { StructureReports::ReadEnded(); });
    MemoryStream message(stream.ReadAll());
    const bool isComplete = ReadRecords(message, root);
    // Done after a failed read as well, since the records in front of the bad one stay in the
    // tree.
    Rewind(root.Groups());
    return isComplete;
}

void WriteVdaData(Sink& sink, TVDASet& root, bool withCrLf) {
    WriteGroups(sink, root.Groups(), withCrLf ? "\r\n" : "");
}

} // namespace qx5
