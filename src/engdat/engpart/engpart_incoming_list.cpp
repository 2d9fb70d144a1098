/*
 * Keeps the list of received ENGDAT packages and ENGPART sheets and converts it to and from its
 * binary file. Parse checks the header and the count against the data's size, then has ReadRecord
 * decode each record field by field. Serialize writes the newer layout only, so loading an older
 * file and saving it converts it. Changes stay in memory until SaveList is called, and whatever
 * removes or loads entries numbers them afresh.
 */
#include "engdat/engpart/engpart_incoming_list.h"

#include "common/folders/dir_manager.h"
#include "foundation/little_endian.h"
#include "platform/durable_file.h"
#include "platform/file_stream.h"
#include "platform/files.h"
#include "platform/format.h"

#include <algorithm>

namespace qx5::engpart {
namespace {

constexpr AnsiView kVersion2 = "EngList002";
constexpr AnsiView kVersion1 = "EngList001";
// One length byte and ten characters; with the four-byte count the head takes 15 bytes.
constexpr std::size_t kVersionSize = 11;
constexpr std::size_t kHeadSize = kVersionSize + 4;
// Adds up as 4 + 1 + 3 + 4, three texts of 256, a key of 21, a reserved text of 256 and 3 closing
// bytes. The older 798 is 4 + 1 + 4 + 768 + 21.
constexpr std::size_t kRecordSize2 = 1060;
constexpr std::size_t kRecordSize1 = 798;
constexpr std::size_t kTextSize = 255;
constexpr std::size_t kKeySize = 20;

/// Reads the fields of one record in turn.
class RecordReader {
public:
    // Keeps a view and a reference, so the record's bytes and the path must outlive the reader.
    RecordReader(BytesView record, const Path& file) : record_(record), file_(file) {}

    void Skip(std::size_t bytes) { position_ += bytes; }
    std::uint8_t Byte() { return static_cast<std::uint8_t>(record_.at(position_++)); }
    std::int32_t Int() {
        const auto value = GetLittleEndian<std::uint32_t>(record_, position_);
        position_ += 4;
        return static_cast<std::int32_t>(value);
    }
    AnsiString Text(std::size_t capacity) {
        const std::size_t length = Byte();
        // A length byte cannot exceed 255, so this can only fail for the shorter key field, where
        // 21 or more is refused.
        if (length > capacity)
            throw EEngpartListError(file_, Format(Tr("The list of received ENGDAT files \"%s\" is damaged: a text "
                                                     "is longer than its field."),
                                                  file_.string()));
        const AnsiString text(AsAnsi(record_.substr(position_, length)));
        // Moves on by the whole field, not by the text's length, since the rest is padding.
        position_ += capacity;
        return text;
    }

private:
    BytesView record_;
    const Path& file_;
    std::size_t position_ = 0;
};

EngpartLine ReadRecord(BytesView record, bool version1, const Path& file) {
    RecordReader in(record, file);
    EngpartLine line;
    in.Skip(4);
    line.isEngpart = in.Byte() != 0;
    // The three gap bytes put the number at offset 8; in the older layout it follows the flag
    // directly at offset 5.
    if (!version1)
        in.Skip(3);
    line.scrNum = in.Int();
    line.engdatName = in.Text(kTextSize);
    line.engpartName = in.Text(kTextSize);
    line.partnerName = in.Text(kTextSize);
    line.partnerID = in.Text(kKeySize);
    if (!version1)
        line.empty = in.Text(kTextSize);
    return line;
}

void WriteText(Bytes& out, AnsiView text, std::size_t capacity) {
    const std::size_t length = std::min(text.size(), capacity);
    out.push_back(static_cast<char>(length));
    out.append(AsBytes(text.substr(0, length)));
    // Padding makes the field take capacity + 1 bytes for any text, which keeps the record size
    // fixed.
    out.append(capacity - length, '\0');
}

// WriteText cuts a long text without notice, so AppendLine refuses it here beforehand.
void CheckFits(AnsiView text, std::size_t capacity) {
    if (text.size() > capacity)
        throw Exception(
            Format(Tr("The name \"%s\" is longer than %d characters and cannot be listed."), ToUtf8(text), capacity));
}

} // namespace

Path EngpartIncomingList::DefaultFile() {
    return DirMan().Decode("$DATA$\\IncomingFiles.dat");
}

std::vector<EngpartLine> EngpartIncomingList::Parse(BytesView data, const Path& nameForErrors) {
    const auto damaged = [&] {
        return EEngpartListError(nameForErrors, Format(Tr("The list of received ENGDAT files \"%s\" is damaged: "
                                                          "it is shorter than its count of entries says."),
                                                       nameForErrors.string()));
    };
    // Has to come before the version byte and the count are read, as both lie within the head.
    if (data.size() < kHeadSize)
        throw damaged();
    // The cap of ten keeps the version text inside its field whatever the length byte says.
    const std::size_t versionLength = std::min<std::size_t>(static_cast<std::uint8_t>(data[0]), kVersionSize - 1);
    const bool version1 = AsAnsi(data.substr(1, versionLength)) == kVersion1;
    const std::size_t recordSize = version1 ? kRecordSize1 : kRecordSize2;
    const auto count = static_cast<std::int32_t>(GetLittleEndian<std::uint32_t>(data, kVersionSize));
    // A negative count is caught before the cast would make it huge, and dividing avoids an
    // overflowing product. With 2,135 bytes, (2135 - 15) / 1060 allows 2 records, so a count of 3
    // is refused.
    if (count < 0 || static_cast<std::size_t>(count) > (data.size() - kHeadSize) / recordSize)
        throw damaged();

    std::vector<EngpartLine> lines;
    lines.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        lines.push_back(ReadRecord(data.substr(kHeadSize + static_cast<std::size_t>(i) * recordSize, recordSize),
                                   version1, nameForErrors));
    return lines;
}

Bytes EngpartIncomingList::Serialize(const std::vector<EngpartLine>& lines) {
    Bytes out;
    out.reserve(kHeadSize + lines.size() * kRecordSize2);
    WriteText(out, kVersion2, kVersionSize - 1);
    AppendLittleEndian(out, static_cast<std::uint32_t>(lines.size()));
    for (const EngpartLine& line : lines) {
        out.append(4, '\0');
        out.push_back(line.isEngpart ? 1 : 0);
        out.append(3, '\0');
        AppendLittleEndian(out, static_cast<std::uint32_t>(line.scrNum));
        WriteText(out, line.engdatName, kTextSize);
        WriteText(out, line.engpartName, kTextSize);
        WriteText(out, line.partnerName, kTextSize);
        WriteText(out, line.partnerID, kKeySize);
        WriteText(out, line.empty, kTextSize);
        // Fills the record from 1,057 to 1,060 bytes; without it every later record would be read
        // from the wrong offset.
        out.append(3, '\0');
    }
    return out;
}

void EngpartIncomingList::LoadList() {
    // Clearing first is what leaves the list empty when the file is missing or damaged.
    lines_.clear();
    if (!FileExists(file_))
        return;
    try {
        lines_ = Parse(ReadFile(file_), file_);
    } catch (const EEngpartListError& error) {
        // Only a damaged list is moved aside; any other exception passes through with the file
        // left in place.
        const Path aside = MoveDamagedFileAside(file_);
        throw EEngpartListError(
            file_, Format(Tr("%s It is kept as \"%s\", and a new list begins."), error.what(), aside.string()));
    }
    // Entries are numbered by their place, whatever the file said.
    Renumber();
}

void EngpartIncomingList::SaveList() const {
    WriteFileDurably(file_, Serialize(lines_));
}

EngpartLine& EngpartIncomingList::AppendLine(EngpartLine line) {
    // All checks come before the list is touched, so a throw leaves it unchanged.
    CheckFits(line.engdatName, kTextSize);
    CheckFits(line.engpartName, kTextSize);
    CheckFits(line.partnerName, kTextSize);
    CheckFits(line.empty, kTextSize);
    // Cuts the key to 20 characters; the minimum keeps a shorter key from being padded.
    line.partnerID.resize(std::min(line.partnerID.size(), kKeySize));
    line.scrNum = static_cast<std::int32_t>(lines_.size()) + 1;
    // The reference holds only until the list next grows or loses entries.
    return lines_.emplace_back(std::move(line));
}

void EngpartIncomingList::RemoveListElement(std::size_t index) {
    if (index >= lines_.size())
        return;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(index));
    Renumber();
}

bool EngpartIncomingList::RemoveVanished() {
    const std::size_t before = lines_.size();
    // Sheets are judged by their ENGDAT file too, not by `engpartName`.
    std::erase_if(lines_, [](const EngpartLine& line) { return !FileExists(Path(ToUtf8(line.engdatName))); });
    Renumber();
    // Tells the caller whether the list now differs from the file and needs saving.
    return lines_.size() != before;
}

void EngpartIncomingList::Renumber() {
    std::int32_t number = 0;
    for (EngpartLine& line : lines_)
        line.scrNum = ++number;
}

} // namespace qx5::engpart
