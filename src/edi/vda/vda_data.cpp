#include "edi/vda/vda_data.h"

#include "common/oplog/sys_watch.h"
#include "foundation/numbers.h"

namespace qx5 {
namespace {

/// The set that a record belongs to when it follows one of `last`: the nearest below, beside or above that.
TVDASet* FindSet(TVDASet& last, int setNum) {
    for (Node* above = &last; above; above = above->parent)
        if (TVDASet* set = TVDASet::Of(above).FindSubSet(setNum))
            return set;
    return nullptr;
}

/// Consecutive records share a group. One that follows subordinate records, or finds its group full, opens the next.
bool OpenRecord(TVDASet& set, bool isConsecutive) {
    const bool staysInGroup = isConsecutive || set.children.empty() || !set.Record();
    return (staysInGroup && set.AddRecord()) || (set.AddGroup() && set.AddRecord());
}

bool HasTrailer(const TVDASet& root) {
    for (Node* node : root.children) {
        TVDASet& set = TVDASet::Of(node);
        if (IsVdaTrailer(set.setNum) && set.limits.own.status == TNodeStatus::stMandatory && !set.Record()) {
            SysWatch().ErrorFmt(TrEdi("The message ends without its closing record %d."), set.setNum);
            return false;
        }
    }
    return true;
}

bool ReadRecords(Stream& stream, TVDASet& root) {
    TVDASet* last = &root;
    for (int number = 1;; ++number) {
        const Bytes record = ReadVdaRecord(stream);
        if (record.empty() || record.front() == '\0')
            return number == 1 || HasTrailer(root);
        const AnsiView type = AsAnsi(record).substr(0, kVdaRecordTypeSize);
        TVDASet* set = IsValidIntStr(type) ? FindSet(*last, StrToInt(type)) : nullptr;
        if (!set) {
            SysWatch().ErrorFmt(TrEdi("Record %d: the record type \"%s\" is unknown or out of place."), number, type);
            return false;
        }
        if (!OpenRecord(*set, set == last)) {
            SysWatch().ErrorFmt(TrEdi("Record %d: there are too many records of type \"%s\"."), number, type);
            return false;
        }
        set->LoadRecord(record);
        last = set;
    }
}

void Rewind(TSetDataEnum& groups) {
    groups.index = 0;
    for (TSetData& group : groups.groups) {
        group.recIndex = 0;
        for (TSetDataEnum& below : group.below)
            Rewind(below);
    }
}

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
    MemoryStream message(stream.ReadAll());
    const bool isComplete = ReadRecords(message, root);
    Rewind(root.Groups());
    return isComplete;
}

void WriteVdaData(Sink& sink, TVDASet& root, bool withCrLf) {
    WriteGroups(sink, root.Groups(), withCrLf ? "\r\n" : "");
}

} // namespace qx5
