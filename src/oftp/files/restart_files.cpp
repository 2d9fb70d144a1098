/*
 * Keeps a broken reception as two files in the folder of its target name, the data and a
 * fixed-size record, until it is resumed or discarded. Both parking calls go through `Park`;
 * `GetRestart` returns a record only if `Decode` finds that it agrees with the data. Either
 * `BeginRestartJob` moves the data out and then deletes the record, after which `MoveToRestartPos`
 * cuts the reopened file. An `EOSError` comes back as false or no value.
 */
#include "oftp/files/restart_files.h"

#include "foundation/little_endian.h"
#include "foundation/text.h"
#include "platform/durable_file.h"
#include "platform/file_names.h"
#include "platform/files.h"

namespace qx5 {
namespace {

/// A text of "~Restart.info": a length byte and room for `capacity` bytes.
struct TextField {
    std::size_t offset;
    std::size_t capacity;
};

// A text takes its capacity plus the length byte, a number eight bytes, so the last number, at
// 824, ends the record at 832. Records already on disk are read by these offsets.
constexpr std::size_t kInfoSize = 832;
constexpr std::size_t kRecordMode = 1;
constexpr TextField kOrgName{2, 255};
constexpr TextField kDosName{258, 255};
constexpr TextField kTempName{514, 255};
constexpr TextField kDate{770, 10};
constexpr TextField kTime{781, 10};
constexpr std::size_t kRePos = 792;
constexpr std::size_t kRePosKB = 800;
constexpr std::size_t kRePosRec = 808;
constexpr std::size_t kRecSize = 816;
constexpr std::size_t kGPID = 824;

// `copy` stops at the capacity and returns what it copied, so a longer text is cut and its length
// fits the one byte.
void PutText(Bytes& info, TextField field, BytesView text) {
    info[field.offset] = static_cast<char>(text.copy(&info[field.offset + 1], field.capacity));
}

AnsiString GetText(BytesView info, TextField field) {
    // The length byte can say 255 even in a ten-byte field. Without the cap, the read would run
    // into the next field.
    const std::size_t length = static_cast<unsigned char>(info[field.offset]);
    return AnsiString(AsAnsi(info.substr(field.offset + 1, std::min(length, field.capacity))));
}

/// Only the name is read back, so a path that does not fit loses its folder rather than its end.
void PutPath(Bytes& info, TextField field, const Path& path) {
    const AnsiString whole = ToAnsi(path.native());
    PutText(info, field, AsBytes(whole.size() <= field.capacity ? whole : ToAnsi(path.filename().native())));
}

void PutNumber(Bytes& info, std::size_t offset, std::int64_t value) {
    PutLittleEndian(info, offset, static_cast<std::uint64_t>(value));
}

std::int64_t GetNumber(BytesView info, std::size_t offset) {
    return static_cast<std::int64_t>(GetLittleEndian<std::uint64_t>(info, offset));
}

Path DataFileOf(const RestartRec& record) {
    return record.dosName.parent_path() / kRestartDataName;
}

Path InfoFileOf(const RestartRec& record) {
    return record.dosName.parent_path() / kRestartInfoName;
}

Bytes Encode(const RestartRec& record) {
    Bytes info(kInfoSize, '\0');
    info[kRecordMode] = record.RecordMode();
    PutText(info, kOrgName, AsBytes(record.id.name));
    PutPath(info, kDosName, record.dosName);
    PutPath(info, kTempName, DataFileOf(record));
    PutText(info, kDate, AsBytes(record.id.date));
    PutText(info, kTime, AsBytes(record.id.time));
    // The position is stored in bytes and in steps, for `Decode` to compare: 3 records of 80 bytes
    // give 240 here and 3 at `kRePosRec`, while `kRePosKB` stays 0.
    PutNumber(info, kRePos, record.RePos());
    PutNumber(info, record.RecordMode() ? kRePosRec : kRePosKB, record.count);
    PutNumber(info, kRecSize, record.recSize);
    PutNumber(info, kGPID, record.gpid);
    return info;
}

/// The file lies where partners' files arrive, so nothing in it is trusted.
std::optional<RestartRec> Decode(BytesView info, const Path& folder, std::int64_t dataSize) {
    if (info.size() != kInfoSize || static_cast<unsigned char>(info[kRecordMode]) > 1)
        return std::nullopt;
    const bool recordMode = info[kRecordMode] == 1;
    const RestartRec record{.id = {GetText(info, kOrgName), GetText(info, kDate), GetText(info, kTime)},
                            .dosName = folder / SafeFileName(ToUtf8(GetText(info, kDosName))),
                            .recSize = recordMode ? GetNumber(info, kRecSize) : 0,
                            .count = GetNumber(info, recordMode ? kRePosRec : kRePosKB),
                            .gpid = GetNumber(info, kGPID)};
    // The order matters: equal modes rule out a negative or zero record length before `StepSize`
    // divides, and the bound on `count` keeps `RePos` from overflowing. With 5000 bytes of data, 4
    // units pass and 5 do not.
    const bool consistent = !record.id.name.empty() && record.RecordMode() == recordMode && record.count >= 0 &&
                            record.count <= dataSize / record.StepSize() && record.RePos() == GetNumber(info, kRePos);
    return consistent ? std::optional(record) : std::nullopt;
}

bool Park(const BrokenReception& reception, std::int64_t recordSize) try {
    const Path& data = reception.dataFile.empty() ? reception.file : reception.dataFile;
    const auto stored = StatFile(data);
    if (!stored)
        return false;
    RestartRec record{.id = reception.id, .dosName = reception.file, .recSize = recordSize, .gpid = reception.gpid};
    // Only whole steps count: 2500 bytes give 2 units, or 31 records of 80 bytes. The odd rest
    // stays in the file until `MoveToRestartPos` cuts it.
    record.count = std::min(reception.receivedBytes, stored->size) / record.StepSize();
    // The data are flushed before a record describes them, and the record is written last: a crash
    // in between leaves data without one, which counts as nothing parked.
    TFileStreamEx(data).Sync();
    DeleteFile(InfoFileOf(record)); // after a crash, the earlier record must not describe the new data
    MoveFileReplacing(data, DataFileOf(record));
    WriteFileDurably(InfoFileOf(record), Encode(record));
    return true;
} catch (const EOSError&) {
    return false;
}

} // namespace

bool PrepareFileForRestart(const BrokenReception& reception) {
    return Park(reception, 0);
}

bool PrepareRecFileForRestart(const BrokenReception& reception, std::int64_t recordSize) {
    // `Park` would take a length of 0 as counting units, so it is refused here.
    return recordSize > 0 && Park(reception, recordSize);
}

std::optional<RestartRec> GetRestart(const Path& folder) try {
    const auto data = StatFile(folder / kRestartDataName);
    if (!data || data->isFolder)
        return std::nullopt;
    // Asks for one byte too many, so that a longer file fails the size test in `Decode`.
    return Decode(TFileStreamEx(folder / kRestartInfoName).ReadUpTo(kInfoSize + 1), folder, data->size);
} catch (const EOSError&) {
    return std::nullopt;
}

bool IsRestartFile(const RestartRec& record, const RestartIdentity& offered) {
    return record.id == offered;
}

bool BeginRestartJob(const RestartRec& record, const Path& dataFile) try {
    if (!MoveFileNoReplace(DataFileOf(record), dataFile))
        return false;
    // Deleted only after the move, so that a taken target name leaves the parked pair complete.
    DeleteFile(InfoFileOf(record));
    return true;
} catch (const EOSError&) {
    return false;
}

bool DiscardRestart(const Path& folder, const RestartIdentity& offered) try {
    const auto record = GetRestart(folder);
    if (!record || !IsRestartFile(*record, offered))
        return false;
    // The record first: without it, the data are never taken up again.
    DeleteFile(InfoFileOf(*record));
    DeleteFile(DataFileOf(*record));
    return true;
} catch (const EOSError&) {
    return false;
}

bool BeginRestartJob(RestartRec& record) try {
    constexpr int kVirtualNameLength = 26;
    if (!MoveFileNoReplace(DataFileOf(record), record.dosName)) {
        const std::string other = FitString(record.dosName.filename().native(), kVirtualNameLength) + "~RESTART";
        record.dosName = MoveFileToFreeName(DataFileOf(record), record.dosName.parent_path() / other);
    }
    DeleteFile(InfoFileOf(record));
    return true;
} catch (const EOSError&) {
    return false;
}

void MoveToRestartPos(const RestartRec& record, Stream& file, std::int64_t position) {
    if (position < 0 || position > record.count)
        throw EStreamError(Format(Tr("Restart position %d lies outside the received data."), position));
    // Drops what lies past the agreed step, so that new data follow on directly: position 1 of 2
    // parked units leaves 1024 bytes.
    file.SetSize(position * record.StepSize());
    file.Seek(position * record.StepSize());
}

} // namespace qx5
